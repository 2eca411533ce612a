#pragma once
// A simulation on the virtual clock, for tests that drive the whole core.

#include "history/history.hpp"
#include "sim/simulation.hpp"
#include "vclock/virtual_host.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace kelvara::test {

struct VirtualSim {
    // Tests make thousands of simulations and few look back far: a small history each (the
    // history's own tests set their limits).
    static constexpr History::Limits kLimits{60'000, 4, 4096, 1024};
    VirtualSim();
    VirtualHost host;
    // The run, as the front ends hold it; sim is its live simulation.
    std::unique_ptr<History> history;
    Simulation* sim = nullptr;

    Network& net() { return sim->net; }
    Panels& panels() { return sim->panels; }
    // Runs n ticks of the link clock (25 ms each) on the virtual clock.
    void ticks(int n) { host.runFor(static_cast<VirtualHost::Ms>(n) * 25); }
    // Runs until no message is queued or carried; false if that did not happen within maxTicks.
    bool runUntilQuiet(int maxTicks = 100000);
};

// A click on the control called name ("cmdFire(0)", "mnuPing", "cmdHistoryBackTick"), as a front
// end makes it: the command the control raises now (History::perform), or the History window's
// move of that name when it takes no argument. False when there is none or it is not taken now.
bool perform(History& h, std::string_view name);

// Number of whole 25 ms ticks in a time span.
constexpr int ticksIn(VirtualHost::Ms ms) { return static_cast<int>(ms / 25); }

}  // namespace kelvara::test
