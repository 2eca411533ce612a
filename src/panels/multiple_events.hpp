#pragma once
// The "Multiple Events" menu: fixed sequences of FIRE and FAULT presses, each accepted or
// ignored by the button's own rule.

#include "engine/types.hpp"
#include "panels/panels.hpp"

namespace kelvara {

class MultipleEvents {
public:
    explicit MultipleEvents(Panels& panels) : panels_(panels) {}

    void mnuAllFault_Click();
    void mnuAllFire_Click();
    void mnuAllFireFault_Click();
    void mnuFillFault_Click();
    void mnuFillFire_Click();
    void mnuFill_Click(i16 Index);
    void mnuFillAll_Click();

private:
    Panels& panels_;
};

}  // namespace kelvara
