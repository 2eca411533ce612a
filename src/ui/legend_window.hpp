#pragma once
// The legend as a window of its own: each colour with the kinds it stands for, the lamps and the
// eight queue boxes of a panel, from the description's legend.

#include <QWidget>

namespace kelvara::ui {

// A tool window belonging to `owner`; it closes with it.
QWidget* makeLegendWindow(QWidget* owner);

}  // namespace kelvara::ui
