#pragma once
// A scenario for the trace tool: timed user actions and run-control lines, read from a small
// line-based text format. The whole text is checked before anything runs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::trace {

using Ms = std::int64_t;

// One tick of the link clock in simulated time; scenario times in ticks are counted in these.
inline constexpr Ms kTickMs = 25;
// Any one time, and the whole simulated span of a scenario, stays below this (100000 s), so the
// run stays short and no sum of times can overflow.
inline constexpr Ms kMaxScenarioMs = 100'000'000;
// What "run until quiet" waits at most when it names no limit.
inline constexpr Ms kDefaultQuietLimitMs = 60'000;

enum class Verb : std::uint8_t {
    Fire,
    Fault,
    Reset,
    Break,
    Restore,
    Pause,
    Step,
    Restart,
    Clear,
    Slow,
    Normal,
    PingsOn,
    PingsOff,
    AllFault,
    AllFire,
    AllFireFault,
    FillFault,
    FillFire,
    FillPanel,
    FillAll,
    Demo,
    DemoReplay,
    DemoPrevious,
    DemoNext,
    DemoEnd,
    Exit,
    // Run-control of the trace itself.
    Run,
    RunUntilQuiet,
};

struct Step {
    Verb verb = Verb::Clear;
    int arg = 0;      // panel 0..5 or link 0..5 where the verb takes one
    int segment = 0;  // scenarios are cut into segments by "run until quiet"
    Ms offset = 0;    // time in the segment: from 0, or from the end of the quiet wait before it
    Ms limit = 0;     // RunUntilQuiet: longest wait
    int line = 0;     // 1-based position of the command, for messages
    int column = 0;
};

struct ParseError {
    int line = 0;
    int column = 0;
    std::string message;
};

struct Scenario {
    std::vector<Step> steps;
    std::vector<ParseError> errors;  // every bad line, in order; the scenario runs only if empty
    [[nodiscard]] bool ok() const { return errors.empty(); }
};

Scenario parseScenario(std::string_view text);

// A time as scenarios write it: "2s", or "250ms" when not whole seconds.
std::string formatMs(Ms ms);

// The canonical words of an action, as the trace prints them ("fire 1", "break 3-6").
std::string actionWords(const Step& step);

// The ring's links by the panels (1..6) at their ends A and B.
struct LinkEnds {
    int a;
    int b;
};
inline constexpr LinkEnds kLinkPanels[6] = {{1, 2}, {2, 3}, {3, 6}, {5, 6}, {4, 5}, {1, 4}};
// The names users give the links, around the ring.
inline constexpr const char* kLinkNames[6] = {"1-2", "2-3", "3-6", "6-5", "5-4", "4-1"};

}  // namespace kelvara::trace
