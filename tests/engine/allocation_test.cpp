// A tick of the link clock must not touch the heap, idle or under full load.

#include "alloc_counter.hpp"
#include "engine_support.hpp"
#include "history/history.hpp"
#include "sim_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace kelvara::test {
namespace {

constexpr int kTicks = 2000;

TEST(Allocation, CounterSeesAnAllocation) {
    AllocationScope scope;
    auto* p = new int(3);
    const std::int64_t n = scope.stop();
    delete p;
    EXPECT_EQ(n, 1);
}

struct LoadRow {
    const char* name;
    i16 speed;
    bool loaded;
};
class TickAllocations : public ::testing::TestWithParam<LoadRow> {};

TEST_P(TickAllocations, EngineTickAllocatesNothing) {
    const LoadRow& row = GetParam();
    Engine e;
    e.net.setTokenSpeed(row.speed);
    e.net.togglePings();
    if (row.loaded) {
        fillEveryQueue(e.net);
        ASSERT_TRUE(everythingFull(e.net));
    }
    AllocationScope scope;
    e.ticks(kTicks);
    EXPECT_EQ(scope.stop(), 0);
    EXPECT_GT(e.panels.actionsAt(1) + e.panels.actionsAt(4), row.loaded ? 0 : -1);
}

// The same through the whole simulation, with its panels acting on what arrives.
TEST_P(TickAllocations, SimulationTickAllocatesNothing) {
    const LoadRow& row = GetParam();
    VirtualSim s;
    s.net().setTokenSpeed(row.speed);
    s.net().togglePings();
    if (row.loaded) {
        fillEveryQueue(s.net());
        ASSERT_TRUE(everythingFull(s.net()));
    }
    AllocationScope scope;
    for (int i = 0; i < kTicks; ++i) s.sim->onTimer(TimerId::Links);
    EXPECT_EQ(scope.stop(), 0);
}

// Ticks in which panels send a message again after a restore: Panel 6's fire goes out with the
// link to Panel 5 broken, that link comes back, the link from Panel 1 to Panel 2 breaks, and when
// the fire's last copy comes home Panel 6 sends it over the restored link.
TEST(Allocation, SendingAgainAllocatesNothing) {
    struct Counter final {
        int resent = 0;
        void heard(const RunEvent& e) { resent += e.kind == EventKind::Resent ? 1 : 0; }
    } counter;
    VirtualSim s;
    s.sim->links.breakLink(3);
    ASSERT_TRUE(s.runUntilQuiet());
    s.net().events().listen<&Counter::heard>(counter);
    s.panels().pressFire(5);
    s.ticks(1);
    s.sim->links.restoreLink(3);
    s.ticks(1);
    s.sim->links.breakLink(0);
    AllocationScope scope;
    for (int i = 0; i < kTicks; ++i) s.sim->onTimer(TimerId::Links);
    EXPECT_EQ(scope.stop(), 0);
    EXPECT_GT(counter.resent, 0);
    s.net().events().stop(&counter);
}

// The same through the run's history, as the front ends hand it their ticks: the journal records
// every tick, and checkpoints are taken, and the oldest dropped, in storage taken beforehand.
TEST_P(TickAllocations, JournalledTickAllocatesNothing) {
    const LoadRow& row = GetParam();
    VirtualHost host;
    History history(host, History::Limits{500, 3, 1U << 12});
    host.setTimerSink([&history](TimerId id) { history.onTimer(id); });
    Simulation& sim = history.live();
    sim.net.setTokenSpeed(row.speed);
    perform(history, "mnuPing");
    perform(history, "mnuTimer");
    perform(history, "cmdTimeStart");
    if (row.loaded) {
        fillEveryQueue(sim.net);
        ASSERT_TRUE(everythingFull(sim.net));
    }
    // Every checkpoint slot is built once before counting.
    host.runFor(2000);
    const Moment first = history.journal().begin();
    AllocationScope scope;
    host.runFor(static_cast<Ms>(kTicks) * Network::kLinkClockMs);
    EXPECT_EQ(scope.stop(), 0);
    EXPECT_GT(history.journal().begin(), first) << "the oldest part was dropped while counting";
}

// A lesson waiting at its cue, through the run's history: its timer's ticks and the link clock's
// go into one record, and the checkpoints copy the lesson (its text shared, not copied).
TEST(TickAllocations, ALessonWaitingAtItsCueAllocatesNothing) {
    VirtualHost host;
    History history(host, History::Limits{500, 3, 1U << 12});
    host.setTimerSink([&history](TimerId id) { history.onTimer(id); });
    ASSERT_EQ(history.openLesson("title Waiting\nsay Press Next when ready.\nwait for next\nsay Done.\n", "x.txt"), "");
    host.runFor(2000);
    ASSERT_TRUE(history.live().lesson.waiting());
    const Moment first = history.journal().begin();
    AllocationScope scope;
    host.runFor(static_cast<Ms>(kTicks) * Network::kLinkClockMs);
    EXPECT_EQ(scope.stop(), 0);
    EXPECT_GT(history.journal().begin(), first) << "the oldest part was dropped while counting";
}

INSTANTIATE_TEST_SUITE_P(Loads, TickAllocations,
                         ::testing::Values(LoadRow{"IdleSlow", 12, false}, LoadRow{"IdleNormal", 100, false},
                                           LoadRow{"LoadedSlow", 12, true}, LoadRow{"LoadedNormal", 100, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kelvara::test
