#include "control/run_control.hpp"

namespace kelvara {

void RunControl::cmdPause_Click() {
    net_.setLinksTimerEnabled(false);
    net_.setStepEnabled(true);
}

void RunControl::cmdRestart_Click() {
    net_.setLinksTimerEnabled(true);
    net_.setStepEnabled(false);
}

void RunControl::cmdStep_Click() {
    // Step is only ever pressed while it is enabled; a tick while running would be one too many.
    if (!net_.stepEnabled()) return;
    net_.tmrLinks_Timer();
}

void RunControl::cmdClear_Click() {
    for (i16 i = 0; i < kLinks; ++i) {
        if (links_.restoreButtonVisible(i)) links_.cmdRestoreLink_Click(i);
    }
    for (int j = 0; j < kPorts; ++j) {
        net_.resetQueue(j, Family::HiNet);
        net_.resetQueue(j, Family::LowNet);
        net_.resetQueue(j, Family::HiPanel);
        net_.resetQueue(j, Family::LowPanel);
    }
    for (int k = 0; k < kLinks; ++k) net_.emptyToken(k);
    panels_.clearDisplays();
}

void RunControl::mnuSlow_Click() { net_.setTokenSpeed(Network::kSlowSpeed); }

void RunControl::mnuNormal_Click() { net_.setTokenSpeed(Network::kNormalSpeed); }

void RunControl::mnuExit_Click() {
    if (host_ != nullptr) host_->endProgram();
}

}  // namespace kelvara
