// Pause, Step, Restart, Clear, the speeds, Exit and the event timer on the virtual clock.

#include "shown.hpp"
#include "sim/control_states.hpp"
#include "sim_fixture.hpp"
#include "system_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvara::test {
namespace {

struct RunState {
    bool clock, pause, step, restart, speed;
    friend bool operator==(const RunState&, const RunState&) = default;
};
std::ostream& operator<<(std::ostream& os, const RunState& s) {
    return os << "clock " << s.clock << " pause " << s.pause << " step " << s.step << " restart " << s.restart
              << " speed " << s.speed;
}
RunState runState(VirtualSim& s) {
    const bool clock = s.net().linksTimer().enabled();
    EXPECT_EQ(clock, s.host.timerRunning(TimerId::Links)) << "the host's timer follows the flag";
    return {clock, pauseEnabled(*s.sim), stepEnabled(*s.sim), restartEnabled(*s.sim), speedEntriesEnabled(*s.sim)};
}
constexpr RunState kRunning{true, true, false, false, true};
constexpr RunState kPaused{false, false, true, true, false};

// The enabled-state table after each sequence of run-control clicks, with ticks in between.
TEST(RunControl, EnabledStatesFollowTheRunState) {
    enum Op { Pause, Step, Restart, Clear, Slow, Normal };
    struct Row {
        std::vector<Op> ops;
        RunState expected;
    };
    const std::vector<Row> rows{{{}, kRunning},
                                {{Pause}, kPaused},
                                {{Pause, Step, Step}, kPaused},
                                {{Pause, Clear}, kPaused},
                                {{Pause, Normal}, kPaused},
                                {{Pause, Restart}, kRunning},
                                {{Pause, Step, Restart, Clear}, kRunning},
                                {{Clear, Slow}, kRunning}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        VirtualSim s;
        for (Op op : rows[i].ops) {
            RunControl& run = s.sim->run;
            switch (op) {
                case Pause: run.pause(); break;
                case Step: run.step(); break;
                case Restart: run.restart(); break;
                case Clear: run.clear(); break;
                case Slow: run.setSlowSpeed(); break;
                case Normal: run.setNormalSpeed(); break;
            }
            s.ticks(3);
        }
        EXPECT_EQ(runState(s), rows[i].expected) << "row " << i;
        EXPECT_EQ(s.sim->run.paused(), rows[i].expected.step);
    }
}

std::vector<i16> positions(Network& net) {
    std::vector<i16> p;
    for (int l = 0; l < kLinks; ++l) p.push_back(net.tokenPos(l));
    return p;
}

// Paused, five Steps advance exactly five ticks however much time passes; Step while running
// adds nothing; Restart resumes from there.
TEST(RunControl, StepsAdvanceOneTickEachWhilePaused) {
    VirtualSim s;
    VirtualSim ref;
    s.panels().pressFire(1);
    ref.panels().pressFire(1);
    s.ticks(7);
    s.sim->run.pause();
    for (int k = 0; k < 5; ++k) {
        s.sim->run.step();
        s.ticks(40);
    }
    ref.ticks(12);
    EXPECT_EQ(positions(s.net()), positions(ref.net()));
    ASSERT_EQ(s.net().linkMessage(0).has_value(), ref.net().linkMessage(0).has_value());
    if (s.net().linkMessage(0)) {
        EXPECT_EQ(s.net().linkMessage(0)->msg, ref.net().linkMessage(0)->msg);
    }
    EXPECT_FALSE(s.host.timerRunning(TimerId::Links));
    s.sim->run.restart();
    s.sim->run.step();
    s.ticks(3);
    ref.ticks(3);
    EXPECT_EQ(positions(s.net()), positions(ref.net()));
}

// A new speed reaches a token only when it is next loaded at an end.
TEST(RunControl, SpeedChangesAtTheNextLinkEnd) {
    VirtualSim s;
    RunControl& run = s.sim->run;
    EXPECT_TRUE(slowChecked(*s.sim));
    EXPECT_FALSE(normalChecked(*s.sim));
    s.ticks(1);  // tokens at 15, 63, 102, 27, 57, 93 moving by 12
    run.setNormalSpeed();
    EXPECT_TRUE(normalChecked(*s.sim));
    EXPECT_FALSE(slowChecked(*s.sim));
    EXPECT_EQ(s.net().tokenSpeed(), 100);
    s.ticks(1);
    EXPECT_EQ(s.net().tokenPos(0), 27) << "mid-link: the old step";
    EXPECT_EQ(s.net().tokenPos(2), 0) << "turned at end B with the new step";
    run.setSlowSpeed();
    EXPECT_TRUE(slowChecked(*s.sim));
    EXPECT_FALSE(normalChecked(*s.sim));
    EXPECT_EQ(s.net().tokenSpeed(), 12);
}

struct ClearRow {
    const char* name;
    bool paused;
    bool normal;
    bool pings;
};
class ClearTest : public ::testing::TestWithParam<ClearRow> {};

// Clear restores the links, then empties every queue, token, counter, indicator and label, and
// leaves the run state, the speed, the pings and the sequence numbers as they were.
TEST_P(ClearTest, EmptiesEverythingButKeepsRunStateSpeedPingsAndSequences) {
    const ClearRow& row = GetParam();
    VirtualSim s;
    Network& net = s.net();
    RunControl& run = s.sim->run;
    if (row.normal) run.setNormalSpeed();
    if (row.pings) net.togglePings();
    s.sim->multi.fillAllBuffers();
    s.ticks(60);
    s.sim->links.breakLink(3);
    s.sim->links.breakLink(5);
    s.ticks(5);
    if (row.paused) run.pause();
    const RunState stateBefore = runState(s);
    std::array<i16, kPanels> seq{};
    for (int p = 0; p < kPanels; ++p) seq[p] = net.panelSequence(p);
    const i16 countdown = net.pingCountdown();
    const std::array<i16, 2> untouched{net.tokenPos(0), net.tokenPos(1)};
    ASSERT_FALSE(net.quiet());

    run.clear();

    for (int l = 0; l < kLinks; ++l) {
        EXPECT_FALSE(s.sim->links.broken(l));
        EXPECT_TRUE(tokenShown(*s.sim, l));
        EXPECT_FALSE(net.linkMessage(l));
        EXPECT_EQ(Shown(*s.sim).tokenBack(l), colour::kGrey);
    }
    EXPECT_EQ(net.tokenPos(3), 0) << "restored: back at end A";
    EXPECT_EQ(net.tokenPos(5), 0);
    EXPECT_EQ(net.tokenPos(0), untouched[0]) << "tokens in service keep their places";
    EXPECT_EQ(net.tokenPos(1), untouched[1]);
    for (int q = 0; q < kPorts; ++q) {
        for (Family f : {Family::HiPanel, Family::LowPanel, Family::HiNet, Family::LowNet}) {
            EXPECT_EQ(Shown(*s.sim).countBox(q, f), "0") << "port " << q;
            EXPECT_EQ(net.countColour(q, f), colour::kGrey);
        }
    }
    for (int p = 0; p < kPanels; ++p) {
        EXPECT_EQ(s.panels().fireCount(p), 0);
        EXPECT_EQ(s.panels().faultCount(p), 0);
        EXPECT_FALSE(s.panels().networkFault(p));
        EXPECT_EQ(net.panelSequence(p), seq[p]);
    }
    for (int m = 0; m < 36; ++m) EXPECT_FALSE(s.panels().fireLit(m) || s.panels().faultLit(m)) << m;
    EXPECT_EQ(runState(s), stateBefore);
    EXPECT_EQ(normalChecked(*s.sim), row.normal);
    EXPECT_EQ(net.tokenSpeed(), row.normal ? 100 : 12);
    EXPECT_EQ(net.pingsOn(), row.pings);
    EXPECT_EQ(net.pingCountdown(), countdown);

    // The next message carries the next number of its panel's sequence.
    DeliveryLog log;
    log.listen(net);
    s.panels().pressFault(4);
    ASSERT_FALSE(log.stored.empty());
    EXPECT_EQ(log.stored[0].msg.sequence, seq[4]);
    log.stop();
}
INSTANTIATE_TEST_SUITE_P(States, ClearTest,
                         ::testing::Values(ClearRow{"RunningSlow", false, false, false},
                                           ClearRow{"PausedSlow", true, false, false},
                                           ClearRow{"RunningNormalPings", false, true, true},
                                           ClearRow{"PausedNormalPings", true, true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Guards against: Clear forgetting the half-received messages, so that the 21st later message
// from that source is taken for a second copy and a panel beside a break never shows its fire.
TEST(MendedFaults, ClearForgetsHalfReceivedMessages) {
    VirtualSim s;
    Network& net = s.net();
    s.panels().pressFire(0);  // sequence 1
    const MessageId id = net.queue(0, Family::HiPanel).at(0).id;
    int t = 0;
    while (net.receipts().held(id, 1) != ReceiptBook::Held::Half && t++ < 200) s.ticks(1);
    ASSERT_EQ(net.receipts().held(id, 1), ReceiptBook::Held::Half) << "panel 2 never had the first copy";
    s.sim->run.clear();
    ASSERT_TRUE(net.receipts().empty());
    // Panel 1 now sits beside the break and gets one copy of everything panel 0 sends.
    s.sim->links.breakLink(1);
    ASSERT_TRUE(s.runUntilQuiet());
    for (int k = 0; k < 20; ++k) {  // sequences 2..20 and 0
        s.panels().pressFault(0);
        ASSERT_TRUE(s.runUntilQuiet());
    }
    ASSERT_EQ(net.panelSequence(0), 1);
    s.panels().pressFire(0);
    ASSERT_TRUE(s.runUntilQuiet());
    for (int r = 1; r < kPanels; ++r) {
        EXPECT_TRUE(s.panels().fireLit(6 * r)) << "panel " << r + 1 << " missed the fire";
        EXPECT_EQ(s.panels().fireCount(r), 1);
    }
}

// Exit goes through the host: the program ends and no further tick is dispatched.
TEST(RunControl, ExitEndsTheProgramThroughTheHost) {
    VirtualSim s;
    s.ticks(2);
    const auto fired = s.host.ticks(TimerId::Links);
    s.sim->run.exitProgram();
    EXPECT_TRUE(s.host.ending());
    s.ticks(10);
    EXPECT_EQ(s.host.ticks(TimerId::Links), fired);
}

// --- the event timer ---------------------------------------------------------------------

TEST(EventTimer, StartStopSaveAndHide) {
    VirtualSim s;
    EventTimer& et = s.sim->eventTimer;
    EXPECT_FALSE(et.isOpen());
    EXPECT_FALSE(timerEntryEnabled(*s.sim));
    EXPECT_FALSE(s.host.timerRunning(TimerId::Event));
    et.save();
    EXPECT_EQ(et.lastText(), "") << "Save before any Start copies the empty text";

    et.start();
    s.host.runFor(1000);
    EXPECT_EQ(et.timeText(), "5");
    et.toggleOpen();
    EXPECT_TRUE(et.isOpen());
    et.toggleOpen();
    s.host.runFor(1000);  // hidden, still counting
    et.toggleOpen();
    EXPECT_EQ(et.timeText(), "10");
    et.save();
    EXPECT_EQ(et.lastText(), "10");

    et.start();  // while counting: from 0 again, the old text stays until the tick
    EXPECT_EQ(et.ticks(), 0);
    EXPECT_EQ(et.timeText(), "10");
    s.host.runFor(200);
    EXPECT_EQ(et.timeText(), "1");

    et.stop();
    s.host.runFor(5000);
    EXPECT_EQ(et.timeText(), "1");
    EXPECT_EQ(et.ticks(), 1);
    et.start();  // Start after Stop does not resume
    s.host.runFor(400);
    EXPECT_EQ(et.timeText(), "2");
    EXPECT_EQ(et.lastText(), "10");
}

// Guards against: the 16-bit count wrapping to a negative value (or ending the program) after
// 32767 ticks, about 109 minutes.
TEST(EventTimer, CountStopsAt32767) {
    VirtualSim s;
    EventTimer& et = s.sim->eventTimer;
    et.start();
    s.host.runFor(200LL * 32770);
    EXPECT_EQ(et.ticks(), 32767);
    EXPECT_EQ(et.timeText(), "32767");
    EXPECT_FALSE(s.host.ending());
    EXPECT_TRUE(s.host.timerRunning(TimerId::Event));
}

}  // namespace
}  // namespace kelvara::test
