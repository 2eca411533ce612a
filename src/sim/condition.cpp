/*
 * Turns a line of words into a tree of nodes and tests that tree against a running simulation. The
 * reader descends through conjunction, negation and atom, appending each node to one vector, so
 * children are named by index and stand before their parent. On success the finished condition
 * moves out with its root index, its text and the number of words used; on failure only a column
 * and a message come back. Afterwards holds() walks the tree for a yes or no, and reason() walks
 * it again to put the state it finds into words. Both read the simulation afresh on each call and
 * keep nothing between calls.
 */
#include "sim/condition.hpp"

#include "engine/names.hpp"
#include "engine/topology.hpp"
#include "sim/commands.hpp"
#include "sim/scenario.hpp"
#include "sim/simulation.hpp"

#include <cctype>
#include <utility>

namespace kelvara {
namespace {

// Compares without regard to case, so "Panel" and "panel" read alike. The casts matter because
// tolower is undefined for a negative char.
bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The link between panels a and b (0..5), or -1 when they are not neighbours.
int linkBetween(int a, int b) {
    // A hop matches in either direction, so 3-6 and 6-3 give the same link.
    for (const RingHop& hop : kRing) {
        if ((hop.from == a && hop.to == b) || (hop.from == b && hop.to == a)) return hop.link;
    }
    return -1;
}

std::string linkList() {
    std::string out;
    for (std::size_t i = 0; i < kRing.size(); ++i) out += (i > 0 ? ", " : "") + linkName(kRing[i].link);
    return out;
}

// Counts up to this are read; the counters reach it only after days of pressing.
constexpr long long kMaxCount = 999'999'999;

// One alone takes the singular: 0 gives "0 faults", 1 gives "1 fault".
std::string plural(long long n, std::string_view one, std::string_view many) {
    return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

}  // namespace

// Reads the words of one condition, stopping at the first error.
class ConditionReader {
public:
    // Keeps a view of the words, not a copy, so they must outlive the reader. endColumn is the
    // column reported when the line ends too soon.
    ConditionReader(std::span<const ConditionWord> words, int endColumn) : words_(words), endColumn_(endColumn) {}

    // Good for one call per reader, since the condition and the error are moved out of it. Failure
    // is judged by error_, which is set on the paths that return -1. Words after the condition are
    // left unread and are no error here; out.used tells the caller where they begin.
    ConditionRead read() {
        ConditionRead out;
        const int root = conjunction();
        if (!error_.empty()) {
            out.errorColumn = errorColumn_;
            out.error = std::move(error_);
            return out;
        }
        cond_.root_ = root;
        // Rebuilds the text from the consumed words with single blanks, keeping their case and
        // dropping the original spacing.
        for (std::size_t i = 0; i < pos_; ++i) {
            if (i > 0) cond_.text_ += ' ';
            cond_.text_ += words_[i].text;
        }
        out.condition = std::move(cond_);
        out.used = pos_;
        return out;
    }

private:
    using Kind = Condition::Kind;
    using Node = Condition::Node;

    [[nodiscard]] bool atEnd() const { return pos_ >= words_.size(); }
    [[nodiscard]] int column() const { return atEnd() ? endColumn_ : words_[pos_].column; }
    // Moves on only when the word matches, so callers can try alternatives one after another
    // without having to step back.
    bool accept(std::string_view w) {
        if (atEnd() || !same(words_[pos_].text, w)) return false;
        ++pos_;
        return true;
    }
    // Records the first error only: the rest of the line is not read.
    int fail(std::string_view wanted) {
        if (error_.empty()) {
            errorColumn_ = column();
            error_ = "expected " + std::string(wanted) + ", found " +
                     (atEnd() ? std::string("the end of the line") : quotedWord(words_[pos_].text));
        }
        // The -1 stands in for a node index, so a caller can return the result of fail() directly
        // and the callers above it stop too.
        return -1;
    }
    // Returns an index, which stays good while the vector grows; a pointer or reference to a node
    // would not.
    int add(const Node& n) {
        cond_.nodes_.push_back(n);
        return static_cast<int>(cond_.nodes_.size()) - 1;
    }

    // Groups from the left: for three plain parts, "a and b and c" stores a, b, their And, c and
    // the outer And as nodes 0 to 4 and returns 4. It stops at the first word that is not "and"
    // and leaves it unread.
    int conjunction() {
        int left = negation();
        while (left >= 0 && accept("and")) {
            const int right = negation();
            if (right < 0) return -1;
            Node n;
            n.kind = Kind::And;
            n.left = left;
            n.right = right;
            left = add(n);
        }
        return left;
    }

    // Binds tighter than "and", so "not a and b" means "(not a) and b". The recursion lets "not
    // not a" read as well.
    int negation() {
        if (accept("not")) {
            const int inner = negation();
            if (inner < 0) return -1;
            Node n;
            n.kind = Kind::Not;
            n.left = inner;
            return add(n);
        }
        return atom();
    }

    // The first word picks the form. The node is filled in locally and added only once its last
    // word has been read, so a form that fails halfway adds no node.
    int atom() {
        Node n;
        if (accept("panel")) {
            if (!panelNumber(n.panel)) return -1;
            if (accept("shows")) {
                n.kind = Kind::Shows;
                return shownFrom(n);
            }
            if (accept("counts")) {
                n.kind = Kind::Counts;
                if (accept("fires") || accept("fire")) {
                    n.fault = false;
                } else if (accept("faults") || accept("fault")) {
                    n.fault = true;
                } else {
                    return fail("\"fires\" or \"faults\" after \"counts\"");
                }
                if (!count(n.count, "a count such as 1")) return -1;
                return add(n);
            }
            return fail("\"shows\" or \"counts\" after \"panel " + std::to_string(n.panel + 1) + "\"");
        }
        if (accept("every")) {
            if (!accept("panel")) return fail("\"panel\" after \"every\"");
            if (!accept("shows")) return fail("\"shows\" after \"every panel\"");
            n.kind = Kind::Every;
            return shownFrom(n);
        }
        if (accept("link")) {
            if (!linkPair(n.link)) return -1;
            n.kind = Kind::Link;
            if (accept("broken")) {
                n.broken = true;
            } else if (accept("working")) {
                n.broken = false;
            } else {
                return fail("\"broken\" or \"working\" after the link");
            }
            return add(n);
        }
        if (accept("queue")) {
            if (!panelNumber(n.panel)) return -1;
            if (!accept("to"))
                return fail("\"to\" and a neighbouring panel after \"queue " + std::to_string(n.panel + 1) + "\"");
            // Taken before the second panel number is consumed, so that the error for panels that
            // are not neighbours points at that number and not at the word after it.
            const int at = column();
            if (!panelNumber(n.other)) return -1;
            n.link = linkBetween(n.panel, n.other);
            if (n.link < 0) {
                errorColumn_ = at;
                error_ = "panels " + std::to_string(n.panel + 1) + " and " + std::to_string(n.other + 1) +
                         " are not neighbours on the ring; the links are " + linkList();
                return -1;
            }
            // A link has a port at each end; this picks the one on the sending panel. "queue 3 to
            // 6" and "queue 6 to 3" therefore share a link but look at different ports.
            n.port = panelOfPort(LinkEndPort[n.link][0]) == n.panel ? LinkEndPort[n.link][0] : LinkEndPort[n.link][2];
            if (!accept("holds")) return fail("\"holds\" and a number of messages");
            if (!count(n.count, "a number of messages such as 0")) return -1;
            n.kind = Kind::Queue;
            return add(n);
        }
        if (accept("no")) {
            if (!accept("message")) return fail("\"message travels\" after \"no\"");
            if (!accept("travels")) return fail("\"travels\" after \"no message\"");
            n.kind = Kind::Quiet;
            return add(n);
        }
        return fail(
            "a condition: \"panel N shows fire from M\", \"panel N counts fires K\", \"link A-B broken\", "
            "\"queue N to M holds K\", \"no message travels\", \"every panel shows fire from M\" or \"not\"");
    }

    // "fire from M" or "fault from M" ("from panel M" reads too).
    int shownFrom(Node& n) {
        // The caller has already set the kind, and for Shows the panel; this adds fire or fault
        // and the source panel, then stores the node. For Every no single panel is set, because
        // the test loops over them all.
        if (accept("fire")) {
            n.fault = false;
        } else if (accept("fault")) {
            n.fault = true;
        } else {
            return fail("\"fire\" or \"fault\"");
        }
        if (!accept("from")) return fail("\"from\" and a panel number");
        // The result is ignored on purpose: the word is optional here.
        accept("panel");
        if (!panelNumber(n.other)) return -1;
        return add(n);
    }

    // Takes exactly one character from 1 to 6 and stores it counted from 0, so "3" gives 2, while
    // "0", "7" and "12" are refused. On refusal the word stays unread and out is unchanged.
    bool panelNumber(int& out) {
        if (!atEnd()) {
            const std::string_view w = words_[pos_].text;
            if (w.size() == 1 && w[0] >= '1' && w[0] <= '6') {
                out = w[0] - '1';
                ++pos_;
                return true;
            }
        }
        fail("a panel number 1-6");
        return false;
    }

    // Reads a pair as one word, without blanks round the hyphen. A word of the right shape whose
    // panels do not adjoin gets its own message listing the real links; other words get the
    // general one.
    bool linkPair(int& out) {
        if (!atEnd()) {
            const std::string_view w = words_[pos_].text;
            if (w.size() == 3 && w[1] == '-' && w[0] >= '1' && w[0] <= '6' && w[2] >= '1' && w[2] <= '6') {
                out = linkBetween(w[0] - '1', w[2] - '1');
                if (out >= 0) {
                    ++pos_;
                    return true;
                }
                errorColumn_ = column();
                error_ = "panels " + std::string(1, w[0]) + " and " + std::string(1, w[2]) +
                         " are not neighbours on the ring; the links are " + linkList();
                return false;
            }
        }
        fail("a link named by two neighbouring panels, such as 3-6");
        return false;
    }

    bool count(long long& out, std::string_view wanted) {
        if (!atEnd()) {
            const std::string_view w = words_[pos_].text;
            // Nine digits at most keeps stoll well within range, and the largest such number,
            // 999999999, is exactly kMaxCount.
            bool digits = !w.empty() && w.size() <= 9;
            for (const char ch : w) digits = digits && std::isdigit(static_cast<unsigned char>(ch)) != 0;
            if (digits) {
                out = std::stoll(std::string(w));
                ++pos_;
                return out <= kMaxCount;
            }
            // A word made wholly of digits that gets here has more than nine of them, so it is
            // reported as too large. Something like "12x" falls through to the general message, as
            // does a sign or a word.
            if (!w.empty() && std::isdigit(static_cast<unsigned char>(w[0])) != 0) {
                bool all = true;
                for (const char ch : w) all = all && std::isdigit(static_cast<unsigned char>(ch)) != 0;
                if (all) {
                    errorColumn_ = column();
                    error_ = "count too large: at most " + std::to_string(kMaxCount) + ", found " + quotedWord(w);
                    return false;
                }
            }
        }
        fail(wanted);
        return false;
    }

    std::span<const ConditionWord> words_;
    int endColumn_;
    // The next word to read. It only moves forward, and the words before it are the ones that make
    // up the condition's text.
    std::size_t pos_ = 0;
    Condition cond_;
    int errorColumn_ = 0;
    std::string error_;
};

// For a condition that is part of a longer line: the caller must look at used to see whether words
// remain.
ConditionRead readCondition(std::span<const ConditionWord> words, int endColumn) {
    return ConditionReader(words, endColumn).read();
}

// For a text that must be a condition and nothing else. Columns count from 1, and the end of the
// text is one past its last character.
ConditionRead parseCondition(std::string_view text) {
    std::vector<ConditionWord> words;
    std::size_t i = 0;
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (i < text.size()) {
        if (blank(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && !blank(text[j])) ++j;
        words.push_back(ConditionWord{text.substr(i, j - i), static_cast<int>(i) + 1});
        i = j;
    }
    const int end = static_cast<int>(text.size()) + 1;
    ConditionRead r = readCondition(words, end);
    // In "no message travels now" three words are used and a fourth remains, so the error points
    // at "now", column 20. The condition already read is emptied, so that a result with an error
    // does not also carry a usable condition.
    if (r.error.empty() && r.used < words.size()) {
        r.errorColumn = words[r.used].column;
        r.error = "expected \"and\" or the end of the condition, found " + quotedWord(words[r.used].text);
        r.condition = {};
        r.used = 0;
    }
    return r;
}

// Without a root, a condition does not hold and its reason is empty.
bool Condition::holds(const Simulation& sim) const { return root_ >= 0 && holds(sim, root_); }

std::string Condition::reason(const Simulation& sim) const { return root_ >= 0 ? reason(sim, root_) : std::string(); }

namespace {

bool lit(const Simulation& sim, int panel, int source, bool fault) {
    // Lamps are numbered six to a panel, both parts counted from 0: panel 3 showing panel 5 is 6 *
    // 2 + 4 = 16.
    const int indicator = 6 * panel + source;
    return fault ? sim.panels.faultLit(indicator) : sim.panels.fireLit(indicator);
}

// Adds up the queues of all message families at the port, so a condition's number is their total
// and not the length of one queue.
long long waiting(const Simulation& sim, int port) {
    long long n = 0;
    for (int f = 0; f < kFamilies; ++f) n += sim.net.queueSize(port, static_cast<Family>(f));
    return n;
}

std::string shows(int panel, int source, bool fault, bool on) {
    return panelName(panel) + (on ? " shows " : " shows no ") + kindName(fault ? cond::kFault : cond::kFire) +
           " from " + panelName(source);
}

}  // namespace

// Evaluates one node and, through its child indices, those below it. Counts and queue totals must
// match exactly: "counts fires 2" no longer holds once the counter reaches 3.
bool Condition::holds(const Simulation& sim, int i) const {
    const Node& n = nodes_[static_cast<std::size_t>(i)];
    switch (n.kind) {
        case Kind::Shows: return lit(sim, n.panel, n.other, n.fault);
        case Kind::Counts: return (n.fault ? sim.panels.faultCount(n.panel) : sim.panels.fireCount(n.panel)) == n.count;
        case Kind::Link: return sim.links.broken(n.link) == n.broken;
        case Kind::Queue: return waiting(sim, n.port) == n.count;
        case Kind::Quiet: return sim.net.quiet();
        case Kind::Every:
            for (int p = 0; p < kPanels; ++p) {
                if (!lit(sim, p, n.other, n.fault)) return false;
            }
            return true;
        case Kind::Not: return !holds(sim, n.left);
        case Kind::And: return holds(sim, n.left) && holds(sim, n.right);
    }
    return false;
}

// Tells what is so now, whether or not the condition holds, and so the wording comes from the
// simulation and not from what the condition asked for.
std::string Condition::reason(const Simulation& sim, int i) const {
    const Node& n = nodes_[static_cast<std::size_t>(i)];
    switch (n.kind) {
        case Kind::Shows: return shows(n.panel, n.other, n.fault, lit(sim, n.panel, n.other, n.fault));
        case Kind::Counts: {
            const long long c = n.fault ? sim.panels.faultCount(n.panel) : sim.panels.fireCount(n.panel);
            return panelName(n.panel) + " counts " +
                   (n.fault ? plural(c, "fault", "faults") : plural(c, "fire", "fires"));
        }
        case Kind::Link: return "the " + linkWords(n.link) + (sim.links.broken(n.link) ? " is broken" : " is working");
        case Kind::Queue: {
            const long long c = waiting(sim, n.port);
            return panelName(n.panel) + "'s queues towards " + panelName(n.other) +
                   (c == 1 ? " hold 1 message" : " hold " + std::to_string(c) + " messages");
        }
        case Kind::Quiet: return sim.net.quiet() ? "no message travels" : "a message still travels";
        case Kind::Every:
            for (int p = 0; p < kPanels; ++p) {
                // Names the first panel whose lamp is dark, in panel order; later ones are not
                // mentioned.
                if (!lit(sim, p, n.other, n.fault)) return shows(p, n.other, n.fault, false);
            }
            return "every panel shows " + kindName(n.fault ? cond::kFault : cond::kFire) + " from " +
                   panelName(n.other);
        // The inner reason serves unchanged because it states the actual state: "not link 3-6
        // broken" fails with the words that the link is broken.
        case Kind::Not: return reason(sim, n.left);
        case Kind::And:
            // A conjunction that fails is told by its first part that fails; one that holds by both.
            if (!holds(sim, n.left)) return reason(sim, n.left);
            // Reached only when the left part holds. In a chain of several parts the left side is
            // itself a conjunction, so the recursion names the leftmost part that fails.
            if (!holds(sim, n.right)) return reason(sim, n.right);
            return reason(sim, n.left) + " and " + reason(sim, n.right);
    }
    return {};
}

}  // namespace kelvara
