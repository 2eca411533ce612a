#pragma once
// Pause, Step, Restart, Clear, the speed entries and Exit. The run state is the enabled state
// of the Step button and of the link clock; there is no separate variable.

#include "engine/host.hpp"
#include "engine/network.hpp"
#include "links/link_faults.hpp"
#include "panels/panels.hpp"

namespace kelvara {

class RunControl {
public:
    RunControl(Network& net, Panels& panels, LinkFaults& links) : net_(net), panels_(panels), links_(links) {}
    void attach(Host* host) { host_ = host; }

    void cmdPause_Click();
    void cmdStep_Click();
    void cmdRestart_Click();
    void cmdClear_Click();
    void mnuSlow_Click();
    void mnuNormal_Click();
    void mnuExit_Click();

    // Pause, Restart and the speed entries change together with Step, so their enabled states
    // follow from it; the check marks follow from the speed.
    [[nodiscard]] bool paused() const { return net_.stepEnabled(); }
    [[nodiscard]] bool pauseEnabled() const { return !paused(); }
    [[nodiscard]] bool stepEnabled() const { return paused(); }
    [[nodiscard]] bool restartEnabled() const { return paused(); }
    [[nodiscard]] bool speedEntriesEnabled() const { return !paused(); }
    [[nodiscard]] bool slowChecked() const { return net_.tokenSpeed() == Network::kSlowSpeed; }
    [[nodiscard]] bool normalChecked() const { return net_.tokenSpeed() == Network::kNormalSpeed; }

private:
    Network& net_;
    Panels& panels_;
    LinkFaults& links_;
    Host* host_ = nullptr;
};

}  // namespace kelvara
