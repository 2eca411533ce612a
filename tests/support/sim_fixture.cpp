/*
 * Drives a history from the virtual clock, within a tick limit.
 */
#include "sim_fixture.hpp"

namespace kelvara::test {

VirtualSim::VirtualSim() {
    history = std::make_unique<History>(host, kLimits);
    sim = &history->live();
    // The sink captures this, so the object must stay where it was built.
    host.setTimerSink([this](TimerId id) { history->onTimer(id); });
}

bool VirtualSim::runUntilQuiet(int maxTicks) {
    const auto limit = host.now() + static_cast<VirtualHost::Ms>(maxTicks) * 25;
    return host.runUntilCondition([this] { return sim->net.quiet(); }, limit);
}

}  // namespace kelvara::test
