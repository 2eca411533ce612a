#pragma once
// Conditions over what the network shows ("panel 4 shows fire from 1", "link 3-6 broken", "no
// message travels", joined by "and" and turned by "not"): one small language, read the same way by
// a scenario's expect line, a lesson's task and a front end, and decided on the simulation's state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

class Simulation;

// One word of a line, with its 1-based column, as the scenario reader splits lines.
struct ConditionWord {
    std::string_view text;
    int column = 0;
};

class Condition {
public:
    enum class Kind : std::uint8_t {
        Shows,   // panel `panel` shows fire (or fault) from `other`
        Counts,  // panel `panel` counts fires (or faults) `count`
        Link,    // link `link` broken (or working)
        Queue,   // the port of panel `panel` towards `other` holds `count` messages
        Quiet,   // no message travels
        Every,   // every panel shows fire (or fault) from `other`
        Not,     // not `left`
        And,     // `left` and `right`
    };
    struct Node {
        Kind kind = Kind::Quiet;
        int panel = -1;       // 0..5
        int other = -1;       // 0..5
        int link = -1;        // 0..5
        int port = -1;        // Queue: the port of `panel` on the link to `other`
        bool fault = false;   // Shows, Counts, Every: faults rather than fires
        bool broken = false;  // Link
        long long count = 0;  // Counts, Queue
        int left = -1;
        int right = -1;
    };

    [[nodiscard]] bool empty() const { return nodes_.empty(); }
    // The condition as written, its words joined by one blank: "panel 4 shows fire from 1".
    [[nodiscard]] const std::string& text() const { return text_; }

    // Whether it holds on sim now.
    [[nodiscard]] bool holds(const Simulation& sim) const;
    // What the network shows that decides it, in the History's words: for a condition that does not
    // hold, why not ("Panel 4 shows no fire from Panel 1").
    [[nodiscard]] std::string reason(const Simulation& sim) const;

    bool operator==(const Condition&) const = default;

private:
    friend class ConditionReader;
    [[nodiscard]] bool holds(const Simulation& sim, int i) const;
    [[nodiscard]] std::string reason(const Simulation& sim, int i) const;

    std::vector<Node> nodes_;
    int root_ = -1;
    std::string text_;
};

// What was read: the condition and how many words it took, or where it went wrong and what was
// expected there (the scenario language's errors).
struct ConditionRead {
    Condition condition;
    std::size_t used = 0;
    int errorColumn = 0;
    std::string error;  // "" when it read
};

// Reads a condition from the start of words; it ends before the first word that cannot go on it
// (such as "within"), which the caller reads. endColumn is the column just past the line.
ConditionRead readCondition(std::span<const ConditionWord> words, int endColumn);

// A whole text as one condition ("panel 4 shows fire from 1 and not link 3-6 broken"), for the
// front ends and the tests: an error when anything is left over.
ConditionRead parseCondition(std::string_view text);

}  // namespace kelvara
