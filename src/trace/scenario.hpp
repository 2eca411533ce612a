#pragma once
// The scenario language as the trace tool reads it: the core's, shared with the window and the page.

#include "sim/scenario.hpp"

namespace kelvara::trace {

using kelvara::actionWords;
using kelvara::formatMs;
using kelvara::kDefaultQuietLimitMs;
using kelvara::kMaxErrors;
using kelvara::kMaxScenarioBytes;
using kelvara::kMaxScenarioMs;
using kelvara::kTickMs;
using kelvara::ParseError;
using kelvara::parseScenario;
using kelvara::Scenario;
using kelvara::Step;
using kelvara::Verb;

}  // namespace kelvara::trace
