#pragma once
// The kelvara-trace program, apart from its main(): reads the options and the scenario, runs it
// and prints the trace on standard output, with its messages on standard error.

namespace kelvara::trace {

// Exit statuses.
inline constexpr int kDone = 0;
inline constexpr int kOutputFailed = 1;  // the trace, the chart or a temporary file could not be written
inline constexpr int kBadInput = 2;      // usage, an unreadable or too large scenario, or errors in it
inline constexpr int kLimitReached = 3;  // a "run until quiet" reached its limit; the trace says so last
inline constexpr int kExpectFailed = 4;  // the run went to its end, and an expect line did not hold

int runProgram(int argc, const char* const* argv);

}  // namespace kelvara::trace
