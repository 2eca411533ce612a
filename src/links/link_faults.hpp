#pragma once
// Breaking and restoring links, and what the window shows of a link's state.

#include "engine/network.hpp"
#include "engine/types.hpp"
#include "panels/panels.hpp"

#include <array>

namespace kelvara {

class LinkFaults {
public:
    LinkFaults(Network& net, Panels& panels) : net_(net), panels_(panels) {
        barVisible_.fill(true);
        tokenVisible_.fill(true);
        breakVisible_.fill(true);
    }

    void cmdBreakLink_Click(i16 Index);
    void cmdRestoreLink_Click(i16 Index);

    [[nodiscard]] bool barVisible(int link) const { return barVisible_[link]; }
    [[nodiscard]] bool tokenVisible(int link) const { return tokenVisible_[link]; }
    [[nodiscard]] bool breakButtonVisible(int link) const { return breakVisible_[link]; }
    [[nodiscard]] bool restoreButtonVisible(int link) const { return restoreVisible_[link]; }
    // A link is broken exactly while its Restore button is shown.
    [[nodiscard]] bool broken(int link) const { return restoreVisible_[link]; }

private:
    // One end of a breaking link: the panel announces the break away from it, then the
    // port on the broken link is emptied and closed.
    void breakEnd(int awayPort, int closedPort);

    Network& net_;
    Panels& panels_;
    std::array<bool, kLinks> barVisible_{};
    std::array<bool, kLinks> tokenVisible_{};
    std::array<bool, kLinks> breakVisible_{};
    std::array<bool, kLinks> restoreVisible_{};
};

}  // namespace kelvara
