// The run's one stream of events: its listeners, and what they hear of a run through the History.

#include "engine/run_events.hpp"
#include "history/history.hpp"
#include "sim_fixture.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

// Guards a list that loses a listener's place, or tells one that stopped.
TEST(EventStream, EachListenerHearsInTheOrderItBeganAndAStoppedOneNoMore) {
    struct Ear {
        std::vector<int>* heard;
        int name;
        void hear(const RunEvent& /*e*/) const { heard->push_back(name); }
    };
    std::vector<int> heard;
    std::vector<Ear> ears;
    ears.reserve(EventStream::kMaxListeners + 1);
    for (int i = 0; i <= static_cast<int>(EventStream::kMaxListeners); ++i) ears.push_back(Ear{&heard, i});
    EventStream stream;
    RunEvent e;
    stream.tell(e);
    EXPECT_TRUE(heard.empty());
    for (std::size_t i = 0; i < EventStream::kMaxListeners; ++i) ASSERT_TRUE(stream.listen<&Ear::hear>(ears[i]));
    EXPECT_FALSE(stream.listen<&Ear::hear>(ears.back())) << "the list is full";
    stream.stop(&ears[1]);
    stream.stop(&ears[4]);
    stream.setInput(7, 1234);
    stream.tell(e);
    EXPECT_EQ(heard, (std::vector<int>{0, 2, 3, 5, 6, 7}));
    EXPECT_EQ(e.step, 7U);
    EXPECT_EQ(e.time, 1234);
}

// Hears every event and checks, as it hears it, that it is stamped with the input the live run
// takes then. Guards a stamp left behind when the History moves its journal or clock (a command
// in the past, the run left brought back, a lesson's fresh start).
struct Witness {
    const History* history = nullptr;
    std::vector<RunEvent> heard;
    std::string wrong;
    void hear(const RunEvent& e) {
        heard.push_back(e);
        const History& h = *history;
        if (!wrong.empty()) return;
        if (e.step != h.journal().end() || e.time != h.shownTime() || e.tick != h.live().net.tickCount()) {
            wrong = "event " + std::to_string(heard.size() - 1) + " of kind " +
                    std::to_string(static_cast<int>(e.kind)) + ": step " + std::to_string(e.step) + " time " +
                    std::to_string(e.time) + " tick " + std::to_string(e.tick) + ", the run at step " +
                    std::to_string(h.journal().end()) + " time " + std::to_string(h.shownTime()) + " tick " +
                    std::to_string(h.live().net.tickCount());
        }
    }
    [[nodiscard]] int count(EventKind k) const {
        int n = 0;
        for (const RunEvent& e : heard) n += e.kind == k ? 1 : 0;
        return n;
    }
};

bool same(const RunEvent& a, const RunEvent& b) {
    return a.kind == b.kind && a.step == b.step && a.time == b.time && a.tick == b.tick && a.msg == b.msg &&
           a.id == b.id && a.detail == b.detail && a.onward == b.onward && a.panel == b.panel && a.link == b.link &&
           a.port == b.port && a.end == b.end && a.family == b.family && a.reflected == b.reflected &&
           a.atBreak == b.atBreak && a.command == b.command;
}

// A listener beside the History's store hears what the store keeps, the network's steps and the
// simulation's own events alike, stamped as the store has them.
TEST(EventStream, AListenerBesideTheStoreHearsWhatItKeepsStampedWithItsInput) {
    Witness w;  // outlives the run it listens to
    VirtualSim s;
    w.history = s.history.get();
    s.history->live().net.events().listen<&Witness::hear>(w);
    History& h = *s.history;
    perform(h, "cmdFire(0)");
    s.ticks(40);
    perform(h, "cmdBreakLink(2)");
    perform(h, "mnuPing");
    s.ticks(60);
    // Back into the past, a command there (the run goes on from it), and the run left brought back.
    h.seek(h.journal().end() - 50);
    ASSERT_TRUE(h.inPast());
    ASSERT_TRUE(perform(h, "cmdFault(3)"));
    s.ticks(30);
    ASSERT_TRUE(h.go(HistoryMove::Return));
    ASSERT_TRUE(h.go(HistoryMove::Now));
    s.ticks(20);
    perform(h, "cmdReset(4)");
    s.ticks(20);
    EXPECT_EQ(w.wrong, "");
    EXPECT_GT(w.count(EventKind::Command), 0);
    EXPECT_GT(w.count(EventKind::LinkBroken), 0);
    EXPECT_GT(w.count(EventKind::Branched), 0);
    EXPECT_GT(w.count(EventKind::Delivered), 0);

    // A lesson starts the run afresh: the store starts again, and the listener still hears it all.
    ASSERT_EQ(h.openLesson("title Stream\nat 1s fire 2\nat 2s break 3-6\n", "stream"), "");
    s.ticks(200);
    EXPECT_EQ(w.wrong, "");
    const EventStore& kept = h.events();
    ASSERT_GT(kept.size(), 20U);
    ASSERT_EQ(kept.dropped(), 0U);
    // The store's events are the last ones heard, one for one.
    const std::size_t first = w.heard.size() - kept.size();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_TRUE(same(kept[i], w.heard[first + i])) << "event " << i;
    }
    s.history->live().net.events().stop(&w);
}

}  // namespace
}  // namespace kelvara::test
