/*
 * Wires a history to the virtual clock and drives it by control name or until quiet.
 */
#include "sim_fixture.hpp"

namespace kelvara::test {

VirtualSim::VirtualSim() {
    history = std::make_unique<History>(host, kLimits);
    sim = &history->live();
    // The sink captures this, so the object must stay at its address.
    host.setTimerSink([this](TimerId id) { history->onTimer(id); });
}

bool perform(History& h, std::string_view name) {
    // A history command needing an argument fails here, without trying the bindings.
    if (const HistoryCommand* c = historyCommandFor(name)) return !c->takesArgument() && h.go(c->move);
    const Binding* b = bindingFor(name);
    return b != nullptr && h.perform(*b);
}

bool VirtualSim::runUntilQuiet(int maxTicks) {
    const auto limit = host.now() + static_cast<VirtualHost::Ms>(maxTicks) * 25;
    return host.runUntilCondition([this] { return sim->net.quiet(); }, limit);
}

}  // namespace kelvara::test
