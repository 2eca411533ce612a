#pragma once
// The window description as JSON, for scripts, tests and the page: every control with its place
// in twips and in pixels (relative to its container and on the client area), the menu bar and the
// command table with its words and shortcuts.

#include <string>

namespace kelvara::view {

std::string descriptionJson();

}  // namespace kelvara::view
