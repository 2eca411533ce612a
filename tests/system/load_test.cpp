// Delivery under load. The fill menus send up to 20 messages per panel at once and every sender
// cycles through 21 sequence numbers, so new fires reuse the numbers of faults that still wait
// behind them in the low-priority queues. Every panel must act exactly once on every fire and
// every fault all the same.

#include "delivery_log.hpp"
#include "sim_fixture.hpp"
#include "system_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace kelvara::test {
namespace {

// Every message by its identity: what it is and how often each panel acted on it.
struct MessageActs {
    Message msg;
    std::array<int, kPanels> acts{};
};
std::map<MessageId, MessageActs> actsByMessage(const DeliveryLog& log) {
    std::map<MessageId, MessageActs> out;
    for (const auto& st : log.stored) out[st.id].msg = st.msg;
    for (const auto& a : log.arrivals) {
        if (a.delivery.receipt == Receipt::Acted) ++out.at(a.delivery.copy.id).acts[a.delivery.panel];
    }
    return out;
}

// Menus chosen one round after the other, `gapMs` apart.
enum class Load {
    FillAllFiveTimes,     // "Fill All Event Buffers" five times, then "All Panels Fire and Fault"
    FillFaultsThenFires,  // "Fill Fault Buffers" and at once "Fill Fire Buffers", three times
    FillEveryPanel,       // "Fill Panel 1 Buffers" to "Fill Panel 6 Buffers", twice
};

struct LoadCase {
    const char* name;
    Load load;
    bool normal;
    int gapMs;
    int brokenBefore = -1;  // a link broken (and its announcements gone round) before the load
    int breaks = -1;        // a link that breaks while the load travels
    int breaksAfterMs = 0;  // from the start of the load
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Schedules the case's menus and break on the virtual clock; returns the time of the last one.
VirtualHost::Ms schedule(VirtualSim& s, const LoadCase& c) {
    Simulation& sim = *s.sim;
    VirtualHost::Ms t = s.host.now();
    const VirtualHost::Ms t0 = t;
    const auto round = [&](std::function<void()> menus) {
        s.host.at(t, std::move(menus));
        t += c.gapMs;
    };
    switch (c.load) {
        case Load::FillAllFiveTimes:
            for (int k = 0; k < 5; ++k) round([&sim] { sim.multi.fillAllBuffers(); });
            round([&sim] { sim.multi.allPanelsFireFault(); });
            break;
        case Load::FillFaultsThenFires:
            for (int k = 0; k < 3; ++k) {
                round([&sim] {
                    sim.multi.fillFaultBuffers();
                    sim.multi.fillFireBuffers();
                });
            }
            break;
        case Load::FillEveryPanel:
            for (int k = 0; k < 2; ++k) {
                round([&sim] {
                    for (i16 p = 0; p < kPanels; ++p) sim.multi.fillPanel(p);
                });
            }
            break;
    }
    const VirtualHost::Ms breakAt = t0 + c.breaksAfterMs;
    if (c.breaks >= 0) {
        s.host.at(breakAt, [&sim, l = static_cast<i16>(c.breaks)] { sim.links.breakLink(l); });
    }
    return std::max(t - c.gapMs, c.breaks >= 0 ? breakAt : t0);
}

class UnderLoad : public ::testing::TestWithParam<LoadCase> {};

// Every fire and fault is acted on once by every panel joined to its sender when the load has
// gone round; only a panel cut off by the breaks may miss one, and no panel acts twice.
TEST_P(UnderLoad, EveryPanelActsOnceOnEveryFireAndFault) {
    const LoadCase& c = GetParam();
    VirtualSim s;
    if (c.normal) s.sim->run.setNormalSpeed();
    LinkMask broken = 0;
    if (c.brokenBefore >= 0) {
        s.sim->links.breakLink(static_cast<i16>(c.brokenBefore));
        broken |= 1U << c.brokenBefore;
        ASSERT_TRUE(s.runUntilQuiet());
    }
    if (c.breaks >= 0) broken |= 1U << c.breaks;
    DeliveryLog log(&s.host, &s.net());
    log.listen(s.net());
    s.host.runUntil(schedule(s, c));
    ASSERT_TRUE(s.runUntilQuiet(24000)) << "the load never went round";
    log.stop();

    int reused = 0;
    for (const auto& st : log.stored) reused += st.numberInUse ? 1 : 0;
    EXPECT_GT(reused, 0) << "the case must reuse numbers while older copies travel";
    EXPECT_EQ(log.count([](const Delivery& d) { return d.onward == Onward::Dropped; }), 0)
        << "no copy meets a full network queue in these cases";
    int checked = 0;
    std::string faults;
    for (const auto& [id, e] : actsByMessage(log)) {
        if (e.msg.cond != cond::kFire && e.msg.cond != cond::kFault) continue;
        ++checked;
        const auto joined = reachable(e.msg.source, broken);
        for (int p = 0; p < kPanels; ++p) {
            if (p == e.msg.source) continue;
            const bool ok = joined[p] ? e.acts[p] == 1 : e.acts[p] <= 1;
            if (!ok && faults.size() < 600) {
                faults += "\n  panel " + std::to_string(p + 1) + " acted " + std::to_string(e.acts[p]) +
                          " times on \"" + e.msg.text() + "\"";
            }
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_EQ(faults, "");

    // Panels that are all joined to each other see the same events and count the same.
    const auto joined0 = reachable(0, broken);
    for (int p = 1; p < kPanels; ++p) {
        if (!joined0[p]) continue;
        EXPECT_EQ(s.panels().fireCount(p), s.panels().fireCount(0)) << "fires at panel " << p + 1;
        EXPECT_EQ(s.panels().faultCount(p), s.panels().faultCount(0)) << "faults at panel " << p + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loads, UnderLoad,
    ::testing::Values(LoadCase{"FillAllNormal", Load::FillAllFiveTimes, true, 2000},
                      LoadCase{"FillAllSlow", Load::FillAllFiveTimes, false, 2000},
                      LoadCase{"FaultsThenFiresNormal", Load::FillFaultsThenFires, true, 1000},
                      LoadCase{"FaultsThenFiresSlow", Load::FillFaultsThenFires, false, 5000},
                      LoadCase{"EveryPanelNormal", Load::FillEveryPanel, true, 2000},
                      LoadCase{"FillAllNormalLinkBroken", Load::FillAllFiveTimes, true, 2000, 2},
                      LoadCase{"FillAllSlowLinkBroken", Load::FillAllFiveTimes, false, 2000, 4},
                      LoadCase{"FaultsThenFiresNormalLinkBroken", Load::FillFaultsThenFires, true, 1000, 0},
                      LoadCase{"FillAllNormalLinkBreaking", Load::FillAllFiveTimes, true, 2000, -1, 3, 5000},
                      LoadCase{"FillAllSlowLinkBreaking", Load::FillAllFiveTimes, false, 2000, -1, 1, 7000},
                      LoadCase{"FaultsThenFiresSlowLinkBreaking", Load::FillFaultsThenFires, false, 5000, -1, 5, 7000},
                      LoadCase{"FillAllNormalTwoBreaks", Load::FillAllFiveTimes, true, 2000, 0, 3, 5000},
                      LoadCase{"FillAllSlowTwoBreaks", Load::FillAllFiveTimes, false, 2000, 2, 5, 6000}),
    [](const ::testing::TestParamInfo<LoadCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kelvara::test
