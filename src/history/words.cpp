/*
 * Turns run events into English sentences, and sorts them by subject and by the panels they
 * concern. An event's kind picks the wording in describe, which hands commands, deliveries,
 * removals and exercise steps to helpers of their own; line puts the clock time in front. The same
 * event fields mean different things from one kind to the next, so each branch reads only those
 * its kind uses. Nothing here keeps state: texts come from the event plus fixed tables of
 * commands, controls, links and message kinds. The text, CSV and lesson writers take their wording
 * from here.
 */
#include "history/words.hpp"

#include "engine/message_kinds.hpp"
#include "engine/names.hpp"
#include "engine/network.hpp"
#include "engine/topology.hpp"
#include "sim/catalogue.hpp"
#include "sim/commands.hpp"

#include <array>
#include <cstdio>
#include <string_view>

namespace kelvara::words {
namespace {

using std::string;
using std::string_view;

// The panel a token arriving at end code `end` of link l comes from.
int cameFrom(int l, int end) { return panelOfPort(LinkEndPort[l][end >= 2 ? 0 : 2]); }

string_view queueName(Family f) {
    switch (f) {
        case Family::HiPanel: return "high-priority queue";
        case Family::LowPanel: return "low-priority queue";
        case Family::HiNet: return "high-priority network queue";
        case Family::LowNet: return "low-priority network queue";
    }
    return "queue";
}

// "Panel 4's high-priority queue towards Panel 5"
string queueAt(int port, Family f) {
    return panelName(panelOfPort(port)) + "'s " + string(queueName(f)) + " towards " + panelName(panelAcross(port));
}

// What a panel does with the first copy addressed to it.
string_view actionVerb(i16 cond) {
    switch (cond) {
        case cond::kReset: return "resets on";
        case cond::kNetworkBreak: return "shows the Fault label for";
        default: return "shows";
    }
}

// What {panel} and {link} stand for in a command's sentence: the panel or the link of its index.
string indexWords(const Command& c, std::string_view name) {
    // The index has no type of its own: the placeholder in the pattern decides whether it is read
    // as a panel or as a link.
    if (name == "panel") return panelName(c.index);
    if (name == "link") return linkWords(c.index);
    return {};
}

// A command as its maker would say it, in the words of its control's catalogue row: the user's
// ("You press FIRE at Panel 1"), a lesson's ("The lesson breaks the link between Panel 3 and
// Panel 6"); the demonstration panel's buttons tell what the demonstration or the lesson in its
// panel does (a lesson's commands are those whose words start "lesson ").
string commandWords(std::size_t index, bool byLesson) {
    const auto table = commands();
    if (index >= table.size()) return "You do something unknown";
    const Command& c = table[index];
    const ControlFacts& facts = factsOf(c.control);
    const string_view pattern = byLesson ? facts.lessonSaid : facts.said;
    // A control without a sentence falls back to the bare command, so "save run" would read "You:
    // save run".
    if (pattern.empty()) return (byLesson ? "The lesson: " : "You: ") + c.words;
    // Caption and owner are settled in the callback, panel and link by indexWords; a placeholder
    // with any other name becomes empty text.
    return fillIn(pattern, [&](string_view name) -> string {
        if (name == "caption") return string(facts.caption);
        if (name == "owner") return c.words.starts_with("lesson ") ? "the lesson" : "the demonstration";
        return indexWords(c, name);
    });
}

// Joins two clauses: what the panel made of the copy, from detail, then what became of the copy,
// from onward. A second copy might read "Panel 4 gets the second copy of ... from Panel 3's side:
// nothing new; passed on towards Panel 5".
string delivered(const RunEvent& e) {
    const string msg = message(e.msg);
    const string at = panelName(e.panel);
    // Looked up before the receipt is known, so every Delivered event needs a valid link and end,
    // even one whose sentence leaves the side out.
    const int from = cameFrom(e.link, e.end);
    const string side = panelName(from) + "'s side";
    string out;
    switch (static_cast<Receipt>(e.detail)) {
        case Receipt::Acted:
            out = at + " " + string(actionVerb(e.msg.cond)) + " " + msg + ": first copy, came from " + side;
            break;
        case Receipt::Passed: out = msg + " passes " + at + ", came from " + side; break;
        case Receipt::Second: out = at + " gets the second copy of " + msg + " from " + side + ": nothing new"; break;
        case Receipt::Reflected: out = at + " gets " + msg + ", turned back at a break, from " + side; break;
        // Returns at once, because a copy that is home has no onward clause.
        case Receipt::Home: return msg + " is back home at " + at + ": this copy ends";
    }
    switch (static_cast<Onward>(e.onward)) {
        case Onward::Forwarded: out += "; passed on towards " + panelName(panelAcross(e.port)); break;
        case Onward::Bounced: out += "; reflected at the broken " + linkWords(linkOfPort(e.port)); break;
        // With atBreak set, the full queue is at an end of the link the copy arrived over, found
        // by end - 1, so end must be at least 1 there. Otherwise the event's own port names the
        // queue.
        case Onward::Dropped: {
            // Beside a break the copy would have gone back the way it came.
            const int port = e.atBreak ? LinkEndPort[e.link][e.end - 1] : e.port;
            out += "; dropped: " + queueAt(port, e.family) + " is full";
            break;
        }
        case Onward::Ended:
            out += e.atBreak ? "; ends here, beside a second break" : "; ends here: no panel passes this kind on";
            break;
    }
    return out;
}

string removed(const RunEvent& e) {
    const string msg = message(e.msg);
    const bool lost = static_cast<Removal>(e.detail) == Removal::LostWithLink;
    // A link of 0 or more means the copy was riding on that link's token. A negative one means it
    // was still queued, and only then are panel and port read.
    if (e.link >= 0) {
        return lost ? msg + " is lost with the breaking " + linkWords(e.link)
                    : msg + " on the token of " + linkWords(e.link) + " is discarded by Clear";
    }
    const string where = msg + " waiting at " + panelName(e.panel);
    return lost ? where + " is lost: the " + linkWords(linkOfPort(e.port)) + " broke"
                : where + " is discarded by Clear";
}

}  // namespace

string clock(Ms t) {
    if (t < 0) t = 0;
    const Ms ms = t % 1000;
    const Ms s = (t / 1000) % 60;
    const Ms m = (t / 60'000) % 60;
    const Ms h = t / 3'600'000;
    std::array<char, 40> buf{};
    if (h > 0) {
        std::snprintf(buf.data(), buf.size(), "%lld:%02lld:%02lld.%03lld", static_cast<long long>(h),
                      static_cast<long long>(m), static_cast<long long>(s), static_cast<long long>(ms));
    } else {
        std::snprintf(buf.data(), buf.size(), "%lld:%02lld.%03lld", static_cast<long long>(m),
                      static_cast<long long>(s), static_cast<long long>(ms));
    }
    return buf.data();
}

string moment(Ms t, std::int64_t tick) { return clock(t) + " \u00b7 tick " + std::to_string(tick); }

string message(const Message& m) {
    return kindName(m.cond) + " from " + panelName(m.source) + ", #" + std::to_string(m.sequence);
}

// A lesson's check, the learner's answer, a hint or a task's end.
string exercise(const RunEvent& e) {
    // Exercise events carry the lesson's line number in command, and use onward as a yes or no
    // flag.
    const string at = "line " + std::to_string(e.command);
    switch (static_cast<ExerciseStep>(e.detail)) {
        case ExerciseStep::Check:
            return "The lesson checks " + at + (e.onward != 0 ? ": it holds" : ": it does not hold");
        case ExerciseStep::Answer: {
            // The first field set wins: panel, then link, then choice. Choices are stored from 0
            // and told from 1, so port 0 reads "choice 1".
            const string what = e.panel >= 0  ? panelName(e.panel)
                                : e.link >= 0 ? "link " + linkName(e.link)
                                              : "choice " + std::to_string(e.port + 1);
            return "You answer " + what + (e.onward != 0 ? ": right" : ": wrong");
        }
        case ExerciseStep::Hint: return "The lesson gives the hint on " + at;
        case ExerciseStep::TaskDone:
            return e.onward != 0 ? "You do the task of " + at : "The task of " + at + " is shown done";
        case ExerciseStep::GaveUp: return "You give up the task of " + at;
    }
    return "The lesson's exercise";
}

// A saved lesson's captions come from an event with just its command index filled in, so the
// Command case must not depend on panel, link or time.
string describe(const RunEvent& e) {
    switch (e.kind) {
        case EventKind::Command: return commandWords(e.command, e.detail == kByLesson);
        case EventKind::Branched: return "You go on from " + clock(e.time) + "; the run you left is kept";
        case EventKind::Exercise: return exercise(e);
        case EventKind::Created: return message(e.msg) + " waits in " + queueAt(e.port, e.family);
        case EventKind::Refused:
            if (static_cast<Refusal>(e.detail) == Refusal::PortClosed) {
                return message(e.msg) + " has no way towards " + panelName(panelAcross(e.port)) + ": the " +
                       linkWords(linkOfPort(e.port)) + " is broken";
            }
            // Every refusal other than a closed port is told as a full queue.
            return message(e.msg) + " refused: " + queueAt(e.port, e.family) + " is full";
        case EventKind::Loaded:
            return message(e.msg) + " leaves " + panelName(e.panel) + " on the token towards " +
                   panelName(panelAcross(e.port));
        case EventKind::Delivered: return delivered(e);
        case EventKind::Removed: return removed(e);
        case EventKind::LinkBroken: return "The " + linkWords(e.link) + " is broken";
        case EventKind::LinkRestored: return "The " + linkWords(e.link) + " is restored";
        case EventKind::PingsOn: return "Pings are on: the panels ping the ring in turn";
        case EventKind::PingsOff: return "Pings are off";
        case EventKind::Speed:
            return e.speed == Network::kNormalSpeed
                       ? "The tokens run at Normal speed"
                       : (e.speed == Network::kSlowSpeed ? "The tokens run at Slow speed"
                                                         : "The tokens run at speed " + std::to_string(e.speed));
        case EventKind::Paused: return "The clock is paused: the tokens stand still";
        case EventKind::Resumed: return "The clock runs again";
        case EventKind::Resent:
            // The last copy ended, and a link restored since joins a panel that never had it.
            return panelName(e.panel) + " sends " + message(e.msg) + " again over the restored " + linkWords(e.link) +
                   (static_cast<Onward>(e.onward) == Onward::Dropped
                        ? ", but " + queueAt(e.port, e.family) + " is full: the copy is dropped"
                        : " to " + panelName(panelAcross(e.port)) + ", which never had it");
    }
    return {};
}

// The time in front is the caller's, but a Branched sentence still tells the event's own time.
string line(const RunEvent& e, Ms time) { return clock(time) + "  " + describe(e); }

Topic topic(const RunEvent& e) {
    switch (e.kind) {
        case EventKind::Created:
        case EventKind::Refused:
        case EventKind::Loaded:
        case EventKind::Delivered:
        case EventKind::Removed:
        case EventKind::Resent:
            // The topic is the kind's position in kMessageKinds, so kindOf must point into that
            // table: its third entry gives topic 2. topicName uses the number as an index again,
            // so kOtherTopic must differ from every position.
            if (const MessageKind* kind = kindOf(e.msg.cond)) return static_cast<Topic>(kind - kMessageKinds.data());
            return kOtherTopic;
        default: return kOtherTopic;
    }
}

string topicName(Topic t) {
    if (t == kOtherTopic) return "Commands, links and clock";
    // A message's topic is its kind's label, as a heading: "Network break".
    const auto k = static_cast<std::size_t>(t);
    string out(k < kMessageKinds.size() ? kMessageKinds[k].label : "");
    // Plain ASCII arithmetic, right only for a label starting with a lower-case letter: 'n' is 110
    // - 97 + 65 = 78, 'N'.
    if (!out.empty()) out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// Bit p stands for panel p, so panels 0 and 3 give 1 + 8 = 9. Numbers out of range, such as the -1
// of an unset field, add nothing and never reach the shift.
unsigned panels(const RunEvent& e) {
    unsigned bits = 0;
    const auto add = [&bits](int p) {
        if (p >= 0 && p < kPanels) bits |= 1U << p;
    };
    add(e.panel);
    // The source counts only where topic finds a message kind; other events have no message to
    // read.
    if (topic(e) != kOtherTopic) add(e.msg.source);
    // Both ends of the link count, except for a delivery, which belongs to the receiving panel and
    // the message's source alone.
    if (e.link >= 0 && e.kind != EventKind::Delivered) {
        add(panelOfPort(LinkEndPort[e.link][0]));
        add(panelOfPort(LinkEndPort[e.link][2]));
    }
    if (e.kind == EventKind::Command) {
        const auto table = commands();
        if (e.command < table.size()) {
            // The panels its sentence names.
            const Command& c = table[e.command];
            // The user's pattern decides even for a lesson's command, so a panel or link named
            // only in lessonSaid adds no bits.
            const string_view said = factsOf(c.control).said;
            if (mentions(said, "panel")) add(c.index);
            if (mentions(said, "link")) {
                add(panelOfPort(LinkEndPort[c.index][0]));
                add(panelOfPort(LinkEndPort[c.index][2]));
            }
        }
    }
    return bits;
}

}  // namespace kelvara::words
