#pragma once
// A scenario: timed user actions and run-control lines, read from a small line-based text format;
// with a title, captions and cues it is a lesson. The whole text is checked before anything runs.

#include "engine/host.hpp"
#include "engine/network.hpp"
#include "sim/condition.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

// One tick of the link clock in simulated time; scenario times in ticks are counted in these.
inline constexpr Ms kTickMs = Network::kLinkClockMs;
// Any one time, and the whole simulated span of a scenario, stays below this (100000 s), so the
// run stays short and no sum of times can overflow.
inline constexpr Ms kMaxScenarioMs = 100'000'000;
// What "run until quiet" waits at most when it names no limit.
inline constexpr Ms kDefaultQuietLimitMs = 60'000;
// The longest scenario text that is read (2 MiB): a larger input is refused as a whole. A line
// every 2 s for the whole 100000 s takes about 1.4 MB.
inline constexpr std::size_t kMaxScenarioBytes = std::size_t{2} << 20;
// Appends to text at most one byte more than a scenario may have: enough to tell that it is too
// large, without taking the rest of a large or endless input into memory. 0, or the errno of a
// read that failed.
int readScenarioBytes(std::FILE* f, std::string& text);
// How many of a bad scenario's errors are kept to be shown; the others are only counted.
inline constexpr std::size_t kMaxErrors = 20;

// A line of a scenario: one of the user's commands, one of the run controls, or a lesson's line.
enum class Verb : std::uint8_t {
    Command,        // a row of the command table
    Run,            // run for a while
    RunUntilQuiet,  // run until no message is queued or carried, or the limit
    Title,          // the lesson's title (text)
    Say,            // a line of a caption (text); lines in a row form one caption, an empty one a new paragraph
    Cue,            // "wait for next": the lesson reads no further until Next
    Expect,         // "expect CONDITION [within TIME]": must hold then, or within the time
    // An exercise's lines. They take no time, and the lines after a task or a question count their
    // times from the moment it is done.
    Task,         // "task TEXT": what the learner is asked to bring about (a caption)
    Until,        // "until CONDITION [within TIME]": the task is done when it holds
    Hint,         // "hint [after TIME] TEXT": shown when the learner has been at the task that long
    AnswerStart,  // "answer": the commands that show the task done, up to "end answer"
    AnswerEnd,
    Ask,      // "ask TEXT [pick panel|pick link]": a question
    Choice,   // "choice TEXT": one of its answers, numbered from 1 in order
    Correct,  // "correct N", "correct panel N", "correct link A-B"
    Explain,  // "explain TEXT": shown with the learner's answer
    Tries,    // "tries N" or "tries any": how often the learner may answer (once by default)
};

// How an ask line is answered (Step::command of an Ask or Correct line).
enum class Pick : std::uint8_t { Choice, Panel, Link };

// The lesson's lines do nothing to the network.
constexpr bool isLessonLine(Verb v) {
    return v == Verb::Title || v == Verb::Say || v == Verb::Cue || v == Verb::Task || v == Verb::Hint ||
           v == Verb::Ask || v == Verb::Choice || v == Verb::Correct || v == Verb::Explain || v == Verb::Tries;
}
// The lines that belong to a task or a question, after its first.
constexpr bool isExerciseLine(Verb v) {
    return v == Verb::Until || v == Verb::Hint || v == Verb::AnswerStart || v == Verb::AnswerEnd || v == Verb::Ask ||
           v == Verb::Choice || v == Verb::Correct || v == Verb::Explain || v == Verb::Tries;
}
// What the trace tool gives a task to be done in when its until line names no time.
inline constexpr Ms kDefaultTaskLimitMs = 60'000;
// What a hint waits for when it names no time.
inline constexpr Ms kDefaultHintMs = 30'000;
inline constexpr int kMaxChoices = 9;

struct Step {
    Verb verb = Verb::Command;
    int command = -1;     // Command: its place in commands(); Ask, Correct: the Pick; Correct: with pick
    int pick = -1;        // Correct: the right choice (0-based), panel (0..5) or link (0..5)
    bool answer = false;  // a line of an answer block, played only when the learner gives up
    int segment = 0;      // scenarios are cut into segments by "run until quiet" and by cues
    Ms offset = 0;        // time in the segment: from 0, or from the end of the wait before it
    Ms limit = 0;         // RunUntilQuiet: longest wait; Expect, Until: how long it may take to hold (0: at
                          // once); Hint: the wait before it shows; Tries: how many (0: any number)
    int line = 0;         // 1-based position of the command, for messages
    int column = 0;
    std::string text;     // Title, Say: the words as written
    Condition condition;  // Expect, Until
};

struct ParseError {
    int line = 0;
    int column = 0;
    std::string message;
};

struct Scenario {
    std::vector<Step> steps;
    std::vector<ParseError> errors;  // the first bad lines, in order; the scenario runs only if empty
    std::size_t moreErrors = 0;      // bad lines after those, counted only
    [[nodiscard]] bool ok() const { return errors.empty() && moreErrors == 0; }
};

// Why a reader does not take this command of the table here, or "" when it does.
struct Command;
using CommandRule = std::string_view (*)(const Command& c);

// Reads every line of text (after a UTF-8 byte-order mark, if it starts with one); of the bad
// ones, the first maxErrors are kept with their messages and the rest only counted. A command that
// refuse gives a reason for is a bad line, and the message about an unknown action lists only the
// commands it takes.
Scenario parseScenario(std::string_view text, std::size_t maxErrors = kMaxErrors, CommandRule refuse = nullptr);

// A word as a message about a bad line shows it: short, printable, in quotes.
std::string quotedWord(std::string_view w);

// A time as scenarios write it: "2s", or "250ms" when not whole seconds.
std::string formatMs(Ms ms);

// The words of an action, as the trace prints them: the command table's ("fire 1", "break 3-6");
// a lesson's line by its keyword ("say", "wait for next").
std::string actionWords(const Step& step);

}  // namespace kelvara
