/*
 * Keeps the panels' displays and turns button presses into messages. A button handler hands
 * press() its queue family, display change and store call; arriving messages reach the same
 * display methods through PanelActions, without passing press().
 */
#include "panels/panels.hpp"

#include "engine/message.hpp"

namespace kelvara {

void Panels::New_Fire(i16 Index, i16 panel) {
    fire_[6 * Index + panel] = true;
    // Counts even when the indicator is already lit, so the counter can exceed the number of lit
    // indicators.
    ++fireCount_[Index];
}

void Panels::New_Fault(i16 Index, i16 panel) {
    fault_[6 * Index + panel] = true;
    ++faultCount_[Index];
}

void Panels::Reset_Panel(i16 Index) {
    // Clears row Index only; what other panels show of this panel is left alone.
    for (int j = 0; j < kPanels; ++j) {
        fire_[6 * Index + j] = false;
        fault_[6 * Index + j] = false;
    }
    fireCount_[Index] = 0;
    faultCount_[Index] = 0;
    faultLabel_[Index] = false;
}

template <typename Display, typename Store>
void Panels::press(i16 i, Family tested, i16 cond, Display display, Store store) {
    const auto a = static_cast<i16>(2 * i);
    const auto b = static_cast<i16>(2 * i + 1);
    // Both ports are checked before anything changes, so a press is taken whole or not at all.
    // Panel 2 checks ports 4 and 5, and only the first full one is reported.
    for (const i16 port : {a, b}) {
        if (net_.queueSize(port, tested) < kQueueCapacity) continue;
        net_.reportRefused(port, tested, Message{i, net_.panelSequence(i), kEveryPanel, cond}, Refusal::QueueFull);
        return;
    }
    display();
    // Both copies are one message: the second store takes the first one's identity.
    const MessageId id = store(a, net_.panelSequence(i), kNewMessage);
    store(b, net_.panelSequence(i), id);
    // Advanced after both stores, so that the two copies carry the same sequence number; a refused
    // press uses none up.
    net_.advanceSequence(i);
}

void Panels::cmdFire_Click(i16 Index) {
    press(
        Index, Family::HiPanel, cond::kFire, [&] { New_Fire(Index, Index); },
        [&](i16 port, i16 seq, MessageId id) {
            return net_.Store_Hi_Message(port, seq, Index, kEveryPanel, cond::kFire, id);
        });
}

void Panels::cmdFault_Click(i16 Index) {
    press(
        Index, Family::LowPanel, cond::kFault, [&] { New_Fault(Index, Index); },
        [&](i16 port, i16 seq, MessageId id) {
            return net_.Store_Low_Message(port, seq, Index, kEveryPanel, cond::kFault, id);
        });
}

void Panels::cmdReset_Click(i16 Index) {
    press(
        Index, Family::HiPanel, cond::kReset, [&] { Reset_Panel(Index); },
        [&](i16 port, i16 seq, MessageId id) {
            return net_.Store_Hi_Message(port, seq, Index, kEveryPanel, cond::kReset, id);
        });
}

void Panels::clearDisplays() {
    fireCount_.fill(0);
    faultCount_.fill(0);
    faultLabel_.fill(false);
    fire_.fill(false);
    fault_.fill(false);
}

}  // namespace kelvara
