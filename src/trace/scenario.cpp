/*
 * Turns the text of a scenario into timed steps and a list of errors, each error with its line and
 * column. parseScenario cuts the text into lines and words, and a Cursor over the words is handed
 * to readTime for an optional time and then to readCommand for the verb and its argument. The
 * readers report a bad word as a LineError, an unset one meaning success, and a line is kept as a
 * step only if the whole of it passed. Times count from the start of the current segment, and a
 * "run until quiet" closes that segment. The words are views into the caller's text, so they are
 * used only while it lives. actionWords goes the other way, from a step back to its words.
 */
#include "trace/scenario.hpp"

#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace kelvara::trace {
namespace {

// The text is a view into the scenario, not a copy. The column counts bytes, so a tab or one byte
// of a longer character moves it by one.
struct Word {
    std::string_view text;
    int column = 0;  // 1-based
};

// A bad word stops the line: its position and what was wanted there.
struct LineError {
    int column;
    std::string message;
};

// Compares keywords without regard to case. The length test comes first, so that b[i] stays in
// range in the loop.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A plain char may be negative for bytes from 0x80 up, which std::tolower does not accept;
        // the cast keeps the value in its range.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A word as it may be shown in a message: short, printable, in quotes.
std::string shown(std::string_view w) {
    std::string out = "\"";
    std::size_t n = 0;
    for (char ch : w) {
        // The limit counts bytes of the word, not characters written: 24 are shown, and a 25th is
        // replaced by the dots. An escaped byte counts as one though it takes four characters.
        if (++n > 24) {
            out += "...";
            break;
        }
        const auto u = static_cast<unsigned char>(ch);
        if (u >= 0x20 && u < 0x7F) {
            out += ch;
        } else {
            // The two halves of the byte index the digits, so 0xE9 comes out as \xe9. The unsigned
            // copy above keeps the index from going negative.
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        }
    }
    return out + "\"";
}

// Splits at blanks and gives up at the first '#', even inside a word: "fire 3#x" yields "fire" and
// "3". A blank line or one with only a comment yields no words. Counting '\r' as a blank lets
// lines that end in "\r\n" read the same as others.
std::vector<Word> splitWords(std::string_view line) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const char ch = line[i];
        if (ch == '#') break;
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' && line[j] != '\v' &&
               line[j] != '\f' && line[j] != '#') {
            ++j;
        }
        // The character at i is neither a blank nor '#', so the word has at least one character
        // and i moves on.
        words.push_back(Word{line.substr(i, j - i), static_cast<int>(i) + 1});
        i = j;
    }
    return words;
}

// Walks the words of one line.
class Cursor {
public:
    // Keeps a reference to the words, so the vector must outlive the cursor and must not change
    // while it is in use. parseScenario splits off a leading "+" before it makes one.
    Cursor(const std::vector<Word>& words, int endColumn) : words_(words), endColumn_(endColumn) {}

    [[nodiscard]] bool atEnd() const { return pos_ >= words_.size(); }
    [[nodiscard]] const Word* peek() const { return atEnd() ? nullptr : &words_[pos_]; }
    // Column of the next word, or just past the line's end when there is none.
    [[nodiscard]] int column() const { return atEnd() ? endColumn_ : words_[pos_].column; }
    // Does not check for the end: callers first make sure with atEnd or peek that a word is left.
    Word take() { return words_[pos_++]; }
    // Moves on only when the word matches, so a caller can try one keyword after another on the
    // same word.
    bool accept(std::string_view keyword) {
        if (atEnd() || !iequals(words_[pos_].text, keyword)) return false;
        ++pos_;
        return true;
    }
    [[nodiscard]] std::string found() const { return atEnd() ? "the end of the line" : shown(words_[pos_].text); }
    // Describes the word not yet taken, so it has to be called before take. Once a word is taken,
    // an error about it needs a column saved earlier, as in readTime.
    LineError expected(std::string_view what) const {
        return LineError{column(), "expected " + std::string(what) + ", found " + found()};
    }

private:
    const std::vector<Word>& words_;
    std::size_t pos_ = 0;
    int endColumn_;
};

using TimeResult = std::pair<std::optional<Ms>, std::optional<LineError>>;

// A number of ms with at most three decimals of seconds; nullopt when not a number at all.
struct Number {
    std::int64_t whole = 0;
    std::int64_t thousandths = 0;
    int decimals = 0;
    bool tooLarge = false;
};

// Reads the number at the front of digits and sets used to its length, leaving the rest to the
// caller as the unit: "1.5s" gives whole 1, thousandths 500 and used 3. Without a leading digit,
// as in ".5s", there is no number, and used is left alone.
std::optional<Number> readNumber(std::string_view digits, std::size_t& used) {
    Number n;
    std::size_t i = 0;
    while (i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])) != 0) {
        // Anything past the limit is too large whatever follows; stop accumulating before overflow.
        if (n.whole > kMaxScenarioMs) {
            n.tooLarge = true;
        } else {
            n.whole = n.whole * 10 + (digits[i] - '0');
        }
        ++i;
    }
    if (i == 0) return std::nullopt;
    if (i < digits.size() && digits[i] == '.') {
        std::size_t j = i + 1;
        // The first decimal is worth 100 thousandths, the next 10, then 1, so ".25" adds 200 and
        // 50. Further decimals are counted but add nothing; readTime refuses them by the count.
        std::int64_t scale = 100;
        while (j < digits.size() && std::isdigit(static_cast<unsigned char>(digits[j])) != 0) {
            ++n.decimals;
            if (n.decimals <= 3) n.thousandths += (digits[j] - '0') * scale;
            scale /= 10;
            ++j;
        }
        if (j == i + 1) return std::nullopt;  // "2." is not a number
        i = j;
    }
    used = i;
    return n;
}

// Reads a time: "2s", "1.5 s", "250ms", "10 ticks", "1tick", or a plain "0".
TimeResult readTime(Cursor& c, std::string_view what) {
    const std::string wanted =
        what == "duration" ? "a duration such as 2s, 500ms or 10 ticks" : "a time such as 2s, 500ms or 10 ticks";
    // Exactly one half of the returned pair is set: the time in ms, or the error. Callers look at
    // the error before they use the time.
    if (c.atEnd()) return {std::nullopt, c.expected(wanted)};
    // Position and word are saved here because the errors further down are made after the word has
    // been taken.
    const int col = c.column();
    const Word w = *c.peek();
    // Tested before the number is read, since "-5s" would otherwise get only the general message
    // about what was expected.
    if (!w.text.empty() && w.text[0] == '-') {
        return {std::nullopt, LineError{col, "a " + std::string(what) + " cannot be negative, found " + shown(w.text)}};
    }
    std::size_t used = 0;
    const auto n = readNumber(w.text, used);
    if (!n) return {std::nullopt, c.expected(wanted)};
    c.take();
    std::string_view unit = w.text.substr(used);
    if (unit.empty()) {
        const Word* next = c.peek();
        // A unit may stand as a word of its own, but the next word is taken only if it is one. In
        // "at 0 fire 3" the word "fire" therefore stays for readCommand.
        if (next != nullptr && (iequals(next->text, "s") || iequals(next->text, "ms") || iequals(next->text, "tick") ||
                                iequals(next->text, "ticks"))) {
            unit = c.take().text;
        }
    }
    Ms perUnit = 0;
    if (iequals(unit, "s")) {
        perUnit = 1000;
    } else if (iequals(unit, "ms") || (unit.empty() && n->whole == 0 && n->thousandths == 0)) {
        perUnit = 1;  // zero needs no unit
    } else if (iequals(unit, "tick") || iequals(unit, "ticks")) {
        perUnit = kTickMs;
    } else if (unit.empty()) {
        return {std::nullopt, LineError{col, "expected a unit (s, ms or ticks) after " + shown(w.text)}};
    } else {
        // Only a unit written onto the number gets here, so the column can point right at it: for
        // "10xs" at column 4, used is 2 and the error is at column 6.
        return {std::nullopt,
                LineError{col + static_cast<int>(used), "expected a unit (s, ms or ticks), found " + shown(unit)}};
    }
    // Goes by the decimals written, not by their value, so "1.0 ticks" is refused as well as "1.5
    // ticks".
    if (n->decimals > 0 && perUnit != 1000) {
        return {std::nullopt,
                LineError{col, "expected a whole number of " + std::string(unit) + ", found " + shown(w.text)}};
    }
    if (n->decimals > 3) {
        return {std::nullopt,
                LineError{col, "seconds take at most 3 decimals (whole milliseconds), found " + shown(w.text)}};
    }
    // Dividing the limit instead of multiplying the number keeps the product below from
    // overflowing. It also catches a number whose last digit took it past the limit, for which
    // tooLarge was never set.
    if (n->tooLarge || n->whole > kMaxScenarioMs / perUnit) {
        return {std::nullopt,
                LineError{col, "time too large: at most " + formatMs(kMaxScenarioMs) + ", found " + shown(w.text)}};
    }
    const Ms ms = n->whole * perUnit + (perUnit == 1000 ? n->thousandths : 0);
    // The thousandths can still carry a time over: a whole number of seconds exactly at the limit
    // passes the test above, but not with ".001" added.
    if (ms > kMaxScenarioMs) {
        return {std::nullopt,
                LineError{col, "time too large: at most " + formatMs(kMaxScenarioMs) + ", found " + shown(w.text)}};
    }
    return {ms, std::nullopt};
}

std::optional<LineError> readPanel(Cursor& c, int& panel) {
    const Word* w = c.peek();
    if (w != nullptr && w->text.size() == 1 && w->text[0] >= '1' && w->text[0] <= '6') {
        // Panels are written 1 to 6 but stored from 0, so "6" becomes 5; actionWords adds the 1
        // back.
        panel = w->text[0] - '1';
        c.take();
        return std::nullopt;
    }
    return c.expected("a panel number 1-6");
}

std::optional<LineError> readLink(Cursor& c, int& link) {
    const Word* w = c.peek();
    const auto digit = [](char ch) { return ch >= '1' && ch <= '6'; };
    if (w == nullptr || w->text.size() != 3 || !digit(w->text[0]) || w->text[1] != '-' || !digit(w->text[2])) {
        return c.expected("a link named by two neighbouring panels, such as 3-6");
    }
    const int x = w->text[0] - '0';
    const int y = w->text[2] - '0';
    for (int l = 0; l < 6; ++l) {
        // The two panels may come in either order, so "6-3" finds the same link as "3-6". What is
        // stored is the link's index in the table, not a panel number.
        if ((kLinkPanels[l].a == x && kLinkPanels[l].b == y) || (kLinkPanels[l].a == y && kLinkPanels[l].b == x)) {
            link = l;
            c.take();
            return std::nullopt;
        }
    }
    // Reached with two valid digits that form no link, such as "1-3" or "3-3". The word has not
    // been taken, so w still describes it.
    return LineError{w->column, "panels " + std::to_string(x) + " and " + std::to_string(y) +
                                    " are not neighbours on the ring; the links are 1-2, 2-3, 3-6, 6-5, 5-4, 4-1"};
}

std::optional<LineError> expectWord(Cursor& c, std::string_view keyword, std::string_view after) {
    if (c.accept(keyword)) return std::nullopt;
    std::string what = "\"";
    what.append(keyword).append("\" after \"").append(after).append("\"");
    return c.expected(what);
}

// The command after the optional time: an action or a run-control line.
std::optional<LineError> readCommand(Cursor& c, Step& s) {
    if (c.atEnd()) return c.expected("an action");
    // Kept in the step because parseScenario, and the runner for a quiet wait that hits its limit,
    // report errors at the command rather than at the time before it. When an error is returned,
    // the step may be half filled, and the caller drops it.
    s.column = c.column();
    const Word w = c.take();
    const std::string_view v = w.text;
    struct Simple {
        const char* word;
        Verb verb;
    };
    static constexpr std::array<Simple, 7> kSimple{{{"pause", Verb::Pause},
                                                    {"step", Verb::Step},
                                                    {"restart", Verb::Restart},
                                                    {"clear", Verb::Clear},
                                                    {"slow", Verb::Slow},
                                                    {"normal", Verb::Normal},
                                                    {"exit", Verb::Exit}}};
    // These verbs take no argument. Words left after them, as in "pause 3", are not looked at
    // here; parseScenario refuses what remains on the line.
    for (const auto& simple : kSimple) {
        if (iequals(v, simple.word)) {
            s.verb = simple.verb;
            return std::nullopt;
        }
    }
    if (iequals(v, "fire") || iequals(v, "fault") || iequals(v, "reset")) {
        s.verb = iequals(v, "fire") ? Verb::Fire : iequals(v, "fault") ? Verb::Fault : Verb::Reset;
        return readPanel(c, s.arg);
    }
    if (iequals(v, "break") || iequals(v, "restore")) {
        s.verb = iequals(v, "break") ? Verb::Break : Verb::Restore;
        return readLink(c, s.arg);
    }
    if (iequals(v, "pings")) {
        if (c.accept("on")) {
            s.verb = Verb::PingsOn;
            return std::nullopt;
        }
        if (c.accept("off")) {
            s.verb = Verb::PingsOff;
            return std::nullopt;
        }
        return c.expected("\"on\" or \"off\" after \"pings\"");
    }
    if (iequals(v, "all")) {
        if (auto e = expectWord(c, "panels", "all")) return e;
        if (c.accept("fault")) {
            s.verb = Verb::AllFault;
            return std::nullopt;
        }
        if (!c.accept("fire")) return c.expected("\"fault\" or \"fire\" after \"all panels\"");
        // "all panels fire" is complete by itself; only a following "and" makes "fault" compulsory
        // and changes the verb.
        s.verb = Verb::AllFire;
        if (c.accept("and")) {
            if (auto e = expectWord(c, "fault", "all panels fire and")) return e;
            s.verb = Verb::AllFireFault;
        }
        return std::nullopt;
    }
    if (iequals(v, "fill")) {
        if (c.accept("fault")) {
            s.verb = Verb::FillFault;
            return expectWord(c, "buffers", "fill fault");
        }
        if (c.accept("fire")) {
            s.verb = Verb::FillFire;
            return expectWord(c, "buffers", "fill fire");
        }
        if (c.accept("panel")) {
            s.verb = Verb::FillPanel;
            if (auto e = readPanel(c, s.arg)) return e;
            return expectWord(c, "buffers", "fill panel N");
        }
        if (c.accept("all")) {
            s.verb = Verb::FillAll;
            if (auto e = expectWord(c, "event", "fill all")) return e;
            return expectWord(c, "buffers", "fill all event");
        }
        return c.expected("\"fault\", \"fire\", \"panel\" or \"all\" after \"fill\"");
    }
    if (iequals(v, "demo")) {
        // A bare "demo" is a command too, so this verb stands unless one of the words below
        // replaces it.
        s.verb = Verb::Demo;
        if (c.accept("replay")) {
            s.verb = Verb::DemoReplay;
        } else if (c.accept("previous")) {
            s.verb = Verb::DemoPrevious;
        } else if (c.accept("next")) {
            s.verb = Verb::DemoNext;
        } else if (c.accept("end")) {
            s.verb = Verb::DemoEnd;
        } else if (!c.atEnd()) {
            return c.expected("\"replay\", \"previous\", \"next\", \"end\" or nothing after \"demo\"");
        }
        return std::nullopt;
    }
    if (iequals(v, "run")) {
        if (c.accept("until")) {
            if (auto e = expectWord(c, "quiet", "run until")) return e;
            s.verb = Verb::RunUntilQuiet;
            // The limit is how long the runner waits for quiet before it gives up with an error.
            // It also counts towards the length of the scenario.
            s.limit = kDefaultQuietLimitMs;
            if (c.accept("limit")) {
                auto [t, e] = readTime(c, "duration");
                if (e) return e;
                if (*t == 0) return LineError{s.column, "a limit of 0 can never be met; give a longer one"};
                s.limit = *t;
            }
            return std::nullopt;
        }
        s.verb = Verb::Run;
        auto [t, e] = readTime(c, "duration");
        if (e) return e;
        s.limit = *t;  // the run's length, added to the time below
        return std::nullopt;
    }
    return LineError{w.column, "unknown action " + shown(v) +
                                   "; expected fire, fault, reset, break, restore, pause, step, restart, clear, "
                                   "slow, normal, pings, all panels, fill, demo, exit or run"};
}

}  // namespace

std::string formatMs(Ms ms) {
    // Whole seconds are written as such and other times in ms: 2000 gives "2s", 1500 gives
    // "1500ms" and 0 gives "0s".
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
    return std::to_string(ms) + "ms";
}

// Reads on after a bad line, so one pass collects the errors of the whole text, at most one for
// each line. A bad line changes neither cursor, total nor segment, and later lines are checked
// against the last good one. Steps from good lines are returned even when there are errors, so the
// caller must look at errors before running them.
Scenario parseScenario(std::string_view text) {
    Scenario out;
    int segment = 0;
    Ms cursor = 0;  // time of the previous line within its segment
    Ms total = 0;   // simulated time of the closed segments, with their quiet limits
    int lineNo = 0;
    std::size_t start = 0;
    // With <= an empty text, or the empty rest after a final newline, is still read as a line; the
    // break at the bottom ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        ++lineNo;
        auto words = splitWords(line);
        if (!words.empty() && words[0].text.size() > 1 && words[0].text[0] == '+') {
            // "+2s" reads as "+ 2s".
            const Word first = words[0];
            // The copy in first is needed, as this overwrites the word it came from. For "+2s" at
            // column 1 the words become "+" at 1 and "2s" at 2, so errors still point at the right
            // place.
            words[0] = Word{first.text.substr(1), first.column + 1};
            words.insert(words.begin(), Word{first.text.substr(0, 1), first.column});
        }
        if (!words.empty()) {
            Cursor c(words, static_cast<int>(line.size()) + 1);
            Step s;
            s.line = lineNo;
            std::optional<LineError> err;
            // A line without a time happens at the same time as the line before it in its segment,
            // or at the segment's start.
            Ms at = cursor;
            if (c.accept("at")) {
                const int col = c.column();
                auto [t, e] = readTime(c, "time");
                err = e;
                if (!err && segment > 0) {
                    err = LineError{words[0].column,
                                    "\"at\" cannot follow \"run until quiet\", whose end is not known in "
                                    "advance; use \"+\" and a duration"};
                }
                if (!err && *t < cursor) {
                    err = LineError{col, "time goes backwards: " + formatMs(*t) + " is before " + formatMs(cursor) +
                                             ", the time of the line before"};
                }
                if (!err) at = *t;
            } else if (c.accept("+")) {
                auto [d, e] = readTime(c, "duration");
                err = e;
                if (!err) {
                    // cursor never passes the limit, so the subtraction cannot go negative and the
                    // sum below stays within the limit.
                    if (*d > kMaxScenarioMs - cursor) {
                        err = LineError{words[0].column,
                                        "time too large: the scenario would pass " + formatMs(kMaxScenarioMs)};
                    } else {
                        at = cursor + *d;
                    }
                }
            }
            if (!err) err = readCommand(c, s);
            if (!err && !c.atEnd()) {
                err = LineError{c.column(), "unexpected " + c.found() + " after the end of the line's command"};
            }
            // A run's length becomes part of its offset: "run 3s" after a line at 2s is stored at
            // 5s with limit 0, and the next line counts from 5s.
            if (!err && s.verb == Verb::Run) {
                if (s.limit > kMaxScenarioMs - at) {
                    err = LineError{s.column, "time too large: the scenario would pass " + formatMs(kMaxScenarioMs)};
                } else {
                    at += s.limit;
                    s.limit = 0;
                }
            }
            if (!err) {
                // The scenario's whole span, quiet waits counted at their limits, stays bounded.
                const Ms span = at + (s.verb == Verb::RunUntilQuiet ? s.limit : 0);
                // total is kept within the limit by this very test, so the difference is never
                // negative.
                if (span > kMaxScenarioMs - total) {
                    err = LineError{s.column, "the scenario would run longer than " + formatMs(kMaxScenarioMs) +
                                                  " of simulated time"};
                }
            }
            if (err) {
                out.errors.push_back(ParseError{lineNo, err->column, err->message});
            } else {
                // The quiet wait still belongs to the segment it closes, where the runner looks
                // for it; the lines after it get the next number.
                s.segment = segment;
                s.offset = at;
                cursor = at;
                out.steps.push_back(s);
                if (s.verb == Verb::RunUntilQuiet) {
                    // Adds the longest this segment can take: a wait at 5s with a limit of 10s
                    // adds 15s. The next segment starts again from 0, because when the network
                    // falls quiet is known only during the run.
                    total += at + s.limit;
                    ++segment;
                    cursor = 0;
                }
            }
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    return out;
}

// Gives the words in one fixed form, whatever case or link order the scenario used. Times and
// limits are left out, so a run comes back as just "run".
std::string actionWords(const Step& s) {
    // Made for every verb, but it means a panel only for those that use it below; for break and
    // restore, arg is a link index.
    const std::string panel = std::to_string(s.arg + 1);
    switch (s.verb) {
        case Verb::Fire: return "fire " + panel;
        case Verb::Fault: return "fault " + panel;
        case Verb::Reset: return "reset " + panel;
        case Verb::Break: return std::string("break ") + kLinkNames[s.arg];
        case Verb::Restore: return std::string("restore ") + kLinkNames[s.arg];
        case Verb::Pause: return "pause";
        case Verb::Step: return "step";
        case Verb::Restart: return "restart";
        case Verb::Clear: return "clear";
        case Verb::Slow: return "slow";
        case Verb::Normal: return "normal";
        case Verb::PingsOn: return "pings on";
        case Verb::PingsOff: return "pings off";
        case Verb::AllFault: return "all panels fault";
        case Verb::AllFire: return "all panels fire";
        case Verb::AllFireFault: return "all panels fire and fault";
        case Verb::FillFault: return "fill fault buffers";
        case Verb::FillFire: return "fill fire buffers";
        case Verb::FillPanel: return "fill panel " + panel + " buffers";
        case Verb::FillAll: return "fill all event buffers";
        case Verb::Demo: return "demo";
        case Verb::DemoReplay: return "demo replay";
        case Verb::DemoPrevious: return "demo previous";
        case Verb::DemoNext: return "demo next";
        case Verb::DemoEnd: return "demo end";
        case Verb::Exit: return "exit";
        case Verb::Run: return "run";
        case Verb::RunUntilQuiet: return "run until quiet";
    }
    // Reached by a verb without a case above, such as Cue, which gets an empty string.
    return {};
}

}  // namespace kelvara::trace
