#include "sim/simulation.hpp"

#include <memory>

namespace kelvara {

Simulation::Simulation(Host& host) {
    wire(host);
    lesson.attach(&host);
}

void Simulation::wire(Host& host) {
    host_ = &host;
    net.attach(&host, &panels);
    run.attach(&host);
    eventTimer.attach(&host);
    demo.attach(&host);
    net.start();
}

void Simulation::startAfresh(Host& host) {
    // The old subsystems' ticks must not reach the new ones; whoever listens to the network's
    // events listens to the new one's.
    for (const TimerId id : {TimerId::Links, TimerId::Event, TimerId::Demo}) host_->stopTimer(id);
    const EventStream events = net.events();
    // Each subsystem is made again in its place, so whoever holds the simulation or one of them
    // holds the new one; in the reverse order of their making, as a destructor would.
    std::destroy_at(&demo);
    std::destroy_at(&eventTimer);
    std::destroy_at(&run);
    std::destroy_at(&links);
    std::destroy_at(&multi);
    std::destroy_at(&panels);
    std::destroy_at(&net);
    std::construct_at(&net);
    std::construct_at(&panels, net);
    std::construct_at(&multi, panels);
    std::construct_at(&links, net, panels);
    std::construct_at(&run, net, panels, links);
    std::construct_at(&eventTimer);
    std::construct_at(&demo, net, panels, multi, links, run);
    net.events() = events;
    wire(host);
}

void Simulation::attach(Host& host) {
    for (const TimerId id : {TimerId::Links, TimerId::Event, TimerId::Demo, TimerId::Lesson}) host_->stopTimer(id);
    host_ = &host;
    net.attach(&host, &panels);
    run.attach(&host);
    eventTimer.attach(&host);
    demo.attach(&host);
    lesson.attach(&host);
}

void Simulation::copyStateFrom(const Simulation& other) {
    setState(other.state());
    lesson.copyStateFrom(other.lesson);
}

Simulation::State Simulation::state() const {
    return State{
        .net = net.state(),
        .panels = panels.state(),
        .links = links.state(),
        .run = run.state(),
        .eventTimer = eventTimer.state(),
        .demo = demo.state(),
    };
}

void Simulation::setState(const State& s) {
    net.setState(s.net);
    panels.setState(s.panels);
    links.setState(s.links);
    run.setState(s.run);
    eventTimer.setState(s.eventTimer);
    demo.setState(s.demo);
}

std::string Simulation::check() const {
    if (std::string bad = net.check(); !bad.empty()) return bad;
    if (std::string bad = demo.check(); !bad.empty()) return bad;
    for (int l = 0; l < kLinks; ++l) {
        if (links.broken(l) != (net.tokenStep(l) == 0))
            return "link " + std::to_string(l) + ": broken, but its token moves, or whole, but its token stands";
    }
    if (run.paused() == net.linksTimer().enabled())
        return run.paused() ? "the link clock runs while paused" : "the link clock stopped while running";
    for (int p = 0; p < kPanels; ++p) {
        if (panels.fireCount(p) < 0 || panels.faultCount(p) < 0)
            return "panel " + std::to_string(p) + ": a count below 0";
    }
    return {};
}

void Simulation::onTimer(TimerId id) {
    switch (id) {
        case TimerId::Links:
            lesson.beforeLinkTick(*this);
            // A line that paused the network took this tick's place, as a click just before it does.
            if (net.linksTimer().enabled()) net.linkTick();
            lesson.afterLinkTick(*this);
            break;
        case TimerId::Event: eventTimer.tick(); break;
        case TimerId::Demo: demo.endPause(); break;
        case TimerId::Lesson: lesson.onTimer(*this); break;
    }
}

}  // namespace kelvara
