#pragma once
// The window description as JSON, for scripts, tests and the page: every control with its place
// in twips and in pixels (relative to its container and on the client area), the menu bar and the
// command table with its words and shortcuts.

#include <string>
#include <string_view>

namespace kelvara::view {

std::string descriptionJson();

// s as a JSON string literal, quotes included; the trace tool appends it to a line it reuses.
void appendJsonString(std::string& out, std::string_view s);
std::string jsonString(std::string_view s);

}  // namespace kelvara::view
