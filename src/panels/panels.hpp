#pragma once
// The six panels' displays (indicators, counters, "Fault" labels) and their FIRE, FAULT and
// RESET buttons.

#include "engine/network.hpp"
#include "engine/panel_actions.hpp"
#include "engine/types.hpp"

#include <array>

namespace kelvara {

// The panels' displays, as a plain value.
struct PanelsState {
    std::array<bool, 36> fire_{};
    std::array<bool, 36> fault_{};
    // The counters have no limit of their own; a wide type keeps them from ever wrapping.
    std::array<long long, kPanels> fireCount_{};
    std::array<long long, kPanels> faultCount_{};
    std::array<bool, kPanels> networkFault_{};
    friend bool operator==(const PanelsState&, const PanelsState&) = default;
};

class Panels final : public PanelActions, private PanelsState {
public:
    using State = PanelsState;

    explicit Panels(Network& net) : net_(net) {}

    void showFire(i16 panel, i16 source) override;
    void showFault(i16 panel, i16 source) override;
    void resetPanel(i16 panel) override;
    void showFaultLabel(i16 panel) override { networkFault_[panel] = true; }

    void pressFire(i16 Index);
    void pressFault(i16 Index);
    void pressReset(i16 Index);

    // Indicator 6r + s: what panel r knows of panel s.
    [[nodiscard]] bool fireLit(int indicator) const { return fire_[indicator]; }
    [[nodiscard]] bool faultLit(int indicator) const { return fault_[indicator]; }
    [[nodiscard]] long long fireCount(int panel) const { return fireCount_[panel]; }
    [[nodiscard]] long long faultCount(int panel) const { return faultCount_[panel]; }
    [[nodiscard]] bool networkFault(int panel) const { return networkFault_[panel]; }

    // The whole display back to its start state (the Clear command).
    void clearDisplays();
    [[nodiscard]] const State& state() const { return *this; }
    // Takes over indicators, counters and labels; this one stays wired to its network.
    void setState(const State& s) { static_cast<State&>(*this) = s; }

private:
    // One press: shows itself on the panel and sends its message, or does nothing at all when a
    // queue the message would start in is full.
    template <typename Display>
    void press(i16 i, i16 kind, Display display);

    Network& net_;
};

}  // namespace kelvara
