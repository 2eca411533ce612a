/*
 * Each button goes through press(), which asks the network for room before it touches the display
 * or sends. The show and reset methods are also PanelActions overrides, so a display can change
 * without any press.
 */
#include "panels/panels.hpp"

#include "engine/message.hpp"
#include "engine/message_kinds.hpp"

namespace kelvara {

void Panels::showFire(i16 panel, i16 source) {
    // Panel 2 hearing twice of source 3 lights indicator 6 * 2 + 3 = 15 once but adds 2 to its
    // count.
    fire_[6 * panel + source] = true;
    ++fireCount_[panel];
}

void Panels::showFault(i16 panel, i16 source) {
    fault_[6 * panel + source] = true;
    ++faultCount_[panel];
}

void Panels::resetPanel(i16 panel) {
    for (int j = 0; j < kPanels; ++j) {
        fire_[6 * panel + j] = false;
        fault_[6 * panel + j] = false;
    }
    fireCount_[panel] = 0;
    faultCount_[panel] = 0;
    networkFault_[panel] = false;
}

template <typename Display>
void Panels::press(i16 i, i16 kind, Display display) {
    // Port 0 is a port too, so only a negative result lets the press through.
    if (const int full = net_.fullPortFor(i, kind); full >= 0) {
        net_.reportRefused(full, startFamily(*kindOf(kind)), Message{i, net_.panelSequence(i), kEveryPanel, kind},
                           Refusal::QueueFull);
        return;
    }
    display();
    net_.send(i, kind);
}

void Panels::pressFire(i16 Index) {
    press(Index, cond::kFire, [&] { showFire(Index, Index); });
}

void Panels::pressFault(i16 Index) {
    press(Index, cond::kFault, [&] { showFault(Index, Index); });
}

void Panels::pressReset(i16 Index) {
    press(Index, cond::kReset, [&] { resetPanel(Index); });
}

void Panels::clearDisplays() {
    fireCount_.fill(0);
    faultCount_.fill(0);
    networkFault_.fill(false);
    fire_.fill(false);
    fault_.fill(false);
}

}  // namespace kelvara
