#include "sim/scenario.hpp"

#include "engine/topology.hpp"
#include "sim/commands.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <optional>
#include <utility>

namespace kelvara {

int readScenarioBytes(std::FILE* f, std::string& text) {
    char buf[1 << 16];
    while (text.size() <= kMaxScenarioBytes) {
        const std::size_t want = std::min(sizeof buf, kMaxScenarioBytes + 1 - text.size());
        errno = 0;
        const std::size_t got = std::fread(buf, 1, want, f);
        text.append(buf, got);
        if (got < want) break;
    }
    return std::ferror(f) != 0 ? (errno != 0 ? errno : EIO) : 0;
}
namespace {

struct Word {
    std::string_view text;
    int column = 0;  // 1-based
};

// A bad word stops the line: its position and what was wanted there.
struct LineError {
    int column;
    std::string message;
};

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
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
        if (++n > 24) {
            out += "...";
            break;
        }
        const auto u = static_cast<unsigned char>(ch);
        if (u >= 0x20 && u < 0x7F) {
            out += ch;
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        }
    }
    return out + "\"";
}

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
        words.push_back(Word{line.substr(i, j - i), static_cast<int>(i) + 1});
        i = j;
    }
    return words;
}

// Walks the words of one line.
class Cursor {
public:
    Cursor(const std::vector<Word>& words, int endColumn) : words_(words), endColumn_(endColumn) {}

    [[nodiscard]] bool atEnd() const { return pos_ >= words_.size(); }
    [[nodiscard]] const Word* peek() const { return atEnd() ? nullptr : &words_[pos_]; }
    // Column of the next word, or just past the line's end when there is none.
    [[nodiscard]] int column() const { return atEnd() ? endColumn_ : words_[pos_].column; }
    Word take() { return words_[pos_++]; }
    // The rest of the line is read some other way (a caption's words).
    void skipRest() { pos_ = words_.size(); }
    // A condition from here; the cursor moves past the words it took.
    ConditionRead readCondition() {
        std::vector<ConditionWord> rest;
        for (std::size_t i = pos_; i < words_.size(); ++i)
            rest.push_back(ConditionWord{words_[i].text, words_[i].column});
        ConditionRead r = kelvara::readCondition(rest, endColumn_);
        pos_ += r.used;
        return r;
    }
    bool accept(std::string_view keyword) {
        if (atEnd() || !iequals(words_[pos_].text, keyword)) return false;
        ++pos_;
        return true;
    }
    [[nodiscard]] std::string found() const { return atEnd() ? "the end of the line" : shown(words_[pos_].text); }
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
    if (c.atEnd()) return {std::nullopt, c.expected(wanted)};
    const int col = c.column();
    const Word w = *c.peek();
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
        if (next != nullptr && (iequals(next->text, "s") || iequals(next->text, "ms") || iequals(next->text, "tick") ||
                                iequals(next->text, "ticks"))) {
            unit = c.take().text;
        }
    }
    Ms perUnit = 0;
    if (iequals(unit, "s")) {
        perUnit = 1000;
    } else if (iequals(unit, "ms") || (unit.empty() && n->whole == 0 && n->decimals == 0)) {
        perUnit = 1;  // a plain 0 needs no unit
    } else if (iequals(unit, "tick") || iequals(unit, "ticks")) {
        perUnit = kTickMs;
    } else if (unit.empty()) {
        return {std::nullopt, LineError{col, "expected a unit (s, ms or ticks) after " + shown(w.text)}};
    } else {
        return {std::nullopt,
                LineError{col + static_cast<int>(used), "expected a unit (s, ms or ticks), found " + shown(unit)}};
    }
    if (n->decimals > 0 && perUnit != 1000) {
        return {std::nullopt,
                LineError{col, "expected a whole number of " + std::string(unit) + ", found " + shown(w.text)}};
    }
    if (n->decimals > 3) {
        return {std::nullopt,
                LineError{col, "seconds take at most 3 decimals (whole milliseconds), found " + shown(w.text)}};
    }
    if (n->tooLarge || n->whole > kMaxScenarioMs / perUnit) {
        return {std::nullopt,
                LineError{col, "time too large: at most " + formatMs(kMaxScenarioMs) + ", found " + shown(w.text)}};
    }
    const Ms ms = n->whole * perUnit + (perUnit == 1000 ? n->thousandths : 0);
    if (ms > kMaxScenarioMs) {
        return {std::nullopt,
                LineError{col, "time too large: at most " + formatMs(kMaxScenarioMs) + ", found " + shown(w.text)}};
    }
    return {ms, std::nullopt};
}

// The commands' words as a tree: each node is the words read so far, its children the words that
// may follow, in the order the command table first uses them.
class WordTree {
public:
    struct Node {
        std::vector<std::pair<std::string, int>> children;  // word -> node
        int command = -1;                                   // a whole command ends here
    };

    WordTree() {
        nodes_.emplace_back();
        const auto table = commands();
        for (std::size_t k = 0; k < table.size(); ++k) {
            int at = 0;
            for (const std::string& w : split(table[k].words)) at = childOrNew(at, w);
            nodes_[static_cast<std::size_t>(at)].command = static_cast<int>(k);
        }
    }
    [[nodiscard]] const Node& node(int i) const { return nodes_[static_cast<std::size_t>(i)]; }

private:
    static std::vector<std::string> split(const std::string& words) {
        std::vector<std::string> out;
        std::size_t i = 0;
        while (i < words.size()) {
            const std::size_t j = std::min(words.find(' ', i), words.size());
            out.push_back(words.substr(i, j - i));
            i = j + 1;
        }
        return out;
    }
    int childOrNew(int at, const std::string& w) {
        for (const auto& [word, next] : nodes_[static_cast<std::size_t>(at)].children) {
            if (word == w) return next;
        }
        nodes_.emplace_back();
        const int made = static_cast<int>(nodes_.size()) - 1;
        nodes_[static_cast<std::size_t>(at)].children.emplace_back(w, made);
        return made;
    }
    std::vector<Node> nodes_;
};

const WordTree& wordTree() {
    static const WordTree tree;
    return tree;
}

bool isPanelDigit(std::string_view w) { return w.size() == 1 && w[0] >= '1' && w[0] <= '6'; }
// "3-6": two panel numbers joined by a dash, as links are named.
bool isPanelPair(std::string_view w) {
    return w.size() == 3 && isPanelDigit(w.substr(0, 1)) && w[1] == '-' && isPanelDigit(w.substr(2));
}

// A word of the line matches a word of the table; a link may be named from either end.
bool matches(std::string_view line, std::string_view table) {
    if (iequals(line, table)) return true;
    return isPanelPair(table) && isPanelPair(line) && line[0] == table[2] && line[2] == table[0];
}

// What may come next at a node, as a user reads it: "a panel number 1-6", or the words in quotes.
std::string whatFollows(const WordTree::Node& n) {
    bool panels = !n.children.empty();
    bool links = !n.children.empty();
    for (const auto& child : n.children) {
        panels = panels && isPanelDigit(child.first);
        links = links && isPanelPair(child.first);
    }
    if (panels) return "a panel number 1-6";
    if (links) return "a link named by two neighbouring panels, such as " + n.children[2 % n.children.size()].first;
    std::string out;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        if (i > 0) out += i + 1 == n.children.size() && n.command < 0 ? " or " : ", ";
        out += "\"" + n.children[i].first + "\"";
    }
    if (n.command >= 0) out += " or nothing";
    return out;
}

// The first words of every command, for the message about an unknown one: a word that is always
// followed by the same one is shown with it ("all panels").
std::string actionList() {
    const WordTree& tree = wordTree();
    std::string out;
    for (const auto& [word, next] : tree.node(0).children) {
        std::string name = word;
        for (int at = next; tree.node(at).command < 0 && tree.node(at).children.size() == 1;) {
            name += " " + tree.node(at).children[0].first;
            at = tree.node(at).children[0].second;
        }
        out += name + ", ";
    }
    return out + "run, expect, title, say or wait for next";
}

std::string linkList() {
    std::string out;
    for (int l = 0; l < kLinks; ++l) out += (l > 0 ? ", " : "") + linkName(kRing[static_cast<std::size_t>(l)].link);
    return out;
}

// A user's command: walks the table's words as far as the line goes with them.
std::optional<LineError> readAction(Cursor& c, Step& s) {
    const WordTree& tree = wordTree();
    int at = 0;
    std::string said;
    while (true) {
        const WordTree::Node& n = tree.node(at);
        const Word* w = c.peek();
        int next = -1;
        if (w != nullptr) {
            for (const auto& [word, child] : n.children) {
                if (matches(w->text, word)) next = child;
            }
        }
        if (next >= 0) {
            if (!said.empty()) said += ' ';
            said += c.take().text;
            at = next;
            continue;
        }
        if (n.command >= 0 && (w == nullptr || n.children.empty())) {
            s.verb = Verb::Command;
            s.command = n.command;
            return std::nullopt;
        }
        if (at == 0) {
            return LineError{w->column, "unknown action " + shown(w->text) + "; expected " + actionList()};
        }
        if (w != nullptr && isPanelPair(w->text) && !n.children.empty() && isPanelPair(n.children[0].first)) {
            return LineError{w->column, "panels " + std::string(1, w->text[0]) + " and " + std::string(1, w->text[2]) +
                                            " are not neighbours on the ring; the links are " + linkList()};
        }
        std::string want = whatFollows(n);
        if (!n.children.empty() && !isPanelDigit(n.children[0].first) && !isPanelPair(n.children[0].first)) {
            want += " after \"" + said + "\"";
        }
        return c.expected(want);
    }
}

// "run DURATION" or "run until quiet [limit DURATION]": the trace's own run control.
std::optional<LineError> readRun(Cursor& c, Step& s) {
    if (c.accept("until")) {
        if (!c.accept("quiet")) return c.expected("\"quiet\" after \"run until\"");
        s.verb = Verb::RunUntilQuiet;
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

// A caption's or title's words as written, without the blanks around them; any other control
// character becomes a blank, so the text shows as one plain line wherever it goes.
std::string captionText(std::string_view rest) {
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f'; };
    while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
    std::string out(rest);
    for (char& ch : out) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F) ch = ' ';
    }
    return out;
}

// A lesson's line: "title TEXT", "say TEXT" (the rest of the line, comment signs and all), or the
// cue "wait for next".
std::optional<LineError> readLessonLine(Cursor& c, std::string_view line, Step& s) {
    const Word w = c.take();
    if (iequals(w.text, "wait")) {
        if (!c.accept("for")) return c.expected("\"for next\" after \"wait\"");
        if (!c.accept("next")) return c.expected("\"next\" after \"wait for\"");
        s.verb = Verb::Cue;
        return std::nullopt;
    }
    s.verb = iequals(w.text, "say") ? Verb::Say : Verb::Title;
    s.text = captionText(line.substr(static_cast<std::size_t>(w.column - 1) + w.text.size()));
    c.skipRest();
    return std::nullopt;
}

bool isLessonWord(const Word* w) {
    return w != nullptr && (iequals(w->text, "title") || iequals(w->text, "say") || iequals(w->text, "wait"));
}

// "expect CONDITION [within TIME]".
std::optional<LineError> readExpect(Cursor& c, Step& s) {
    ConditionRead r = c.readCondition();
    if (!r.error.empty()) return LineError{r.errorColumn, r.error};
    s.verb = Verb::Expect;
    s.condition = std::move(r.condition);
    if (c.accept("within")) {
        auto [t, e] = readTime(c, "duration");
        if (e) return e;
        s.limit = *t;
    } else if (!c.atEnd()) {
        return c.expected("\"and\", \"within\" and a duration, or the end of the line");
    }
    return std::nullopt;
}

// The command after the optional time: an action, a run-control line or a lesson's line.
std::optional<LineError> readCommand(Cursor& c, std::string_view line, Step& s) {
    if (c.atEnd()) return c.expected("an action");
    s.column = c.column();
    if (c.accept("run")) return readRun(c, s);
    if (c.accept("expect")) return readExpect(c, s);
    if (isLessonWord(c.peek())) return readLessonLine(c, line, s);
    return readAction(c, s);
}

}  // namespace

std::string formatMs(Ms ms) {
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
    return std::to_string(ms) + "ms";
}

namespace {

// A line's words, with "+2s" read as "+ 2s".
std::vector<Word> lineWords(std::string_view line) {
    auto words = splitWords(line);
    if (!words.empty() && words[0].text.size() > 1 && words[0].text[0] == '+') {
        const Word first = words[0];
        words[0] = Word{first.text.substr(1), first.column + 1};
        words.insert(words.begin(), Word{first.text.substr(0, 1), first.column});
    }
    return words;
}

// Reads a scenario line by line: what the lines read so far leave for the next.
class ScenarioReader {
public:
    explicit ScenarioReader(std::size_t maxErrors) : maxErrors_(maxErrors) {}
    void readLine(std::string_view line);
    Scenario take() { return std::move(out_); }

private:
    // The line's "at" or "+" time, if it has one, into at.
    std::optional<LineError> readLineTime(Cursor& c, int firstColumn, Ms& at) const;
    // A lesson has one title, which takes no time.
    std::optional<LineError> checkTitle(const Step& s, bool timed, int firstColumn);
    // A run line's duration moves the time on; the scenario's whole span, quiet waits counted at
    // their limits, stays bounded.
    std::optional<LineError> checkSpan(Step& s, Ms& at) const;
    void keep(Step s, Ms at);
    void reject(const LineError& err);

    Scenario out_;
    std::size_t maxErrors_;
    int lineNo_ = 0;
    int segment_ = 0;
    Ms cursor_ = 0;            // time of the previous line within its segment
    Ms total_ = 0;             // simulated time of the closed segments, with their quiet limits
    bool afterQuiet_ = false;  // the last segment ended with a quiet wait, whose end is not known
    int titleLine_ = 0;        // where the lesson's title was given
};

void ScenarioReader::readLine(std::string_view line) {
    ++lineNo_;
    const auto words = lineWords(line);
    if (words.empty()) return;
    Cursor c(words, static_cast<int>(line.size()) + 1);
    Step s;
    s.line = lineNo_;
    Ms at = cursor_;
    const bool timed = c.peek() != nullptr && (iequals(c.peek()->text, "at") || c.peek()->text == "+");
    std::optional<LineError> err = readLineTime(c, words[0].column, at);
    if (!err) err = readCommand(c, line, s);
    if (!err && s.verb == Verb::Title) err = checkTitle(s, timed, words[0].column);
    if (!err && !c.atEnd()) {
        err = LineError{c.column(), "unexpected " + c.found() + " after the end of the line's command"};
    }
    if (!err) err = checkSpan(s, at);
    if (err) {
        reject(*err);
    } else {
        keep(std::move(s), at);
    }
}

std::optional<LineError> ScenarioReader::readLineTime(Cursor& c, int firstColumn, Ms& at) const {
    if (c.accept("at")) {
        const int col = c.column();
        auto [t, err] = readTime(c, "time");
        if (err) return err;
        if (afterQuiet_) {
            return LineError{firstColumn,
                             "\"at\" cannot follow \"run until quiet\", whose end is not known in "
                             "advance; use \"+\" and a duration"};
        }
        if (*t < cursor_) {
            return LineError{col, "time goes backwards: " + formatMs(*t) + " is before " + formatMs(cursor_) +
                                      ", the time of the line before"};
        }
        at = *t;
    } else if (c.accept("+")) {
        auto [d, err] = readTime(c, "duration");
        if (err) return err;
        if (*d > kMaxScenarioMs - cursor_) {
            return LineError{firstColumn, "time too large: the scenario would pass " + formatMs(kMaxScenarioMs)};
        }
        at = cursor_ + *d;
    }
    return std::nullopt;
}

std::optional<LineError> ScenarioReader::checkTitle(const Step& s, bool timed, int firstColumn) {
    if (timed) return LineError{firstColumn, "a title takes no time: it names the whole lesson"};
    if (titleLine_ > 0) {
        return LineError{s.column, "the lesson has a title already, on line " + std::to_string(titleLine_)};
    }
    titleLine_ = lineNo_;
    return std::nullopt;
}

std::optional<LineError> ScenarioReader::checkSpan(Step& s, Ms& at) const {
    if (s.verb == Verb::Run) {
        if (s.limit > kMaxScenarioMs - at) {
            return LineError{s.column, "time too large: the scenario would pass " + formatMs(kMaxScenarioMs)};
        }
        at += s.limit;
        s.limit = 0;
    }
    // A quiet wait counts at its limit, and an expect at the end of the time it may take.
    const Ms span = at + (s.verb == Verb::RunUntilQuiet || s.verb == Verb::Expect ? s.limit : 0);
    if (span > kMaxScenarioMs - total_) {
        return LineError{s.column,
                         "the scenario would run longer than " + formatMs(kMaxScenarioMs) + " of simulated time"};
    }
    return std::nullopt;
}

void ScenarioReader::keep(Step s, Ms at) {
    s.segment = segment_;
    s.offset = at;
    cursor_ = at;
    if (s.verb == Verb::RunUntilQuiet || s.verb == Verb::Cue) {
        // A cue's wait lasts until Next; the times after it count from there.
        total_ += at + (s.verb == Verb::RunUntilQuiet ? s.limit : 0);
        afterQuiet_ = s.verb == Verb::RunUntilQuiet;
        ++segment_;
        cursor_ = 0;
    }
    out_.steps.push_back(std::move(s));
}

void ScenarioReader::reject(const LineError& err) {
    if (out_.errors.size() < maxErrors_) {
        out_.errors.push_back(ParseError{lineNo_, err.column, err.message});
    } else {
        ++out_.moreErrors;
    }
}

}  // namespace

Scenario parseScenario(std::string_view text, std::size_t maxErrors) {
    ScenarioReader reader(maxErrors);
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        reader.readLine(text.substr(start, end - start));
        if (end == text.size()) break;
        start = end + 1;
    }
    return reader.take();
}

std::string actionWords(const Step& s) {
    switch (s.verb) {
        case Verb::Command: return commands()[static_cast<std::size_t>(s.command)].words;
        case Verb::Run: return "run";
        case Verb::RunUntilQuiet: return "run until quiet";
        case Verb::Title: return "title";
        case Verb::Say: return "say";
        case Verb::Cue: return "wait for next";
        case Verb::Expect: return "expect";
    }
    return {};
}

}  // namespace kelvara
