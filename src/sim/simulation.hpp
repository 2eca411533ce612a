#pragma once
// The whole simulated window in one object: every subsystem, wired together, with the timers
// routed to their handlers. The window program and the trace tool talk to this and nothing else.

#include "control/event_timer.hpp"
#include "control/run_control.hpp"
#include "demo/demonstration.hpp"
#include "engine/host.hpp"
#include "engine/network.hpp"
#include "links/link_faults.hpp"
#include "panels/multiple_events.hpp"
#include "panels/panels.hpp"
#include "sim/lesson.hpp"

#include <string>

namespace kelvara {

class Simulation {
public:
    // Wires the subsystems to the host and runs the network's start-up (Network::start).
    explicit Simulation(Host& host);
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // Everything the subsystems hold but the lesson player, as a plain value: a checkpoint is a
    // copy of it, and two runs are in the same place exactly when their states are equal.
    struct State {
        Network::State net;
        Panels::State panels;
        LinkFaults::State links;
        RunControl::State run;
        EventTimer::State eventTimer;
        Demonstration::State demo;
        friend bool operator==(const State&, const State&) = default;
    };
    [[nodiscard]] State state() const;
    // Takes over a whole state; the wiring and the host stay, and the host is told nothing: the
    // caller re-arms its timers.
    void setState(const State& s);

    // The network's and the demonstration's checks, then the rules between the subsystems: a link
    // broken exactly while its token stands parked, the link clock running exactly while the run
    // is not paused. "" when every one holds.
    [[nodiscard]] std::string check() const;

    // A tick of one of the timers, delivered by the host.
    void onTimer(TimerId id);
    // Takes over the whole state of other, the lesson player's with it (a moment rebuilt from the
    // past becoming the live run). This one keeps its wiring and its host, which is told nothing:
    // the caller re-arms its timers.
    void copyStateFrom(const Simulation& other);

    // Starts again as the program starts, on host: every subsystem afresh, its timers moved there
    // (the lesson player, which asks for this, stays as it is).
    void startAfresh(Host& host);
    // Moves every timer, running or not, onto host; what the simulation holds stays as it is.
    void attach(Host& host);
    [[nodiscard]] Host& host() const { return *host_; }

    Network net;
    Panels panels{net};
    MultipleEvents multi{panels};
    LinkFaults links{net, panels};
    RunControl run{net, panels, links};
    EventTimer eventTimer;
    Demonstration demo{net, panels, multi, links, run};
    LessonPlayer lesson;
    // A moment rebuilt from the past: its clock stands whatever its run control says, so the
    // window shows it stopped. Set once on the History's second simulation; never copied.
    bool past = false;

private:
    void wire(Host& host);

    Host* host_ = nullptr;
};

}  // namespace kelvara
