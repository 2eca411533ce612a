#pragma once
// What the window says in words, for screen readers and for anyone who cannot tell its colours
// apart: every control's accessible name (with its state, "Panel 2: fire from Panel 1, lit"),
// and the legend of the colours and the queue boxes. One source for every front end.

#include "view/description.hpp"
#include "view/state.hpp"

#include <span>
#include <string>
#include <string_view>

namespace kelvara::view {

// The name of control i of controls() as it stands in `now`; unique among the window's controls.
std::string accessibleName(int control, const ControlState& now);

// True when a change from `was` to `now` can change the control's accessible name (a token that
// only moves keeps its name).
constexpr bool nameMayChange(const ControlState& was, const ControlState& now) {
    return was.text != now.text || was.back != now.back || was.lit != now.lit || was.carried != now.carried ||
           was.lesson != now.lesson;
}

// The control's tooltip in this state: the description's, but End says it ends the lesson while one
// plays, and Next that it gives up while a lesson's task waits.
std::string_view tooltipOf(int control, const ControlState& now);

// The window's client area, the group round the six panels.
std::string_view clientName();

// One line of the legend: a colour, or kNone for a line of text only.
struct LegendLine {
    Colour colour = palette::kNone;
    Colour text = palette::kNone;  // the colour its sample's text is drawn in (a token's number)
    std::string_view words;
};
// The legend's heading and its lines: first each message colour with the kinds it stands for,
// then the lamps, then what the eight queue boxes of a panel are.
std::string_view legendTitle();
std::span<const LegendLine> legend();

}  // namespace kelvara::view
