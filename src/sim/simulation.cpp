#include "sim/simulation.hpp"

namespace kelvara {

Simulation::Simulation(Host& host) {
    net.attach(&host, &panels);
    run.attach(&host);
    eventTimer.attach(&host);
    demo.attach(&host);
    net.Form_Load();
}

void Simulation::copyStateFrom(const Simulation& other) {
    net.copyStateFrom(other.net);
    panels.copyStateFrom(other.panels);
    links.copyStateFrom(other.links);
    eventTimer.copyStateFrom(other.eventTimer);
    demo.copyStateFrom(other.demo);
}

void Simulation::onTimer(TimerId id) {
    switch (id) {
        case TimerId::Links: net.tmrLinks_Timer(); break;
        case TimerId::Event: eventTimer.timEvent_Timer(); break;
        case TimerId::Demo: demo.tmrDemo_Timer(); break;
    }
}

}  // namespace kelvara
