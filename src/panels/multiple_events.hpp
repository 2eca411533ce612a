#pragma once
// The "Multiple Events" menu: fixed sequences of FIRE and FAULT presses, each accepted or
// ignored by the button's own rule.

#include "engine/types.hpp"
#include "panels/panels.hpp"

namespace kelvara {

class MultipleEvents {
public:
    explicit MultipleEvents(Panels& panels) : panels_(panels) {}

    void allPanelsFault();
    void allPanelsFire();
    void allPanelsFireFault();
    void fillFaultBuffers();
    void fillFireBuffers();
    void fillPanel(i16 Index);
    void fillAllBuffers();

private:
    Panels& panels_;
};

}  // namespace kelvara
