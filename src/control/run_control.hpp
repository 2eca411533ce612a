#pragma once
// Pause, Step, Restart, Clear, the speed entries and Exit. The run state is one flag, paused: the
// link clock runs exactly while the run is not paused, and while it is, Step ticks the clock by hand.

#include "engine/host.hpp"
#include "engine/network.hpp"
#include "links/link_faults.hpp"
#include "panels/panels.hpp"

namespace kelvara {

struct RunControlState {
    bool paused_ = false;
    friend bool operator==(const RunControlState&, const RunControlState&) = default;
};

class RunControl : private RunControlState {
public:
    using State = RunControlState;

    RunControl(Network& net, Panels& panels, LinkFaults& links) : net_(net), panels_(panels), links_(links) {}
    void attach(Host* host) { host_ = host; }

    void pause();
    void step();
    void restart();
    void clear();
    void setSlowSpeed();
    void setNormalSpeed();
    void exitProgram();

    // Takes over the run state; the link clock's flag comes over with the network's state.
    [[nodiscard]] const State& state() const { return *this; }
    void setState(const State& s) { static_cast<State&>(*this) = s; }

    [[nodiscard]] bool paused() const { return paused_; }

private:
    // The one place the run state changes, and with it the link clock.
    void setPaused(bool on);

    Network& net_;
    Panels& panels_;
    LinkFaults& links_;
    Host* host_ = nullptr;
};

}  // namespace kelvara
