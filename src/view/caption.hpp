#pragma once
// Whether a lesson's caption fits the demonstration panel's text box, and the warnings for those
// that do not. The front ends shrink a long caption's font down to a floor and then scroll it;
// a caption that must scroll is worth telling the lesson's author about when the lesson is read.

#include "sim/scenario.hpp"

#include <string>
#include <string_view>

namespace kelvara::view {

// The smallest the box's font is drawn at to fit a long caption, as a share of its own size.
inline constexpr double kCaptionFloor = 0.7;

// The lines text takes in the box at its font scaled by scale (1: the design's), wrapped at
// blanks as the box wraps it; a line break in text starts a line. Measured with the metrics of
// the box's face (Liberation Sans, metric-compatible with Arial), so it is the same everywhere.
int captionLines(std::string_view text, double scale);
// The lines the box shows at once at that scale.
int captionRoom(double scale);
// Whether the box shows all of text at once at the smallest font.
bool captionFits(std::string_view text);

// One line for each caption of the lesson in text that the box cannot show at once, in line
// order: "NAME:LINE: warning: the caption is longer than the box shows at once; it scrolls".
// Empty for a lesson whose captions all fit, or one that does not read.
std::string longCaptionWarnings(std::string_view text, std::string_view name);
// The same for a scenario already read (the trace tool's, which may have lines a lesson may not).
std::string longCaptionWarnings(const Scenario& lesson, std::string_view name);

}  // namespace kelvara::view
