#include "trace/scenario_check.hpp"

#include "sim/commands.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kelvara::trace {
namespace {

// Only white space may come before the '#': "  # x" passes, "a # x" does not. Accepting '\r' lets
// the blank lines of CRLF text pass.
bool blankOrComment(std::string_view line) {
    for (char ch : line) {
        if (ch == '#') return true;
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\v' && ch != '\f') return false;
    }
    return true;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// Every line with a command gives exactly one step or one error, in order; an error points into
// its line and says something.
std::string checkOneResultPerLine(std::string_view text, const Scenario& parsed) {
    // The parser reads past a byte-order mark in front of the first line, as editors write one.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::vector<std::string_view> lines = linesOf(text);
    std::size_t s = 0;
    std::size_t e = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        const bool hasStep = s < parsed.steps.size() && parsed.steps[s].line == lineNo;
        const bool hasError = e < parsed.errors.size() && parsed.errors[e].line == lineNo;
        if (blankOrComment(lines[i])) {
            if (hasStep || hasError) return "line " + std::to_string(lineNo) + " is blank but gave a result";
            continue;
        }
        if (hasStep == hasError) return "line " + std::to_string(lineNo) + " gave not exactly one result";
        if (hasError) {
            const auto& err = parsed.errors[e++];
            if (err.column < 1 || err.column > static_cast<int>(lines[i].size()) + 1) {
                return "line " + std::to_string(lineNo) + ": error column out of the line";
            }
            if (err.message.empty()) return "line " + std::to_string(lineNo) + ": error without a message";
        } else {
            ++s;
        }
    }
    if (s != parsed.steps.size() || e != parsed.errors.size()) return "results for lines that do not exist";
    return {};
}

// The steps' segments and times follow the quiet waits and cues within the limits, and the words
// the trace prints for an action read back as the same action.
std::string checkSteps(const Scenario& parsed) {
    Ms last = 0;
    int segment = 0;
    Ms total = 0;
    const Step* before = nullptr;
    for (const Step& st : parsed.steps) {
        const std::string where = "step on line " + std::to_string(st.line);
        // An answer block starts a segment, and so does the line after a task or a question (the
        // line after one refused whole, whose first line gave an error in place of its step, too).
        const bool afterGroup = before != nullptr && (isExerciseLine(before->verb) || before->answer);
        // (The time a task is given is not counted here: the reader counts it only for a task
        // it keeps whole.)
        if (st.segment == segment + 1 && (st.verb == Verb::AnswerStart || afterGroup)) {
            total += last;
            ++segment;
            last = 0;
        }
        before = &st;
        if (st.segment != segment)
            return where + ": segment does not follow the quiet waits, cues, tasks and questions";
        if (st.offset < last) return where + ": time goes backwards";
        if (st.offset > kMaxScenarioMs) return where + ": time past the limit";
        if (st.column < 1) return where + ": no column";
        if (st.verb == Verb::Command && (st.command < 0 || st.command >= static_cast<int>(commands().size()))) {
            return where + ": no such command";
        }
        last = st.offset;
        if (st.verb == Verb::RunUntilQuiet) {
            if (st.limit <= 0 || st.limit > kMaxScenarioMs) return where + ": bad quiet limit";
            total += st.offset + st.limit;
            ++segment;
            last = 0;
        } else if (st.verb == Verb::Cue) {
            total += st.offset;
            ++segment;
            last = 0;
        } else if (st.verb == Verb::Command) {
            const Scenario again = parseScenario(actionWords(st));
            if (!again.ok() || again.steps.size() != 1 || again.steps[0].verb != st.verb ||
                again.steps[0].command != st.command) {
                return where + ": its printed words \"" + actionWords(st) + "\" do not read back";
            }
        }
    }
    if (total + last > kMaxScenarioMs) return "the scenario's span passes the limit";
    return {};
}

// Cut short, the errors are the first ones and the rest are counted; the steps are the same.
std::string checkCutShort(std::string_view text, const Scenario& parsed) {
    const Scenario shown = parseScenario(text);
    const std::size_t kept = std::min(parsed.errors.size(), kMaxErrors);
    if (shown.errors.size() != kept || shown.moreErrors != parsed.errors.size() - kept) {
        return "the errors shown and counted do not add up to every error";
    }
    for (std::size_t i = 0; i < kept; ++i) {
        if (shown.errors[i].line != parsed.errors[i].line || shown.errors[i].message != parsed.errors[i].message) {
            return "error " + std::to_string(i + 1) + " shown is not the one found";
        }
    }
    if (shown.steps.size() != parsed.steps.size() || shown.ok() != parsed.ok()) {
        return "cutting the errors short changed the steps";
    }
    return {};
}

}  // namespace

std::string checkParse(std::string_view text) {
    const Scenario parsed = parseScenario(text, SIZE_MAX);
    if (std::string problem = checkOneResultPerLine(text, parsed); !problem.empty()) return problem;
    if (std::string problem = checkSteps(parsed); !problem.empty()) return problem;
    return checkCutShort(text, parsed);
}

}  // namespace kelvara::trace
