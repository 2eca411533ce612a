#pragma once
// Properties every result of the scenario parser must have, whatever the input: shared by the
// fuzzer and the regression run over its corpus.

#include "trace/scenario.hpp"

#include <string>
#include <string_view>

namespace kelvara::trace {

// "" when the parse of text is sound, with every error kept and with the errors cut short as the
// program reads it; otherwise what is wrong with it.
std::string checkParse(std::string_view text);

}  // namespace kelvara::trace
