#pragma once
// Breaking and restoring links, and what the window shows of a link's state.

#include "engine/network.hpp"
#include "engine/types.hpp"
#include "panels/panels.hpp"

#include <array>

namespace kelvara {

class LinkFaults {
public:
    LinkFaults(Network& net, Panels& panels) : net_(net), panels_(panels) {}

    void cmdBreakLink_Click(i16 Index);
    void cmdRestoreLink_Click(i16 Index);

    // A broken link shows only its Restore button; its bar, token and Break button are hidden.
    void copyStateFrom(const LinkFaults& other) { broken_ = other.broken_; }

    [[nodiscard]] bool broken(int link) const { return broken_[link]; }
    [[nodiscard]] bool barVisible(int link) const { return !broken_[link]; }
    [[nodiscard]] bool tokenVisible(int link) const { return !broken_[link]; }
    [[nodiscard]] bool breakButtonVisible(int link) const { return !broken_[link]; }
    [[nodiscard]] bool restoreButtonVisible(int link) const { return broken_[link]; }

private:
    // One end of a breaking link: the panel announces the break away from it, then the
    // port on the broken link is emptied and closed.
    void breakEnd(int awayPort, int closedPort);

    Network& net_;
    Panels& panels_;
    std::array<bool, kLinks> broken_{};
};

}  // namespace kelvara
