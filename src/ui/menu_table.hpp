/*
 * Ties the menu entries to the click handlers of the simulation's parts. The order of the rows
 * carries the structure: a row belongs to the nearest one above it with a lower level, so moving a
 * row can put it in another submenu. Handlers are plain function pointers that receive the
 * Simulation as an argument, so the table itself holds no state.
 */
#pragma once
// The menu bar as a table: the tree by level, captions, shortcuts and the handler of each entry.

#include "sim/simulation.hpp"

#include <array>
#include <string_view>

namespace kelvara::ui {

using MenuHandler = void (*)(Simulation&);

// One entry; an entry followed by one of a deeper level opens a submenu and has no handler.
struct MenuEntry {
    // 1 stands on the bar itself; each level below is one deeper, down to 3 here.
    int level;
    std::string_view name;
    // Tells apart the rows that share a name; it is one less than the panel number in the caption.
    int index;  // -1 outside the mnuFill array
    std::string_view caption;
    std::string_view shortcut;
    bool checkable;
    // Null for a submenu title, so test it before calling.
    MenuHandler handler;
};

// Fixes the panel at compile time, since a lambda that captured it could not become a MenuHandler:
// fillPanel<3> passes 3 and serves "Fill Panel 4 Buffers".
template <int Panel>
void fillPanel(Simulation& s) {
    s.multi.mnuFill_Click(static_cast<i16>(Panel));
}

// Keep the count equal to the rows: too small does not compile, too large leaves blank entries of
// level 0 at the end.
inline constexpr std::array<MenuEntry, 24> kMenu{{
    {1, "mnuSpeedTitle", -1, "Speed", "", false, nullptr},
    {2, "mnuSlow", -1, "Slow", "", true, [](Simulation& s) { s.run.mnuSlow_Click(); }},
    {2, "mnuNormal", -1, "Normal", "", true, [](Simulation& s) { s.run.mnuNormal_Click(); }},
    {1, "mnuMultiple", -1, "Multiple Events", "", false, nullptr},
    {2, "mnuFaults", -1, "Faults", "", false, nullptr},
    {3, "mnuAllFault", -1, "All Panels Fault", "", false, [](Simulation& s) { s.multi.mnuAllFault_Click(); }},
    {3, "mnuFillFault", -1, "Fill Fault Buffers", "", false, [](Simulation& s) { s.multi.mnuFillFault_Click(); }},
    {2, "mnuFires", -1, "Fires", "", false, nullptr},
    {3, "mnuAllFire", -1, "All Panels Fire", "", false, [](Simulation& s) { s.multi.mnuAllFire_Click(); }},
    {3, "mnuFillFire", -1, "Fill Fire Buffers", "", false, [](Simulation& s) { s.multi.mnuFillFire_Click(); }},
    {2, "mnuCombinations", -1, "Combinations", "", false, nullptr},
    {3, "mnuAllFireFault", -1, "All Panels Fire and Fault", "Ctrl+A", false,
     [](Simulation& s) { s.multi.mnuAllFireFault_Click(); }},
    {3, "mnuFill", 0, "Fill Panel 1 Buffers", "F1", false, fillPanel<0>},
    {3, "mnuFill", 1, "Fill Panel 2 Buffers", "F2", false, fillPanel<1>},
    {3, "mnuFill", 2, "Fill Panel 3 Buffers", "F3", false, fillPanel<2>},
    {3, "mnuFill", 3, "Fill Panel 4 Buffers", "F4", false, fillPanel<3>},
    {3, "mnuFill", 4, "Fill Panel 5 Buffers", "F5", false, fillPanel<4>},
    {3, "mnuFill", 5, "Fill Panel 6 Buffers", "F6", false, fillPanel<5>},
    {3, "mnuFillAll", -1, "Fill All Event Buffers", "Ctrl+F", false, [](Simulation& s) { s.multi.mnuFillAll_Click(); }},
    {1, "mnuExtra", -1, "Extras", "", false, nullptr},
    {2, "mnuPing", -1, "Network \"Pings\"", "", true, [](Simulation& s) { s.net.mnuPing_Click(); }},
    {2, "mnuTimer", -1, "Event Timer", "", false, [](Simulation& s) { s.eventTimer.mnuTimer_Click(); }},
    {1, "mnuDemo", -1, "Demonstration", "", false, [](Simulation& s) { s.demo.mnuDemo_Click(); }},
    {1, "mnuExit", -1, "&Exit", "", false, [](Simulation& s) { s.run.mnuExit_Click(); }},
}};

}  // namespace kelvara::ui
