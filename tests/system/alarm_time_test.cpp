// Alarm time, measured in simulated time: from a FIRE press until the fire is shown at the last
// panel that can show it. A measurement for docs/measurements.md, not a threshold: fire-alarm
// standards ask for 10 s, and the table says how the ring compares.

#include "delivery_log.hpp"
#include "sim_fixture.hpp"
#include "system_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

constexpr int kMsPerTick = 25;

struct Scenario {
    int brokenLink = -1;  // -1: none
    bool normal = false;
    int faultRounds = 0;  // "All Panels Fault" chosen this many times before the fire
    int delayTicks = 0;   // ticks between the load and the fire
};

// Ticks from the press until the last reachable panel shows the fire; -1 if one never does.
int alarmTicks(const Scenario& set, int source, int phase) {
    VirtualSim s;
    if (set.normal) s.sim->run.setNormalSpeed();
    if (set.brokenLink >= 0) s.sim->links.breakLink(static_cast<i16>(set.brokenLink));
    EXPECT_TRUE(s.runUntilQuiet());
    s.ticks(phase);
    for (int k = 0; k < set.faultRounds; ++k) s.sim->multi.allPanelsFault();
    s.ticks(set.delayTicks);
    DeliveryLog log(&s.host);
    const auto p = static_cast<i16>(source);
    const Message fire{p, s.net().panelSequence(p), kEveryPanel, cond::kFire};
    log.listen(s.net());
    const auto t0 = s.host.now();
    s.panels().pressFire(p);
    s.runUntilQuiet();
    log.stop();
    int shown = 0;
    VirtualHost::Ms last = 0;
    for (const auto& a : log.arrivals) {
        if (a.delivery.receipt != Receipt::Acted || a.delivery.copy.msg != fire) continue;
        ++shown;
        last = a.time;
    }
    if (shown != kPanels - 1) return -1;
    return ticksIn(last - t0);
}

// Worst over the phases of the tokens at the moment of the press.
int worstAlarmTicks(const Scenario& set, int source, int phases) {
    int worst = 0;
    for (int ph = 0; ph < phases; ++ph) {
        const int t = alarmTicks(set, source, ph);
        if (t < 0) return -1;
        worst = std::max(worst, t);
    }
    return worst;
}

std::string seconds(int ticks) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%6.2f", ticks * kMsPerTick / 1000.0);
    return buf;
}

// Prints one row per setting: the worst alarm time per source panel and over all of them.
int tableRow(const std::string& label, const Scenario& set, int phases, std::string& out) {
    std::string line = label;
    line.resize(42, ' ');
    int worst = 0;
    for (int src = 0; src < kPanels; ++src) {
        const int t = worstAlarmTicks(set, src, phases);
        EXPECT_GE(t, 0) << label << ": panel " << src + 1 << "'s fire was not shown everywhere";
        worst = std::max(worst, t);
        line.append(" ").append(seconds(t));
    }
    line += "  | " + seconds(worst) + " s (" + std::to_string(worst) + " ticks)\n";
    out += line;
    return worst;
}

TEST(AlarmTime, MeasuredTable) {
    std::string out = "Alarm time (s, simulated, worst over token phases) from FIRE to the last panel\n";
    out += "setting                                    Pnl 1  Pnl 2  Pnl 3  Pnl 4  Pnl 5  Pnl 6  | worst\n";
    int idleWorst = 0;
    constexpr int kIdlePhases = 40;  // covers every relative position of the empty tokens
    idleWorst = std::max(idleWorst, tableRow("idle, Slow, no break", Scenario{}, kIdlePhases, out));
    for (int l = 0; l < kLinks; ++l) {
        idleWorst = std::max(idleWorst, tableRow("idle, Slow, link " + std::to_string(l) + " broken",
                                                 Scenario{l, false, 0, 0}, kIdlePhases, out));
    }
    tableRow("idle, Normal, no break", Scenario{-1, true, 0, 0}, kIdlePhases, out);
    int loadWorst = 0;
    for (int broken : {-1, 2}) {
        const std::string b = broken < 0 ? "" : ", link 2 broken";
        loadWorst =
            std::max(loadWorst, tableRow("4 x All Fault, fire after 3 s" + b, Scenario{broken, false, 4, 120}, 8, out));
        loadWorst =
            std::max(loadWorst, tableRow("4 x All Fault, fire at once" + b, Scenario{broken, false, 4, 0}, 8, out));
    }
    std::cout << out;
    RecordProperty("idle_slow_worst_ms", idleWorst * kMsPerTick);
    RecordProperty("loaded_slow_worst_ms", loadWorst * kMsPerTick);
    // The demonstration's own case: fire at Panel 4 three seconds into four rounds of faults.
    const int demo = alarmTicks(Scenario{-1, false, 4, 120}, 3, 0);
    std::cout << "demonstration step (fire at Panel 4): " << seconds(demo) << " s\n";
    EXPECT_GT(idleWorst, 0);
}

}  // namespace
}  // namespace kelvara::test
