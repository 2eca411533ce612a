#include "panels/multiple_events.hpp"

namespace kelvara {

void MultipleEvents::mnuAllFault_Click() {
    for (i16 i = 0; i < kPanels; ++i) panels_.cmdFault_Click(i);
}

void MultipleEvents::mnuAllFire_Click() {
    for (i16 i = 0; i < kPanels; ++i) panels_.cmdFire_Click(i);
}

void MultipleEvents::mnuAllFireFault_Click() {
    for (i16 i = 0; i < kPanels; ++i) {
        panels_.cmdFault_Click(i);
        panels_.cmdFire_Click(i);
    }
}

// The all-panel fills repeat 9 times, leaving one free place in each queue that was empty.
void MultipleEvents::mnuFillFault_Click() {
    for (int k = 0; k < 9; ++k) mnuAllFault_Click();
}

void MultipleEvents::mnuFillFire_Click() {
    for (int k = 0; k < 9; ++k) mnuAllFire_Click();
}

// One panel's fill repeats 10 times, filling its queues from empty to the limit.
void MultipleEvents::mnuFill_Click(i16 Index) {
    for (int k = 0; k < 10; ++k) {
        panels_.cmdFault_Click(Index);
        panels_.cmdFire_Click(Index);
    }
}

void MultipleEvents::mnuFillAll_Click() {
    for (int k = 0; k < 9; ++k) mnuAllFireFault_Click();
}

}  // namespace kelvara
