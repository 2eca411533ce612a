// The sequence chart's model: following the History as it grows, drops its oldest events and is
// cut by a command in the past, and finding the hop under a point.

#include "view/chart.hpp"

#include "sim_fixture.hpp"
#include "view/chart_svg.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

using chart::Chart;

// The items as text, each with its event number, for comparing two charts whole.
std::vector<std::string> itemsOf(const Chart& c) {
    std::vector<std::string> out;
    for (const auto& h : c.hops()) {
        out.push_back(std::to_string(h.event) + " " + std::to_string(h.departed) + " " + chart::hopLine(h));
    }
    for (const auto& m : c.marks()) out.push_back(std::to_string(m.event) + " mark " + std::to_string(m.tick));
    for (const auto& l : c.losses()) out.push_back(std::to_string(l.event) + " loss " + l.msg.text());
    for (const auto& k : c.allCuts()) {
        out.push_back("cut " + std::to_string(k.link) + " " + std::to_string(k.from) + " " + std::to_string(k.to));
    }
    return out;
}

// Random presses: fires, faults, breaks and restores, Clear, with runs of ticks between.
void randomRun(VirtualSim& v, std::mt19937& rng, int presses, const std::function<void()>& after) {
    static const std::vector<std::string> kControls = {
        "cmdFire(0)", "cmdFire(3)", "cmdFault(2)", "cmdReset(5)", "cmdBreakLink(1)", "cmdBreakLink(4)", "cmdClear"};
    for (int i = 0; i < presses; ++i) {
        perform(*v.history, kControls[rng() % kControls.size()]);
        v.ticks(static_cast<int>(rng() % 60));
        after();
    }
}

// A chart that follows a store which drops its oldest events keeps exactly the items of the
// events still kept, the same as one that followed every event; one built afresh agrees on all of
// them but the first hops, whose departures went with the dropped events.
TEST(Chart, FollowsTheStoreAsItGrowsAndDropsItsOldest) {
    EventStore all(1U << 20);  // outlives the run it listens to
    VirtualSim v;              // keeps 1024 events
    v.history->live().net.events().listen<&EventStore::add>(all);
    Chart live;
    Chart whole;
    std::mt19937 rng(7);
    randomRun(v, rng, 120, [&] {
        live.follow(v.history->events());
        whole.follow(all);
    });
    const EventStore& kept = v.history->events();
    ASSERT_GT(kept.dropped(), 0U) << "the run must outgrow the store";
    ASSERT_GT(live.hops().size(), 50U);
    EXPECT_GE(live.hops().front().event, kept.dropped());
    // The whole chart's items from the first event kept on are the live chart's.
    std::vector<std::string> tail;
    for (const std::string& s : itemsOf(whole)) {
        if (s.starts_with("cut ") || std::stoull(s) >= kept.dropped()) tail.push_back(s);
    }
    std::vector<std::string> got = itemsOf(live);
    std::erase_if(got, [](const std::string& s) { return s.starts_with("cut "); });
    std::erase_if(tail, [](const std::string& s) { return s.starts_with("cut "); });
    EXPECT_EQ(got, tail);

    Chart fresh;
    fresh.rebuild(kept);
    ASSERT_EQ(fresh.hops().size(), live.hops().size());
    for (std::size_t i = 0; i < live.hops().size(); ++i) {
        if (live.hops()[i].departed < kept[0].tick) continue;
        EXPECT_EQ(chart::hopLine(fresh.hops()[i]), chart::hopLine(live.hops()[i]));
        EXPECT_EQ(fresh.hops()[i].departed, live.hops()[i].departed) << i;
    }
}

// A command in the past forgets the future: the chart is built again and shows no hop after it.
TEST(Chart, StartsOverWhenTheRunGoesOnFromThePast) {
    VirtualSim v;
    Chart c;
    perform(*v.history, "cmdFire(0)");
    perform(*v.history, "cmdFire(3)");
    v.ticks(200);
    c.follow(v.history->events());
    const auto generation = c.generation();
    const std::size_t before = c.hops().size();
    ASSERT_GT(before, 10U);
    const Moment back = c.hops()[before / 2].step;
    v.history->seek(back);
    ASSERT_TRUE(perform(*v.history, "cmdBreakLink(2)"));
    EXPECT_TRUE(c.follow(v.history->events()));
    EXPECT_GT(c.generation(), generation);
    EXPECT_LT(c.hops().size(), before);
    for (const auto& h : c.hops()) EXPECT_LE(h.step, back);
    EXPECT_EQ(c.openCut(2), c.marks().back().tick);
    Chart fresh;
    fresh.rebuild(v.history->events());
    EXPECT_EQ(itemsOf(c), itemsOf(fresh));
    EXPECT_FALSE(c.follow(v.history->events())) << "nothing new: nothing changed";
}

// Breaks become cuts with their span; the one still open ends at the chart's end in the SVG.
TEST(Chart, BreaksAreCutsAsLongAsTheyLast) {
    VirtualSim v;
    Chart c;
    perform(*v.history, "cmdBreakLink(3)");
    v.ticks(40);
    perform(*v.history, "cmdRestoreLink(3)");
    v.ticks(10);
    perform(*v.history, "cmdBreakLink(0)");
    v.ticks(10);
    c.follow(v.history->events());
    ASSERT_EQ(c.cuts().size(), 1U);
    EXPECT_EQ(c.cuts()[0].link, 3);
    EXPECT_EQ(c.cuts()[0].to - c.cuts()[0].from, 40);
    EXPECT_EQ(c.openCut(0), c.cuts()[0].to + 10);
    const std::string svg = chart::svgOf(c, 0, v.net().tickCount());
    EXPECT_NE(svg.find("<title>0 L3 broken until 40</title>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<title>50 L0 broken</title>"), std::string::npos);
}

// The hop under a point of its line is found, the nearest of two; a point away from all is none.
TEST(Chart, FindsTheHopUnderAPoint) {
    VirtualSim v;
    Chart c;
    perform(*v.history, "cmdFire(0)");
    v.ticks(300);
    c.follow(v.history->events());
    ASSERT_GT(c.hops().size(), 5U);
    chart::Layout layout;
    layout.perTick = 2;
    for (std::size_t i = 0; i < c.hops().size(); ++i) {
        const auto& h = c.hops()[i];
        const double x = (layout.x(h.fromColumn()) + layout.x(h.toColumn())) / 2;
        const double y = (layout.y(h.departed) + layout.y(h.arrived)) / 2;
        const int found = chart::hopNear(c.hops(), layout, x, y, 4, c.longestHop());
        ASSERT_GE(found, 0) << chart::hopLine(h);
        // Two copies can share a line (both ways over one link at once): either is right there.
        const auto& f = c.hops()[static_cast<std::size_t>(found)];
        EXPECT_EQ(f.link, h.link) << chart::hopLine(h) << " found " << chart::hopLine(f);
        EXPECT_EQ(chart::hopOfEvent(c.hops(), h.event), i);
    }
    EXPECT_EQ(chart::hopNear(c.hops(), layout, layout.x(0) - 60, layout.y(10), 4, c.longestHop()), -1);
    EXPECT_EQ(chart::hopNear(c.hops(), layout, layout.x(3), layout.y(100000), 4, c.longestHop()), -1);
}

}  // namespace
}  // namespace kelvara::test
