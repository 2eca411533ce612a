#pragma once
// What an arriving message can make a panel do. The panels implement it, so the engine never
// depends on panel code.

#include "engine/types.hpp"

namespace kelvara {

class PanelActions {
public:
    PanelActions() = default;
    PanelActions(const PanelActions&) = delete;
    PanelActions& operator=(const PanelActions&) = delete;
    virtual ~PanelActions() = default;

    // Panel learns of a fire (a fault) at panel source, itself included.
    virtual void showFire(i16 panel, i16 source) = 0;
    virtual void showFault(i16 panel, i16 source) = 0;
    virtual void resetPanel(i16 panel) = 0;
    // A network-break message arrived: show the panel's "Fault" label.
    virtual void showFaultLabel(i16 panel) = 0;
};

}  // namespace kelvara
