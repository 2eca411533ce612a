#include "sim/scenario.hpp"

#include "engine/names.hpp"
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
    [[nodiscard]] std::string found() const { return atEnd() ? "the end of the line" : quotedWord(words_[pos_].text); }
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
        return {std::nullopt,
                LineError{col, "a " + std::string(what) + " cannot be negative, found " + quotedWord(w.text)}};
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
        return {std::nullopt, LineError{col, "expected a unit (s, ms or ticks) after " + quotedWord(w.text)}};
    } else {
        return {std::nullopt,
                LineError{col + static_cast<int>(used), "expected a unit (s, ms or ticks), found " + quotedWord(unit)}};
    }
    if (n->decimals > 0 && perUnit != 1000) {
        return {std::nullopt,
                LineError{col, "expected a whole number of " + std::string(unit) + ", found " + quotedWord(w.text)}};
    }
    if (n->decimals > 3) {
        return {std::nullopt,
                LineError{col, "seconds take at most 3 decimals (whole milliseconds), found " + quotedWord(w.text)}};
    }
    if (n->tooLarge || n->whole > kMaxScenarioMs / perUnit) {
        return {std::nullopt, LineError{col, "time too large: at most " + formatMs(kMaxScenarioMs) + ", found " +
                                                 quotedWord(w.text)}};
    }
    const Ms ms = n->whole * perUnit + (perUnit == 1000 ? n->thousandths : 0);
    if (ms > kMaxScenarioMs) {
        return {std::nullopt, LineError{col, "time too large: at most " + formatMs(kMaxScenarioMs) + ", found " +
                                                 quotedWord(w.text)}};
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

// Whether any command under node at is one refuse takes.
bool takesAny(const WordTree& tree, int at, CommandRule refuse) {
    const WordTree::Node& n = tree.node(at);
    if (n.command >= 0 && refuse(commands()[static_cast<std::size_t>(n.command)]).empty()) return true;
    return std::any_of(n.children.begin(), n.children.end(),
                       [&](const auto& child) { return takesAny(tree, child.second, refuse); });
}

// The first words of every command (that refuse takes), for the message about an unknown one: a
// word that is always followed by the same one is shown with it ("all panels").
std::string actionList(CommandRule refuse) {
    // Made once for each rule: a file of a million bad lines asks for it a million times.
    thread_local CommandRule madeFor = nullptr;
    thread_local std::string made;
    if (!made.empty() && madeFor == refuse) return made;
    const WordTree& tree = wordTree();
    std::string out;
    for (const auto& [word, next] : tree.node(0).children) {
        if (refuse != nullptr && !takesAny(tree, next, refuse)) continue;
        std::string name = word;
        for (int at = next; tree.node(at).command < 0 && tree.node(at).children.size() == 1;) {
            name += " " + tree.node(at).children[0].first;
            at = tree.node(at).children[0].second;
        }
        out += name + ", ";
    }
    made = out +
           "run, expect, title, say, wait for next, task, until, hint, answer, ask, choice, correct, explain or tries";
    madeFor = refuse;
    return made;
}

std::string linkList() {
    std::string out;
    for (int l = 0; l < kLinks; ++l) out += (l > 0 ? ", " : "") + linkName(kRing[static_cast<std::size_t>(l)].link);
    return out;
}

// A user's command: walks the table's words as far as the line goes with them.
std::optional<LineError> readAction(Cursor& c, Step& s, CommandRule refuse) {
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
            return LineError{w->column, "unknown action " + quotedWord(w->text) + "; expected " + actionList(refuse)};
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

// The rest of the line after word w, as a caption's text; empty text is an error.
std::optional<LineError> readText(Cursor& c, std::string_view line, const Word& w, Step& s, std::string_view what) {
    s.text = captionText(line.substr(static_cast<std::size_t>(w.column - 1) + w.text.size()));
    const int col = c.column();
    c.skipRest();
    if (s.text.empty()) return LineError{col, "expected " + std::string(what) + ", found the end of the line"};
    return std::nullopt;
}

// An exercise's line: a task and what completes it, or a question and its answers.
std::optional<LineError> readExerciseLine(Cursor& c, std::string_view line, Step& s) {
    const Word w = c.take();
    if (iequals(w.text, "task")) {
        s.verb = Verb::Task;
        return readText(c, line, w, s, "the task's words");
    }
    if (iequals(w.text, "until")) {
        ConditionRead r = c.readCondition();
        if (!r.error.empty()) return LineError{r.errorColumn, r.error};
        s.verb = Verb::Until;
        s.condition = std::move(r.condition);
        s.limit = kDefaultTaskLimitMs;
        if (c.accept("within")) {
            auto [t, e] = readTime(c, "duration");
            if (e) return e;
            if (*t == 0) return LineError{s.column, "a task done within 0 can never be done; give a longer time"};
            s.limit = *t;
        } else if (!c.atEnd()) {
            return c.expected("\"and\", \"within\" and a duration, or the end of the line");
        }
        return std::nullopt;
    }
    if (iequals(w.text, "hint")) {
        s.verb = Verb::Hint;
        s.limit = kDefaultHintMs;
        if (c.accept("after")) {
            auto [t, e] = readTime(c, "duration");
            if (e) return e;
            s.limit = *t;
            if (c.atEnd()) return c.expected("the hint's words");
            return readText(c, line, Word{std::string_view(), c.peek()->column}, s, "the hint's words");
        }
        return readText(c, line, w, s, "the hint's words");
    }
    if (iequals(w.text, "answer")) {
        s.verb = Verb::AnswerStart;
        return std::nullopt;
    }
    if (iequals(w.text, "end")) {
        if (!c.accept("answer")) return c.expected("\"answer\" after \"end\"");
        s.verb = Verb::AnswerEnd;
        return std::nullopt;
    }
    if (iequals(w.text, "ask")) {
        s.verb = Verb::Ask;
        s.command = static_cast<int>(Pick::Choice);
        // "pick panel" or "pick link" at the end of the line asks for a click in the window.
        std::string_view rest = line.substr(static_cast<std::size_t>(w.column - 1) + w.text.size());
        const std::string lowered = [&rest] {
            std::string out(rest);
            for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\r')) out.pop_back();
            return out;
        }();
        for (const auto& [suffix, pick] : {std::pair{std::string_view(" pick panel"), Pick::Panel},
                                           std::pair{std::string_view(" pick link"), Pick::Link}}) {
            if (lowered.size() >= suffix.size() &&
                lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix) == 0) {
                s.command = static_cast<int>(pick);
                rest = rest.substr(0, lowered.size() - suffix.size());
                break;
            }
        }
        s.text = captionText(rest);
        const int col = c.column();
        c.skipRest();
        if (s.text.empty()) return LineError{col, "expected the question's words"};
        return std::nullopt;
    }
    if (iequals(w.text, "choice")) {
        s.verb = Verb::Choice;
        return readText(c, line, w, s, "the choice's words");
    }
    if (iequals(w.text, "explain")) {
        s.verb = Verb::Explain;
        return readText(c, line, w, s, "the explanation's words");
    }
    if (iequals(w.text, "tries")) {
        s.verb = Verb::Tries;
        if (c.accept("any")) {
            s.text = "any";  // limit 0: as often as the learner likes
            return std::nullopt;
        }
        const Word* n = c.peek();
        if (n == nullptr || n->text.size() != 1 || n->text[0] < '1' || n->text[0] > '9') {
            return c.expected("a number of tries 1-9 or \"any\"");
        }
        s.limit = n->text[0] - '0';
        s.text = std::string(c.take().text);
        return std::nullopt;
    }
    // correct N | correct panel N | correct link A-B
    s.verb = Verb::Correct;
    const Word* n = c.peek();
    if (c.accept("panel")) {
        s.command = static_cast<int>(Pick::Panel);
        n = c.peek();
        if (n == nullptr || !isPanelDigit(n->text)) return c.expected("a panel number 1-6");
        s.pick = n->text[0] - '1';
        s.text = "panel " + std::string(c.take().text);
        return std::nullopt;
    }
    if (c.accept("link")) {
        s.command = static_cast<int>(Pick::Link);
        n = c.peek();
        if (n == nullptr || !isPanelPair(n->text))
            return c.expected("a link named by two neighbouring panels, such as 3-6");
        for (const RingHop& hop : kRing) {
            const int a = n->text[0] - '1';
            const int b = n->text[2] - '1';
            if ((hop.from == a && hop.to == b) || (hop.from == b && hop.to == a)) s.pick = hop.link;
        }
        if (s.pick < 0) {
            return LineError{n->column, "panels " + std::string(1, n->text[0]) + " and " + std::string(1, n->text[2]) +
                                            " are not neighbours on the ring; the links are " + linkList()};
        }
        s.text = "link " + linkName(s.pick);
        c.take();
        return std::nullopt;
    }
    s.command = static_cast<int>(Pick::Choice);
    if (n == nullptr || n->text.size() != 1 || n->text[0] < '1' || n->text[0] > '9') {
        return c.expected("the right choice's number, \"panel N\" or \"link A-B\"");
    }
    s.pick = n->text[0] - '1';
    s.text = std::string(c.take().text);
    return std::nullopt;
}

bool isExerciseWord(const Word* w) {
    if (w == nullptr) return false;
    for (const std::string_view k :
         {"task", "until", "hint", "answer", "end", "ask", "choice", "correct", "explain", "tries"}) {
        if (iequals(w->text, k)) return true;
    }
    return false;
}

// The command after the optional time: an action, a run-control line or a lesson's line.
std::optional<LineError> readCommand(Cursor& c, std::string_view line, Step& s, CommandRule refuse) {
    if (c.atEnd()) return c.expected("an action");
    s.column = c.column();
    if (c.accept("run")) return readRun(c, s);
    if (c.accept("expect")) return readExpect(c, s);
    if (isExerciseWord(c.peek())) return readExerciseLine(c, line, s);
    if (isLessonWord(c.peek())) return readLessonLine(c, line, s);
    return readAction(c, s, refuse);
}

}  // namespace

std::string quotedWord(std::string_view w) {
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
    ScenarioReader(std::size_t maxErrors, CommandRule refuse) : maxErrors_(maxErrors), refuse_(refuse) {}
    void readLine(std::string_view line);
    // The scenario, once every line has been read.
    Scenario take();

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
    void rejectAt(int line, const LineError& err);
    void rejectStep(int line, Verb verb, const LineError& err);
    // A task's or a question's lines: where this one may stand, and the answer block's lines marked.
    std::optional<LineError> placeInGroup(Step& s, bool timed, int firstColumn);
    // The task or question before is complete: the times after it count from the moment it is done.
    void closeGroup();
    void closeSegment(Ms limit);

    enum class Group : std::uint8_t { None, Task, Answer, Question };
    Group group_ = Group::None;
    int taskLine_ = 0;  // a task line still without its until line
    int groupLine_ = 0;
    Ms groupLimit_ = 0;
    bool hasAnswer_ = false;
    Pick askPick_ = Pick::Choice;
    int choices_ = 0;
    int correctLine_ = 0;

    Scenario out_;
    std::size_t maxErrors_;
    CommandRule refuse_;
    int lineNo_ = 0;
    int segment_ = 0;
    Ms cursor_ = 0;            // time of the previous line within its segment
    Ms total_ = 0;             // simulated time of the closed segments, with their quiet limits
    bool afterQuiet_ = false;  // the last segment ended with a quiet wait, whose end is not known
    int titleLine_ = 0;        // where the lesson's title was given
};

bool isGroupWord(std::string_view w) {
    for (const std::string_view k : {"until", "hint", "answer", "end", "choice", "correct", "explain", "tries"}) {
        if (iequals(w, k)) return true;
    }
    return false;
}

void ScenarioReader::readLine(std::string_view line) {
    ++lineNo_;
    const auto words = lineWords(line);
    if (words.empty()) return;
    // A line that is not the task's or the question's own ends it, before its time is read: the
    // times after a task or a question count from the moment it is done.
    if ((group_ == Group::Task || group_ == Group::Question) && !isGroupWord(words[0].text)) closeGroup();
    if (taskLine_ > 0 && !iequals(words[0].text, "until") && !iequals(words[0].text, "say")) {
        rejectStep(taskLine_, Verb::Task,
                   LineError{1, "a task needs an \"until CONDITION\" line after it (its captions may come between)"});
        taskLine_ = 0;
    }
    Cursor c(words, static_cast<int>(line.size()) + 1);
    Step s;
    s.line = lineNo_;
    Ms at = cursor_;
    const bool timed = c.peek() != nullptr && (iequals(c.peek()->text, "at") || c.peek()->text == "+");
    std::optional<LineError> err = readLineTime(c, words[0].column, at);
    if (!err) err = readCommand(c, line, s, refuse_);
    if (!err && s.verb == Verb::Title) err = checkTitle(s, timed, words[0].column);
    if (!err && !c.atEnd()) {
        err = LineError{c.column(), "unexpected " + c.found() + " after the end of the line's command"};
    }
    if (!err) err = checkSpan(s, at);
    if (!err && s.verb == Verb::Command && refuse_ != nullptr) {
        if (const std::string_view why = refuse_(commands()[static_cast<std::size_t>(s.command)]); !why.empty()) {
            err = LineError{s.column, std::string(why)};
        }
    }
    // Last: only a line that is kept opens or goes on with a task or a question.
    if (!err) err = placeInGroup(s, timed, words[0].column);
    if (!err && s.verb == Verb::AnswerStart) at = 0;  // the answer's times count from the give-up
    if (err) {
        // A task whose until line is wrong is not told again as a task without one, nor a question
        // whose correct line is wrong as one without.
        if (iequals(words[0].text, "until")) taskLine_ = 0;
        if (iequals(words[0].text, "correct") && group_ == Group::Question) correctLine_ = -1;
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
    const bool waits = s.verb == Verb::RunUntilQuiet || s.verb == Verb::Expect || s.verb == Verb::Until;
    const Ms span = at + (waits ? s.limit : 0);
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

std::optional<LineError> ScenarioReader::placeInGroup(Step& s, bool timed, int firstColumn) {
    if (group_ == Group::Answer) {
        if (s.verb == Verb::AnswerEnd) {
            // The block's end is its last line: the task's wait goes on after it.
            s.answer = true;
            group_ = Group::Task;
            return std::nullopt;
        }
        if (s.verb != Verb::Command && s.verb != Verb::Run) {
            return LineError{s.column, "an answer block holds commands and run lines only; end it with \"end answer\""};
        }
        s.answer = true;
        return std::nullopt;
    }
    if (isExerciseLine(s.verb) && s.verb != Verb::Ask && timed) {
        return LineError{firstColumn, "\"" + actionWords(s) + "\" takes no time: it belongs to the line before"};
    }
    const auto follows = [&s](std::string_view what) {
        return LineError{s.column, "\"" + actionWords(s) + "\" follows " + std::string(what)};
    };
    switch (s.verb) {
        case Verb::Task: taskLine_ = lineNo_; break;
        case Verb::Until:
            if (taskLine_ == 0) return follows("a task line");
            taskLine_ = 0;
            group_ = Group::Task;
            groupLimit_ = s.limit;
            hasAnswer_ = false;
            break;
        case Verb::Hint:
            if (group_ != Group::Task) return follows("a task's \"until\" line");
            break;
        case Verb::AnswerStart:
            if (group_ != Group::Task) return follows("a task's \"until\" line");
            if (hasAnswer_) return LineError{s.column, "the task has an answer block already"};
            hasAnswer_ = true;
            group_ = Group::Answer;
            groupLine_ = lineNo_;
            closeSegment(0);
            s.answer = true;
            break;
        case Verb::AnswerEnd: return LineError{s.column, "\"end answer\" without an \"answer\" line before it"};
        case Verb::Ask:
            group_ = Group::Question;
            groupLine_ = lineNo_;
            askPick_ = static_cast<Pick>(s.command);
            choices_ = 0;
            correctLine_ = 0;
            break;
        case Verb::Choice:
        case Verb::Correct:
        case Verb::Explain:
        case Verb::Tries:
            if (group_ != Group::Question) return follows("an \"ask\" line");
            if (s.verb == Verb::Choice) {
                if (askPick_ != Pick::Choice)
                    return LineError{s.column, "a question answered by a click has no choices"};
                if (choices_ >= kMaxChoices) return LineError{s.column, "a question has at most 9 choices"};
                ++choices_;
            }
            if (s.verb == Verb::Correct) {
                if (correctLine_ != 0) {
                    return LineError{s.column,
                                     "the question has its answer already, on line " + std::to_string(correctLine_)};
                }
                if (static_cast<Pick>(s.command) != askPick_) {
                    return LineError{s.column,
                                     askPick_ == Pick::Panel  ? "the question asks for a panel: \"correct panel N\""
                                     : askPick_ == Pick::Link ? "the question asks for a link: \"correct link A-B\""
                                                              : "the question has choices: \"correct N\""};
                }
                if (askPick_ == Pick::Choice && s.pick >= choices_) {
                    return LineError{s.column, "there is no choice " + std::to_string(s.pick + 1) +
                                                   " above this line; the question has " + std::to_string(choices_)};
                }
                correctLine_ = lineNo_;
            }
            break;
        default: break;
    }
    return std::nullopt;
}

void ScenarioReader::closeSegment(Ms limit) {
    total_ += cursor_ + limit;
    ++segment_;
    cursor_ = 0;
    afterQuiet_ = false;
}

void ScenarioReader::closeGroup() {
    const std::size_t errors = out_.errors.size() + out_.moreErrors;
    if (group_ == Group::Question) {
        if (askPick_ == Pick::Choice && choices_ < 2) {
            rejectStep(
                groupLine_, Verb::Ask,
                LineError{1, "a question needs at least two \"choice\" lines, or \"pick panel\" or \"pick link\""});
        } else if (correctLine_ == 0) {
            rejectStep(groupLine_, Verb::Ask, LineError{1, "the question has no \"correct\" line"});
        }
    }
    if (group_ == Group::Answer) {
        rejectStep(groupLine_, Verb::AnswerStart, LineError{1, "the answer block has no \"end answer\" line"});
    }
    // A question refused whole waits for nothing: the lines after it go on in its segment.
    const bool refused = out_.errors.size() + out_.moreErrors > errors;
    if (group_ != Group::None && !refused) closeSegment(group_ == Group::Task ? groupLimit_ : 0);
    group_ = Group::None;
}

void ScenarioReader::rejectAt(int line, const LineError& err) {
    auto& kept = out_.errors;
    if (kept.size() < maxErrors_) {
        kept.push_back(ParseError{line, err.column, err.message});
        return;
    }
    ++out_.moreErrors;
    // A task's or a question's error is known only at its end, after errors of later lines: the
    // first ones by line are the ones kept.
    const auto last = std::max_element(kept.begin(), kept.end(),
                                       [](const ParseError& a, const ParseError& b) { return a.line < b.line; });
    if (last != kept.end() && last->line > line) *last = ParseError{line, err.column, err.message};
}

void ScenarioReader::rejectStep(int line, Verb verb, const LineError& err) {
    // The line gives its error in place of its step, as every bad line does.
    auto& steps = out_.steps;
    for (auto it = steps.begin(); it != steps.end(); ++it) {
        if (it->line == line && it->verb == verb) {
            steps.erase(it);
            break;
        }
    }
    rejectAt(line, err);
}

void ScenarioReader::reject(const LineError& err) {
    if (out_.errors.size() < maxErrors_) {
        out_.errors.push_back(ParseError{lineNo_, err.column, err.message});
    } else {
        ++out_.moreErrors;
    }
}

Scenario ScenarioReader::take() {
    closeGroup();
    if (taskLine_ > 0)
        rejectStep(taskLine_, Verb::Task, LineError{1, "a task needs an \"until CONDITION\" line after it"});
    // A question's or a task's errors are known only at its end.
    std::stable_sort(out_.errors.begin(), out_.errors.end(),
                     [](const ParseError& a, const ParseError& b) { return a.line < b.line; });
    return std::move(out_);
}

}  // namespace

Scenario parseScenario(std::string_view text, std::size_t maxErrors, CommandRule refuse) {
    // Editors that save "UTF-8 with BOM" put one in front of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    ScenarioReader reader(maxErrors, refuse);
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
        case Verb::Task: return "task";
        case Verb::Until: return "until";
        case Verb::Hint: return "hint";
        case Verb::AnswerStart: return "answer";
        case Verb::AnswerEnd: return "end answer";
        case Verb::Ask: return "ask";
        case Verb::Choice: return "choice";
        case Verb::Correct: return "correct";
        case Verb::Explain: return "explain";
        case Verb::Tries: return "tries";
    }
    return {};
}

}  // namespace kelvara
