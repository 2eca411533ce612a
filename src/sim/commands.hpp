#pragma once
// The user's commands, each once: the control that raises it (its name and index, as the window's
// objectName has it), its words in the scenario language, its shortcut, when the window would take
// it, and what it does. The window, the page, the trace tool and the soak test all read this table.

#include "sim/simulation.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

struct Command {
    // Why the window would not take the command now (its control disabled or hidden), or "".
    using Refusal = std::string_view (*)(const Simulation&, int index);
    using Perform = void (*)(Simulation&, int index);

    std::string_view control;  // "cmdFire"
    int index = -1;            // inside a control array, else -1
    std::string name;          // "cmdFire(0)", or "cmdPause" for a single control
    std::string words;         // "fire 1": lower case, single blanks
    // "F1", "Ctrl+A", "Alt+E" or ""; several keys are separated by "; " ("PgDown; Right"), as Qt
    // writes a list of key sequences.
    std::string shortcut;
    // The shortcut comes from the access key of the control's caption ("&Exit"): the front end's
    // menu bar provides it, so it is not bound a second time.
    bool accessKey = false;
    Refusal refusal = nullptr;
    Perform perform = nullptr;

    [[nodiscard]] std::string_view whyNot(const Simulation& sim) const { return refusal(sim, index); }
    [[nodiscard]] bool available(const Simulation& sim) const { return whyNot(sim).empty(); }
    // Carries the command out as the control's handler does; callers check available() first.
    void operator()(Simulation& sim) const { perform(sim, index); }
};

// Every command, in the window's order: panels, links, run control, event timer, demonstration
// (Replay first: the other three run a step through it), the same four buttons for a lesson, then
// the menu bar from left to right.
std::span<const Command> commands();

// The commands of one control, bound once when a front end builds the control: the rows of the
// table that the control raises, in the table's order. Most controls raise one; the pings toggle
// raises "pings on" or "pings off", and each demonstration button its lesson's command while a
// lesson plays.
struct Binding {
    std::string_view name;             // the control's: "cmdFire(0)", "mnuPing"
    std::vector<const Command*> rows;  // never empty
    // The command the control raises now: the first of its rows the window would take in this
    // state, else the first (which refuses).
    [[nodiscard]] const Command* pick(const Simulation& sim) const;
};

// One binding for each control that raises a command, in the order of their first rows. A front
// end keeps its control's binding (the page: its place here, the binding id) from the time it
// builds the control, so a click finds its command without a name.
std::span<const Binding> bindings();

// The binding of the control named `name`, or nullptr when no command has that control. The name
// is the control's id outside the program (scripts, lesson files, the trace tool, tests): the
// front ends look it up once, while they build their controls.
const Binding* bindingFor(std::string_view name);

// The command the control named `name` ("cmdFire(0)", "mnuPing") raises now, as its binding picks
// it; nullptr when no command has that control.
const Command* commandFor(std::string_view name, const Simulation& sim);

}  // namespace kelvara
