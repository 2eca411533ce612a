// The guided demonstration on the virtual clock: texts, pauses, actions and button states, and
// what clicks in the middle of a pause do.

#include "delivery_log.hpp"
#include "demo/demo_steps.hpp"
#include "sim/control_states.hpp"
#include "sim_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

using Ms = VirtualHost::Ms;

std::string stepText(int step) { return std::string(kDemoStepInfo[step].text); }

class DemoTest : public ::testing::Test {
protected:
    VirtualSim s;
    Demonstration& demo() { return s.sim->demo; }
    // Runs an action at virtual time t, between the ticks, as a click in the window does.
    void at(Ms t, std::function<void()> f) {
        ++scheduled_;
        s.host.at(t, [this, f = std::move(f)] {
            ++ran_;
            f();
        });
    }
    // Every scheduled click and check has run: a check that never ran would prove nothing.
    void TearDown() override { EXPECT_EQ(ran_, scheduled_); }
    int scheduled_ = 0;
    int ran_ = 0;
    int totalFaults() {
        long long n = 0;
        for (int p = 0; p < kPanels; ++p) n += s.panels().faultCount(p);
        return static_cast<int>(n);
    }
};

TEST_F(DemoTest, StartShowsStepZeroAtOnceAndSetsButtonsAfterThePause) {
    s.sim->run.setNormalSpeed();
    struct Seen {
        bool visible;
        std::string text;
        bool back;
        bool next;
    };
    std::vector<Seen> seen;
    auto look = [&] {
        seen.push_back({demo().isOpen(), std::string(demo().text()), demo().canGoBack(), demo().waitingForNext()});
    };
    at(100, [&] { demo().open(); });
    at(101, look);   // inside the opening pause
    at(1099, look);  // still inside it
    at(1101, look);  // after it
    s.host.runUntil(1200);

    ASSERT_EQ(seen.size(), 3U);
    EXPECT_TRUE(seen[0].visible);
    EXPECT_EQ(seen[0].text, stepText(0));
    EXPECT_TRUE(seen[0].back) << "Previous keeps its state until the end of step 0";
    EXPECT_TRUE(seen[1].back);
    EXPECT_FALSE(seen[2].back);
    EXPECT_TRUE(seen[2].next);
    EXPECT_TRUE(slowChecked(*s.sim)) << "the demonstration starts at Slow speed";
    EXPECT_EQ(demo().step(), 0);
    EXPECT_EQ(demo().timedStep(), 0);
}

// The whole tour, each Next or Previous clicked after the previous step ended. Every check is
// itself an event at a virtual time, between the ticks that carry the steps on.
TEST_F(DemoTest, WholeTourForwardThenBack) {
    DeliveryLog log;
    log.listen(s.net());
    i16 seq = 0;
    at(0, [&] { demo().open(); });

    // Step 1: pings on before the pause, the countdown of 5 after it.
    at(1100, [&] { demo().next(); });
    at(1101, [&] {
        EXPECT_EQ(demo().text(), stepText(1));
        EXPECT_TRUE(s.net().pingsOn());
    });
    at(2099, [&] { EXPECT_NE(s.net().pingCountdown(), 5); });
    at(2101, [&] {
        EXPECT_EQ(s.net().pingCountdown(), 5);
        EXPECT_FALSE(demo().canGoBack()) << "coming from step 0, step 1 keeps Previous disabled";
        log.stored.clear();
    });
    // The link clock ticks at 2125, 2150, ...: the fifth of them sends the pair of pings.
    at(2201, [&] { EXPECT_TRUE(log.stored.empty()); });
    at(2226, [&] {
        ASSERT_EQ(log.stored.size(), 2U);
        EXPECT_EQ(log.stored[0].msg.cond, cond::kPing);
    });

    // Step 2: one demonstration message on both ports of panel 0 with one sequence number.
    at(3000, [&] { demo().next(); });
    at(3999, [&] {
        seq = s.net().panelSequence(0);
        log.stored.clear();
    });
    at(4001, [&] {
        ASSERT_EQ(log.stored.size(), 2U);
        for (const Message& m : log.storedMessages()) EXPECT_EQ(m, (Message{0, seq, -1, cond::kDemo}));
        EXPECT_EQ(s.net().panelSequence(0), nextSequence(seq));
        EXPECT_TRUE(demo().canGoBack());
    });

    // Step 3: faults at Panels 1, 3 and 5 after 2000 ms.
    at(5000, [&] { demo().next(); });
    at(6999, [&] { EXPECT_EQ(totalFaults(), 0) << "the step starts from a cleared network"; });
    at(7001, [&] {
        EXPECT_EQ(s.panels().faultCount(0), 1);
        EXPECT_EQ(s.panels().faultCount(2), 1);
        EXPECT_EQ(s.panels().faultCount(4), 1);
        EXPECT_EQ(s.panels().faultCount(1), 0);
    });

    // Step 4: the link between Panel 3 and Panel 6 breaks after 1000 ms.
    at(8000, [&] { demo().next(); });
    at(8999, [&] { EXPECT_FALSE(s.sim->links.broken(2)); });
    at(9001, [&] { EXPECT_TRUE(s.sim->links.broken(2)); });

    // Step 5: Next restores the link first; four rounds of faults after 1500 ms, the fire at
    // Panel 4 3000 ms after them.
    at(10000, [&] { demo().next(); });
    at(10001, [&] { EXPECT_FALSE(s.sim->links.broken(2)); });
    at(11499, [&] { EXPECT_EQ(totalFaults(), 0); });
    at(11501, [&] {
        for (int p = 0; p < kPanels; ++p) EXPECT_EQ(s.panels().faultCount(p), 4) << p;
    });
    at(14499, [&] { EXPECT_EQ(s.panels().fireCount(3), 0); });
    at(14501, [&] {
        EXPECT_EQ(s.panels().fireCount(3), 1);
        EXPECT_TRUE(demo().waitingForNext());
    });

    // Step 6: Normal speed, full fault buffers, a fire everywhere; Next disabled at the end.
    at(15000, [&] { demo().next(); });
    at(16499, [&] {
        EXPECT_TRUE(slowChecked(*s.sim));
        EXPECT_TRUE(demo().waitingForNext());
    });
    at(16501, [&] {
        EXPECT_TRUE(normalChecked(*s.sim));
        for (int p = 0; p < kPanels; ++p) {
            EXPECT_EQ(s.panels().faultCount(p), 9) << p;
            EXPECT_EQ(s.panels().fireCount(p), 1) << p;
        }
        EXPECT_FALSE(demo().waitingForNext());
    });

    // Previous from step 6 runs step 5, whose end enables Next again.
    at(17000, [&] { demo().previous(); });
    at(17001, [&] { EXPECT_EQ(demo().text(), stepText(5)); });
    at(21501, [&] {
        EXPECT_EQ(demo().step(), 5);
        EXPECT_TRUE(demo().waitingForNext());
    });

    // End: panel hidden, network cleared, speed back to Slow; pings stay on.
    at(22000, [&] { demo().end(); });
    s.host.runUntil(22001);
    EXPECT_FALSE(demo().isOpen());
    EXPECT_TRUE(slowChecked(*s.sim));
    EXPECT_EQ(totalFaults(), 0);
    EXPECT_TRUE(s.net().pingsOn());
    EXPECT_EQ(demo().stage(), DemoStage::Idle);
    log.stop();
}

// Starts the demonstration and walks forward to step k, each Next after the previous step ended.
// Returns the virtual time at which step k has ended.
Ms goToStep(VirtualSim& s, int k) {
    Demonstration& d = s.sim->demo;
    s.host.at(s.host.now(), [&d] { d.open(); });
    s.host.runFor(5000);
    for (int i = 1; i <= k; ++i) {
        s.host.at(s.host.now(), [&d] { d.next(); });
        s.host.runFor(5000);
    }
    return s.host.now();
}

// The Previous and Next buttons as the window shows them.
struct Buttons {
    bool back;
    bool next;
    bool operator==(const Buttons&) const = default;
    friend void PrintTo(const Buttons& b, std::ostream* os) {
        *os << "Previous " << (b.back ? "enabled" : "disabled") << ", Next " << (b.next ? "enabled" : "disabled");
    }
};

Buttons buttons(const Demonstration& d) { return {d.canGoBack(), d.waitingForNext()}; }

// Clicks Next (forward) or Previous six times, gap ms apart from t0, as the window would (a
// disabled button takes no click). Returns the buttons seen just after each click and, last, once
// every step has ended.
std::vector<Buttons> clickSix(VirtualSim& s, bool forward, Ms t0, Ms gap) {
    Demonstration& d = s.sim->demo;
    std::vector<Buttons> seen;
    for (int k = 0; k < 6; ++k) {
        s.host.at(t0 + k * gap, [&s, &d, &seen, forward] {
            if (forward && d.waitingForNext()) d.next();
            if (!forward && d.canGoBack()) d.previous();
            EXPECT_EQ(s.sim->check(), "");
            seen.push_back(buttons(d));
        });
    }
    s.host.runUntil(t0 + 5 * gap + 5000);
    seen.push_back(buttons(d));
    return seen;
}

// Steps asked for in quick succession, each during the opening pause of the one before, leave
// the buttons after every click exactly as walking through the steps one by one does. Guards the
// fault where a step cut short dropped its button settings (going forward Previous stayed enabled
// in step 1; going back Next stayed disabled from step 5 down to step 0).
TEST(DemoQuickClicks, ButtonsEndAsIfWalkedThroughOneByOne) {
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward 0 -> 6" : "back 6 -> 0");
        VirtualSim quick;
        VirtualSim walked;
        Ms t0 = 0;
        if (forward) {
            quick.host.at(0, [&] { quick.sim->demo.open(); });
            walked.host.at(0, [&] { walked.sim->demo.open(); });
        } else {
            t0 = goToStep(quick, 6);
            ASSERT_EQ(goToStep(walked, 6), t0);
        }
        // The first click falls inside the opening pause of the step shown, and so does every
        // later one; walking, each comes once the step before has ended.
        const std::vector<Buttons> fast = clickSix(quick, forward, t0 + 300, 300);
        const std::vector<Buttons> slow = clickSix(walked, forward, t0 + 5000, 5000);
        EXPECT_EQ(fast, slow);
        EXPECT_EQ(quick.sim->demo.step(), forward ? 6 : 0);
        EXPECT_EQ(fast.back(), (forward ? Buttons{true, false} : Buttons{false, true}));
    }
}

// Each step's opening pause lasts its full length from the moment the step starts, however
// quickly the clicks come, and the tour is never stranded. Reproduces: Demonstration, wait for
// step 0's pause to end, then Next six times 0.1 s apart, which left step 6 with Previous and
// Next both disabled.
TEST_F(DemoTest, EveryPauseLastsItsFullLengthFromItsStep) {
    at(0, [&] { demo().open(); });
    for (int k = 1; k <= 6; ++k) at(1000 + 100 * k, [&] { demo().next(); });
    const Ms step6 = 1600 + kDemoStepInfo[6].pauseMs;
    at(step6 - 1, [&] {
        EXPECT_EQ(demo().step(), 6);
        EXPECT_TRUE(slowChecked(*s.sim)) << "step 6 acted before its pause had run its length";
        EXPECT_EQ(s.panels().fireCount(0), 0);
    });
    at(step6 + 1, [&] {
        EXPECT_TRUE(normalChecked(*s.sim));
        EXPECT_EQ(s.panels().fireCount(0), 1);
        EXPECT_EQ(buttons(demo()), (Buttons{true, false}));
    });
    s.host.runUntil(step6 + 5000);
    EXPECT_EQ(demo().timedStep(), 6);
}

// Presses raised at the panels: each press stores one copy on each open port.
int faultCopies(const DeliveryLog& log) { return log.storedOf(Family::LowPanel, cond::kFault); }
int fireCopies(const DeliveryLog& log) { return log.storedOf(Family::HiPanel, cond::kFire); }

// Replay right after a step skips its opening pause; step 5's second pause is always served.
TEST(DemoReplay, RightAfterAStepSkipsTheOpeningPause) {
    VirtualSim s;
    Demonstration& d = s.sim->demo;
    DeliveryLog log;
    log.listen(s.net());
    Ms t = goToStep(s, 3);
    ASSERT_EQ(d.timedStep(), 3);
    log.clear();
    s.host.at(t, [&] { d.replay(); });
    s.host.at(t, [&] {
        EXPECT_EQ(faultCopies(log), 6) << "three faults raised at once, two copies each";
        EXPECT_EQ(s.panels().faultCount(0), 1) << "after a clear";
    });
    s.host.runUntil(t + 10);

    s.host.at(t + 10, [&] { d.next(); });
    s.host.runFor(5000);
    s.host.at(s.host.now(), [&] { d.next(); });
    s.host.runFor(5000);
    ASSERT_EQ(d.step(), 5);
    t = s.host.now();
    s.host.at(t, [&] {
        log.clear();
        d.replay();
    });
    s.host.at(t, [&] { EXPECT_EQ(faultCopies(log), 48) << "four rounds of faults at six panels, at once"; });
    s.host.at(t + 2999, [&] { EXPECT_EQ(fireCopies(log), 0); });
    s.host.runUntil(t + 3001);
    EXPECT_EQ(fireCopies(log), 2) << "the 3000 ms before the fire at Panel 4 are still served";
    log.stop();
}

// Replay during step 5's second pause starts the step afresh: its opening pause, which ran to
// its end, is skipped, and the fire comes the full 3000 ms after the replay, not when the pause
// it cut short would have ended.
TEST(DemoReplay, DuringTheSecondPauseStartsTheStepAfresh) {
    VirtualSim s;
    Demonstration& d = s.sim->demo;
    DeliveryLog log;
    log.listen(s.net());
    const Ms t = goToStep(s, 4);
    s.host.at(t, [&] { d.next(); });  // step 5: faults at t + 1500, fire due t + 4500
    s.host.at(t + 2000, [&] {
        log.clear();
        d.replay();
        EXPECT_EQ(faultCopies(log), 48) << "four rounds of faults at six panels, at once";
        EXPECT_EQ(d.stage(), DemoStage::SecondPause);
    });
    s.host.at(t + 4999, [&] { EXPECT_EQ(fireCopies(log), 0); });
    s.host.runUntil(t + 5001);
    EXPECT_EQ(fireCopies(log), 2);
    EXPECT_TRUE(d.waitingForNext());
    log.stop();
}

// A click in the middle of a step's opening pause: the newer step runs, the interrupted one
// does nothing more. Guards the fault where a superseded step carried on under the newer text.
struct InterruptCase {
    const char* name;
    int step;        // the step whose opening pause is interrupted, reached with Next
    int click;       // 0 Previous, 1 Replay, 2 Next, 3 Demonstration
    int expectStep;  // the step shown afterwards
    int faults;      // faults raised in all (copies / 2)
    bool linkBroken;
    friend void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }
};

class DemoInterrupt : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(DemoInterrupt, OnlyTheNewestStepActs) {
    const InterruptCase c = GetParam();
    VirtualSim s;
    Demonstration& d = s.sim->demo;
    DeliveryLog log;
    log.listen(s.net());
    const Ms t = goToStep(s, c.step - 1);
    log.clear();
    s.host.at(t, [&] { d.next(); });
    s.host.at(t + 300, [&] {
        switch (c.click) {
            case 0: d.previous(); break;
            case 1: d.replay(); break;
            case 2: d.next(); break;
            default: d.open(); break;
        }
    });
    s.host.runUntil(t + 10000);
    EXPECT_EQ(d.step(), c.expectStep);
    EXPECT_EQ(d.text(), stepText(c.expectStep));
    EXPECT_EQ(d.stage(), DemoStage::Idle);
    EXPECT_EQ(faultCopies(log) / 2, c.faults);
    EXPECT_EQ(s.sim->links.broken(2), c.linkBroken);
    log.stop();
}

INSTANTIATE_TEST_SUITE_P(Clicks, DemoInterrupt,
                         ::testing::Values(InterruptCase{"NextDuringStep3", 3, 2, 4, 0, true},
                                           InterruptCase{"ReplayDuringStep3", 3, 1, 3, 3, false},
                                           InterruptCase{"PreviousDuringStep4", 4, 0, 3, 3, false},
                                           InterruptCase{"NextDuringStep4", 4, 2, 5, 24, false},
                                           InterruptCase{"DemonstrationDuringStep4", 4, 3, 0, 0, false},
                                           InterruptCase{"NextDuringStep5", 5, 2, 6, 54, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// "End" during a pause: guards the fault where the interrupted step broke a link after the tour
// had ended.
TEST(DemoEnd, DuringAPauseNoActionRunsAfterwards) {
    VirtualSim s;
    Demonstration& d = s.sim->demo;
    const Ms t = goToStep(s, 3);
    s.host.at(t, [&] { d.next(); });  // step 4: break after 1000 ms
    s.host.at(t + 300, [&] { d.end(); });
    s.host.runUntil(t + 10000);
    EXPECT_FALSE(d.isOpen());
    EXPECT_FALSE(s.sim->links.broken(2));
    EXPECT_FALSE(d.timer().enabled());
    EXPECT_EQ(d.timedStep(), 3) << "an ended pause does not count as run to its end";
    EXPECT_TRUE(slowChecked(*s.sim));

    // And during step 5's second pause: no fire at Panel 4.
    DeliveryLog log;
    log.listen(s.net());
    const Ms u = goToStep(s, 4);
    s.host.at(u, [&] { d.next(); });
    s.host.at(u + 2000, [&] { d.end(); });
    s.host.runUntil(u + 10000);
    EXPECT_EQ(fireCopies(log), 0);
    EXPECT_FALSE(d.isOpen());
    log.stop();
}

// "End" during a step's opening pause leaves Previous and Next as End after the whole step would
// (they show again, as they are, the next time the demonstration starts).
TEST(DemoEnd, DuringAPauseLeavesTheButtonsAsTheStepsEndWould) {
    for (const int k : {0, 2, 6}) {
        SCOPED_TRACE(k);
        VirtualSim cut;
        VirtualSim walked;
        Ms t = 0;
        if (k == 0) {
            cut.host.at(0, [&] { cut.sim->demo.open(); });
        } else {
            t = goToStep(cut, k - 1);
            cut.host.at(t, [&] { cut.sim->demo.next(); });
        }
        cut.host.at(t + 300, [&] { cut.sim->demo.end(); });
        cut.host.runUntil(t + 6000);
        goToStep(walked, k);
        walked.host.at(walked.host.now(), [&] { walked.sim->demo.end(); });
        walked.host.runFor(1);
        EXPECT_EQ(buttons(cut.sim->demo), buttons(walked.sim->demo));
        EXPECT_EQ(cut.sim->demo.step(), k);
    }
}

// The step never leaves 0..6: Previous during step 0's pause and Next during step 6's are ignored.
TEST(DemoEdges, PreviousAtStepZeroAndNextAtStepSixAreIgnored) {
    VirtualSim s;
    Demonstration& d = s.sim->demo;
    s.host.at(0, [&] { d.open(); });
    s.host.at(300, [&] { d.previous(); });
    s.host.runUntil(2000);
    EXPECT_EQ(d.step(), 0);
    EXPECT_EQ(d.text(), stepText(0));
    EXPECT_FALSE(d.canGoBack()) << "step 0 still ran to its end";

    const Ms t = goToStep(s, 5);
    DeliveryLog log;
    log.listen(s.net());
    s.host.at(t, [&] { d.next(); });        // step 6
    s.host.at(t + 300, [&] { d.next(); });  // Next still enabled, but no step 7
    s.host.runUntil(t + 5000);
    EXPECT_EQ(d.step(), 6);
    EXPECT_EQ(faultCopies(log) / 2, 54) << "step 6 ran its actions once";
    EXPECT_FALSE(d.waitingForNext());
    log.stop();
}

// Exit in the middle of a pause ends at once: no demonstration tick or action follows.
TEST(DemoExit, DuringAPauseEndsAtOnce) {
    VirtualSim s;
    Demonstration& d = s.sim->demo;
    const Ms t = goToStep(s, 3);
    s.host.at(t, [&] { d.next(); });          // step 4, pause 1000
    s.host.at(t + 200, [&] { d.replay(); });  // supersedes it with a new pause
    std::uint64_t demoTicks = 0;
    s.host.at(t + 400, [&] {
        demoTicks = s.host.ticks(TimerId::Demo);
        s.sim->run.exitProgram();
    });
    s.host.runUntil(t + 10000);
    EXPECT_TRUE(s.host.ending());
    EXPECT_EQ(s.host.now(), t + 400) << "the clock stops with the program";
    EXPECT_EQ(s.host.ticks(TimerId::Demo), demoTicks);
    EXPECT_FALSE(s.sim->links.broken(2));
}

}  // namespace
}  // namespace kelvara::test
