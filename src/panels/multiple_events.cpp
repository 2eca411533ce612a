#include "panels/multiple_events.hpp"

namespace kelvara {

void MultipleEvents::allPanelsFault() {
    for (i16 i = 0; i < kPanels; ++i) panels_.pressFault(i);
}

void MultipleEvents::allPanelsFire() {
    for (i16 i = 0; i < kPanels; ++i) panels_.pressFire(i);
}

void MultipleEvents::allPanelsFireFault() {
    for (i16 i = 0; i < kPanels; ++i) {
        panels_.pressFault(i);
        panels_.pressFire(i);
    }
}

// The all-panel fills repeat 9 times, leaving one free place in each queue that was empty.
void MultipleEvents::fillFaultBuffers() {
    for (int k = 0; k < 9; ++k) allPanelsFault();
}

void MultipleEvents::fillFireBuffers() {
    for (int k = 0; k < 9; ++k) allPanelsFire();
}

// One panel's fill repeats 10 times, filling its queues from empty to the limit.
void MultipleEvents::fillPanel(i16 Index) {
    for (int k = 0; k < 10; ++k) {
        panels_.pressFault(Index);
        panels_.pressFire(Index);
    }
}

void MultipleEvents::fillAllBuffers() {
    for (int k = 0; k < 9; ++k) allPanelsFireFault();
}

}  // namespace kelvara
