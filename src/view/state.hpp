#pragma once
// What every control of the window shows now, read from the core through its const accessors.
// Front ends render from this; it never changes the core.

#include "history/history.hpp"
#include "sim/simulation.hpp"
#include "view/description.hpp"

#include <span>
#include <string>
#include <vector>

namespace kelvara::view {

struct ControlState {
    std::string text;  // caption or text
    Colour back = palette::kNone;
    RectTw rect;  // where it stands (only the tokens move)
    bool visible = true;
    bool enabled = true;
    bool lit = false;  // an indicator's lamp
    i16 carried = 0;   // the kind (Cond) of the message a token carries; 0 for an empty token
    // End acts on a lesson, or Next gives up a lesson's task: their names and tooltips say so.
    bool lesson = false;
    friend bool operator==(const ControlState&, const ControlState&) = default;
};

struct MenuState {
    bool enabled = true;
    bool checked = false;
    friend bool operator==(const MenuState&, const MenuState&) = default;
};

// One reading of the whole window, in the order of controls() and menu(). Reading again reuses
// the storage, so a front end that keeps one allocates nothing per frame.
class ViewState {
public:
    ViewState();
    void read(const Simulation& sim);
    // The moment the run's history shows, with the banner that says when it is a past one.
    void read(const History& history);

    [[nodiscard]] const ControlState& control(int i) const { return controls_[static_cast<std::size_t>(i)]; }
    [[nodiscard]] const MenuState& menuEntry(int i) const { return menu_[static_cast<std::size_t>(i)]; }
    [[nodiscard]] std::span<const ControlState> controls() const { return controls_; }
    [[nodiscard]] std::span<const MenuState> menu() const { return menu_; }

private:
    std::vector<ControlState> controls_;
    std::vector<MenuState> menu_;
};

// The whole state as text, one line per control and menu entry, for golden comparisons.
std::string dump(const ViewState& state);

}  // namespace kelvara::view
