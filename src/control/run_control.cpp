#include "control/run_control.hpp"

namespace kelvara {

void RunControl::setPaused(bool on) {
    paused_ = on;
    net_.setLinksTimerEnabled(!on);
}

void RunControl::pause() { setPaused(true); }

void RunControl::restart() { setPaused(false); }

void RunControl::step() {
    // Step is only ever pressed while paused; a tick while running would be one too many.
    if (!paused_) return;
    net_.linkTick();
}

void RunControl::clear() {
    for (i16 i = 0; i < kLinks; ++i) {
        if (links_.broken(i)) links_.restoreLink(i);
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

void RunControl::setSlowSpeed() { net_.setTokenSpeed(Network::kSlowSpeed); }

void RunControl::setNormalSpeed() { net_.setTokenSpeed(Network::kNormalSpeed); }

void RunControl::exitProgram() {
    if (host_ != nullptr) host_->endProgram();
}

}  // namespace kelvara
