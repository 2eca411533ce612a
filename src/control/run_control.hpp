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

    [[nodiscard]] bool paused() const { return net_.stepEnabled(); }
    [[nodiscard]] bool pauseEnabled() const { return pauseEnabled_; }
    [[nodiscard]] bool stepEnabled() const { return net_.stepEnabled(); }
    [[nodiscard]] bool restartEnabled() const { return restartEnabled_; }
    [[nodiscard]] bool speedEntriesEnabled() const { return speedEnabled_; }
    [[nodiscard]] bool slowChecked() const { return slowChecked_; }
    [[nodiscard]] bool normalChecked() const { return !slowChecked_; }

private:
    Network& net_;
    Panels& panels_;
    LinkFaults& links_;
    Host* host_ = nullptr;
    bool pauseEnabled_ = true;
    bool restartEnabled_ = false;
    bool speedEnabled_ = true;
    bool slowChecked_ = true;
};

}  // namespace kelvara
