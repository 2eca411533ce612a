// The browser edition's binding, natively: the host follows the page's clock without drift and
// skips after a stall, and the session takes commands as the window does and reports only what
// changed.

#include "sim/commands.hpp"
#include "view/description.hpp"
#include "web/browser_host.hpp"
#include "web/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::web {
namespace {

using Ms = BrowserHost::Ms;

// A host with the link clock's 25 ms timer, recording the simulated time of every tick.
struct Clocked {
    BrowserHost host;
    std::vector<std::pair<TimerId, Ms>> fired;
    Clocked() {
        host.setTimerSink([this](TimerId id) { fired.emplace_back(id, host.now()); });
        host.startTimer(TimerId::Links, 25);
    }
    [[nodiscard]] std::size_t count(TimerId id) const {
        std::size_t n = 0;
        for (const auto& f : fired) n += f.first == id ? 1 : 0;
        return n;
    }
};

// Frames that come late, early and in bursts, and a 200 ms hitch, still give one tick per 25 ms
// of page time, each at its own due time: a timer re-armed from the moment it was handled
// would fall behind by every late frame.
TEST(BrowserHost, TicksFollowThePageClockWithoutDrift) {
    Clocked c;
    double page = 1234.5;  // the page's clock does not start at zero
    c.host.advance(page);
    const double start = page;
    const double gaps[] = {16.7, 16.6, 33.4, 4.1, 16.7, 50.0, 0.3, 16.7, 200.0, 16.7};
    for (int frame = 0; page < start + 60000; ++frame) {
        page += gaps[frame % 10];
        c.host.advance(page);
    }
    const auto expected = static_cast<std::size_t>((page - start) / 25);
    ASSERT_EQ(c.count(TimerId::Links), expected);
    for (std::size_t i = 0; i < c.fired.size(); ++i) {
        ASSERT_EQ(c.fired[i].second, static_cast<Ms>(25 * (i + 1))) << "tick " << i;
    }
    EXPECT_EQ(c.host.skipped(), 0);
    // The next tick is due in page time where the simulated clock puts it.
    EXPECT_DOUBLE_EQ(c.host.nextDue(), start + 25.0 * static_cast<double>(expected + 1));
}

// A hidden tab or a stopped debugger: the late ticks do not pile up. One advance catches up at
// most kMaxCatchUpMs, the rest is skipped, and afterwards the ticks go on at their pace.
TEST(BrowserHost, AStallIsSkippedNotCaughtUp) {
    Clocked c;
    for (int page = 0; page <= 1000; page += 20) c.host.advance(page);
    ASSERT_EQ(c.count(TimerId::Links), 40U);
    EXPECT_EQ(c.host.advance(31000), BrowserHost::kMaxCatchUpMs / 25);
    EXPECT_EQ(c.host.skipped(), 30000 - BrowserHost::kMaxCatchUpMs);
    EXPECT_EQ(c.host.now(), 1000 + BrowserHost::kMaxCatchUpMs);
    EXPECT_DOUBLE_EQ(c.host.nextDue(), 31025);
    EXPECT_EQ(c.host.advance(31020), 0);
    EXPECT_EQ(c.host.advance(31100), 4);
    EXPECT_EQ(c.host.skipped(), 30000 - BrowserHost::kMaxCatchUpMs);
    // A stall just inside the bound is caught up in full.
    EXPECT_EQ(c.host.advance(31100 + BrowserHost::kMaxCatchUpMs), BrowserHost::kMaxCatchUpMs / 25);
    EXPECT_EQ(c.host.skipped(), 30000 - BrowserHost::kMaxCatchUpMs);
}

// Timers due at one time fire in their order (the link clock first); a handler that restarts
// its timer counts from the tick it handles, not from when the page happened to call.
TEST(BrowserHost, DueTicksFireInOrderAndRestartFromTheirTick) {
    BrowserHost host;
    std::vector<std::pair<TimerId, Ms>> fired;
    host.setTimerSink([&](TimerId id) {
        fired.emplace_back(id, host.now());
        if (id == TimerId::Demo && fired.size() < 10) host.startTimer(TimerId::Demo, 60);
    });
    host.startTimer(TimerId::Demo, 50);
    host.startTimer(TimerId::Links, 25);
    host.advance(500);
    host.advance(700);  // all of it in one call, as after a slow frame
    const std::vector<std::pair<TimerId, Ms>> want{
        {TimerId::Links, 25},  {TimerId::Links, 50},  {TimerId::Demo, 50},   {TimerId::Links, 75},
        {TimerId::Links, 100}, {TimerId::Demo, 110},  {TimerId::Links, 125}, {TimerId::Links, 150},
        {TimerId::Demo, 170},  {TimerId::Links, 175}, {TimerId::Links, 200},
    };
    ASSERT_GE(fired.size(), want.size());
    EXPECT_EQ(std::vector(fired.begin(), fired.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
}

TEST(BrowserHost, NextDueStopsAndEndingStopsEverything) {
    Clocked c;
    EXPECT_EQ(c.host.nextDue(), -1) << "not tied to the page's clock yet";
    EXPECT_EQ(c.host.advance(500), 0) << "the first call only ties the clocks";
    EXPECT_DOUBLE_EQ(c.host.nextDue(), 525);
    c.host.stopTimer(TimerId::Links);
    EXPECT_EQ(c.host.nextDue(), -1);
    EXPECT_EQ(c.host.advance(2000), 0);
    // Started at simulated time 250 (the stall before was cut to the bound): due 25 ms later.
    c.host.startTimer(TimerId::Links, 25);
    EXPECT_EQ(c.host.now(), BrowserHost::kMaxCatchUpMs);
    EXPECT_DOUBLE_EQ(c.host.nextDue(), 2025);
    c.host.startTimer(TimerId::Event, 0);
    EXPECT_FALSE(c.host.timerRunning(TimerId::Event)) << "a zero interval never fires";
    c.host.endProgram();
    EXPECT_EQ(c.host.nextDue(), -1);
    EXPECT_EQ(c.host.advance(3000), 0);
    EXPECT_EQ(c.host.runFor(1000), 0);
}

// The page's virtual clock: every tick of a long span, and the tie to the page's clock kept, so
// real time afterwards neither skips nor bursts.
TEST(BrowserHost, RunForRunsEveryTickAndKeepsTheTie) {
    Clocked c;
    c.host.advance(100);
    EXPECT_EQ(c.host.runFor(10000), 400);
    EXPECT_EQ(c.host.skipped(), 0);
    EXPECT_EQ(c.host.advance(150), 2);
    EXPECT_EQ(c.host.now(), 10050);
    EXPECT_EQ(c.host.skipped(), 0);
}

// --- the session -----------------------------------------------------------------------------

// How the changes write one control's fields, and one menu entry's state.
std::string entry(const char* control, std::string_view fields) {
    std::string out = "[";
    out += std::to_string(view::findControl(control));
    out += ",{";
    out += fields;
    out += "}]";
    return out;
}
std::string menuEntry(const char* name, bool enabled, bool checked) {
    std::string out = "[";
    out += std::to_string(view::findMenuEntry(name));
    out += enabled ? ",true" : ",false";
    out += checked ? ",true]" : ",false]";
    return out;
}

TEST(Session, FirstChangesGiveEverythingThenOnlyWhatChanged) {
    Session s;
    const std::string all = s.changes();
    EXPECT_NE(all.find(entry("fmPanel(0)", R"("text":"Panel 1","back":"#000080","rect":[16,16,137,184],)"
                                           R"("visible":true,"enabled":true,"lit":false,"name":"Panel 1")")),
              std::string::npos);
    EXPECT_NE(all.find(entry("fmDemo", R"("text":"","back":"#ffffff","rect":[288,203,337,153],)"
                                       R"("visible":false,"enabled":true,"lit":false,)"
                                       R"("name":"Demonstration panel")")),
              std::string::npos);
    EXPECT_NE(all.find(menuEntry("mnuTimer", false, false)), std::string::npos);
    EXPECT_NE(all.find(menuEntry("mnuSlow", true, true)), std::string::npos);
    EXPECT_NE(all.find(R"("ended":false)"), std::string::npos);

    EXPECT_EQ(s.changes(), R"({"controls":[],"menu":[],"ended":false})");
    // One link tick moves the six tokens and nothing else.
    s.host().advance(0);
    ASSERT_EQ(s.host().runFor(25), 1);
    const std::string tick = s.changes();
    for (int l = 0; l < kLinks; ++l) {
        std::string token = "txtLink(";
        token += std::to_string(l);
        token += ")";
        std::string moved = entry(token.c_str(), "\"rect\":[");
        moved.resize(moved.size() - 2);  // the rectangle's numbers follow
        EXPECT_NE(tick.find(moved), std::string::npos) << token << " in " << tick;
    }
    EXPECT_EQ(std::count(tick.begin(), tick.end(), '{'), 1 + kLinks) << tick;
}

TEST(Session, TakesCommandsExactlyWhenTheWindowWould) {
    Session s;
    s.changes();
    EXPECT_FALSE(s.perform(Session::bind("cmdStep"))) << "Step is disabled while the simulation runs";
    EXPECT_FALSE(s.perform(Session::bind("cmdFire(6)")));
    EXPECT_FALSE(s.perform(Session::bind("mnuTimer")));
    EXPECT_FALSE(s.perform(Session::bind("mnuMultiple"))) << "a submenu title is no command";
    EXPECT_EQ(Session::bind("mnuMultiple"), -1);
    EXPECT_FALSE(s.perform(static_cast<int>(bindings().size()))) << "no control has that binding id";
    EXPECT_EQ(s.changes(), R"({"controls":[],"menu":[],"ended":false})") << "a refused command changes nothing";

    ASSERT_TRUE(s.perform(Session::bind("cmdFire(0)")));
    const std::string fire = s.changes();
    // The accessible name follows the state it says.
    EXPECT_NE(fire.find(entry("shpFire(0)", R"("lit":true,"name":"Panel 1: fire from Panel 1, lit")")),
              std::string::npos)
        << fire;
    EXPECT_NE(fire.find(entry("txtFire(0)", R"("text":"1","name":"Panel 1 fire counter: 1")")), std::string::npos)
        << fire;

    ASSERT_TRUE(s.perform(Session::bind("cmdPause")));
    ASSERT_TRUE(s.perform(Session::bind("cmdStep")));
    EXPECT_FALSE(s.perform(Session::bind("mnuNormal"))) << "the speed entries are greyed while paused";
    const std::string paused = s.changes();
    EXPECT_NE(paused.find(menuEntry("mnuNormal", false, false)), std::string::npos) << paused;

    ASSERT_TRUE(s.perform(Session::bind("mnuPing")));
    EXPECT_TRUE(s.sim().net.pingsOn());
    ASSERT_TRUE(s.perform(Session::bind("mnuPing")));
    EXPECT_FALSE(s.sim().net.pingsOn());

    ASSERT_TRUE(s.perform(Session::bind("mnuExit")));
    EXPECT_TRUE(s.ended());
    EXPECT_FALSE(s.perform(Session::bind("cmdFire(1)"))) << "nothing runs after Exit";
    EXPECT_NE(s.changes().find(R"("ended":true)"), std::string::npos);
}

}  // namespace
}  // namespace kelvara::web
