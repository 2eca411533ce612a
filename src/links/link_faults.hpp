#pragma once
// Breaking and restoring links.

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

    void copyStateFrom(const LinkFaults& other) { broken_ = other.broken_; }

    [[nodiscard]] bool broken(int link) const { return broken_[link]; }

private:
    // One end of a breaking link: the panel announces the break away from it, then the
    // port on the broken link is emptied and closed.
    void breakEnd(int awayPort, int closedPort);

    Network& net_;
    Panels& panels_;
    std::array<bool, kLinks> broken_{};
};

}  // namespace kelvara
