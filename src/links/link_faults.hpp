#pragma once
// Breaking and restoring links.

#include "engine/network.hpp"
#include "engine/types.hpp"
#include "panels/panels.hpp"

#include <array>

namespace kelvara {

struct LinkFaultsState {
    std::array<bool, kLinks> broken_{};
    friend bool operator==(const LinkFaultsState&, const LinkFaultsState&) = default;
};

class LinkFaults : private LinkFaultsState {
public:
    using State = LinkFaultsState;

    LinkFaults(Network& net, Panels& panels) : net_(net), panels_(panels) {}

    void breakLink(i16 Index);
    void restoreLink(i16 Index);

    [[nodiscard]] const State& state() const { return *this; }
    void setState(const State& s) { static_cast<State&>(*this) = s; }

    [[nodiscard]] bool broken(int link) const { return broken_[link]; }

private:
    // One end of a breaking link: the panel announces the break away from it, then the
    // port on the broken link is emptied and closed.
    void breakEnd(int awayPort, int closedPort);

    Network& net_;
    Panels& panels_;
};

}  // namespace kelvara
