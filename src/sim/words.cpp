/*
 * Turns the events of a run into English sentences and sorts them for display. A RunEvent goes to
 * describe, which picks the wording by the event's kind and hands the longer cases to helpers;
 * these build their text from small phrases for a panel, a link, a message or a queue. Beside the
 * wording, one function files an event under a topic and another gives the panels it concerns as a
 * bit mask. Nothing is kept between calls: the text depends on the arguments and on the constant
 * command, ring and port tables. Panels and links are counted from 0 in the data, and panels from
 * 1 in the text.
 */
#include "sim/words.hpp"

#include "engine/message_kinds.hpp"
#include "engine/network.hpp"
#include "engine/topology.hpp"
#include "sim/commands.hpp"

#include <array>
#include <cstdio>
#include <string_view>

namespace kelvara::words {
namespace {

using std::string;
using std::string_view;

// The panel at the far end of the link a port sits on.
int across(int port) {
    // A port on no link gives a negative number here; it has to be caught before l is used as an
    // index, and the caller then gets -1 in place of a panel.
    const int l = linkOfPort(port);
    if (l < 0) return -1;
    const int a = LinkEndPort[l][0];
    // Entries 0 and 2 of a link's row are the ports at its two ends, so if port is entry 0 the far
    // one is entry 2, and otherwise it is entry 0.
    return panelOfPort(a == port ? LinkEndPort[l][2] : a);
}

// The panel a token arriving at end code `end` of link l comes from.
int cameFrom(int l, int end) { return panelOfPort(LinkEndPort[l][end >= 2 ? 0 : 2]); }

string_view queueName(Family f) {
    switch (f) {
        case Family::HiPanel: return "high-priority queue";
        case Family::LowPanel: return "low-priority queue";
        case Family::HiNet: return "high-priority network queue";
        case Family::LowNet: return "low-priority network queue";
    }
    // Reached when f matches no case, so the sentence still reads.
    return "queue";
}

// "Panel 4's high-priority queue towards Panel 5"
string queueAt(int port, Family f) {
    // The one port gives both panels: panelOfPort the one whose queue it is, across the one it
    // sends to.
    return panel(panelOfPort(port)) + "'s " + string(queueName(f)) + " towards " + panel(across(port));
}

string kindName(i16 cond) {
    switch (cond) {
        case cond::kFire: return "fire";
        case cond::kFault: return "fault";
        case cond::kReset: return "reset";
        case cond::kNetworkBreak: return "network-break message";
        case cond::kPing: return "ping";
        case cond::kDemo: return "demonstration message";
        // The number stays in the text, so that messages of different unknown kinds can be told
        // apart.
        default: return "message of unknown kind " + std::to_string(cond);
    }
}

// What a panel does with the first copy addressed to it.
string_view actionVerb(i16 cond) {
    // Each verb must read on into the text message() gives, as in "Panel 4 resets on reset from
    // Panel 1, #7".
    switch (cond) {
        case cond::kReset: return "resets on";
        case cond::kNetworkBreak: return "shows the Fault label for";
        default: return "shows";
    }
}

// A command as its maker would say it: the user's ("You press FIRE at Panel 1"), a lesson's
// ("The lesson breaks the link between Panel 3 and Panel 6"); the demonstration's buttons tell
// what the demonstration or the lesson in its panel does.
string commandWords(std::size_t index, bool byLesson) {
    const auto table = commands();
    // The index comes from a recorded event; one past the table still gets a sentence instead of a
    // read out of bounds.
    if (index >= table.size()) return "You do something unknown";
    const Command& c = table[index];
    struct Said {
        string_view control;
        string_view verb;  // "press" or "choose"
        string_view what;
        string_view lesson = {};  // the lesson's verb, where it is not "presses" or "chooses"
    };
    // Looked up by the control's name, not by position, so the rows may stand in any order. A
    // filled last column replaces both verb and what, so it must be a whole phrase by itself. The
    // '#' in a caption is a placeholder for a panel number, filled in below. The array's size has
    // to grow with the rows.
    static constexpr std::array<Said, 25> kSaid{{
        {"cmdFire", "press", "FIRE"},
        {"cmdFault", "press", "FAULT"},
        {"cmdReset", "press", "RESET"},
        {"cmdBreakLink", "press", "Break Link", "breaks"},
        {"cmdRestoreLink", "press", "Restore", "restores"},
        {"cmdPause", "press", "Pause", "pauses the clock"},
        {"cmdStep", "press", "Step: one tick", "steps the clock one tick"},
        {"cmdRestart", "press", "Restart", "restarts the clock"},
        {"cmdClear", "press", "Clear", "clears the network"},
        {"cmdTimeStart", "press", "Start on the event timer"},
        {"cmdTimeStop", "press", "Stop on the event timer"},
        {"cmdTimeSave", "press", "Save on the event timer"},
        {"mnuSlow", "choose", "Speed: Slow", "sets the speed to Slow"},
        {"mnuNormal", "choose", "Speed: Normal", "sets the speed to Normal"},
        {"mnuAllFault", "choose", "All Panels Fault"},
        {"mnuFillFault", "choose", "Fill Fault Buffers"},
        {"mnuAllFire", "choose", "All Panels Fire"},
        {"mnuFillFire", "choose", "Fill Fire Buffers"},
        {"mnuAllFireFault", "choose", "All Panels Fire and Fault"},
        {"mnuFill", "choose", "Fill Panel # Buffers"},
        {"mnuFillAll", "choose", "Fill All Event Buffers"},
        {"mnuPing", "choose", "Pings"},
        {"mnuTimer", "choose", "Event Timer"},
        {"mnuDemo", "choose", "Demonstration"},
        {"mnuExit", "choose", "Exit"},
    }};
    // The four buttons of the demonstration's panel move the demonstration, or the lesson that
    // plays in it (their words start "lesson ").
    struct Moves {
        string_view control;
        string_view caption;
        string_view does;  // what its owner does
    };
    static constexpr std::array<Moves, 4> kMoves{{
        {"cmdDemoRepeat", "Replay", "plays its step again"},
        {"cmdDemoBack", "Previous", "goes back a step"},
        {"cmdDemoNext", "Next", "goes on"},
        {"cmdEndDemo", "End", "closes"},
    }};
    // These buttons are looked for first and return at once, so byLesson has no effect on them:
    // what matters is who owns the panel, not who pressed.
    for (const Moves& m : kMoves) {
        if (m.control != c.control) continue;
        // The control's name is the same for both owners; the command's words are what tells them
        // apart.
        const string_view owner = c.words.starts_with("lesson ") ? "the lesson" : "the demonstration";
        return string(m.caption) + ": " + string(owner) + " " + string(m.does);
    }
    for (const Said& s : kSaid) {
        if (s.control != c.control) continue;
        string out;
        if (byLesson) {
            out = "The lesson ";
            // With no verb of its own a lesson borrows the user's: "The lesson presses FIRE at
            // Panel 1", but "The lesson breaks the link between Panel 3 and Panel 6".
            out += s.lesson.empty() ? (s.verb == "press" ? "presses " : "chooses ") : string(s.lesson);
            if (s.lesson.empty()) out += s.what;
        } else {
            out = "You " + string(s.verb) + " " + string(s.what);
        }
        // For a command with index 2, "Fill Panel # Buffers" becomes "Fill Panel 3 Buffers".
        if (const auto hash = out.find('#'); hash != string::npos) out.replace(hash, 1, std::to_string(c.index + 1));
        if (c.control == "cmdFire" || c.control == "cmdFault" || c.control == "cmdReset") {
            out += " at " + panel(c.index);
        } else if (c.control == "cmdBreakLink" || c.control == "cmdRestoreLink") {
            // The lesson's verb takes the link as its object ("breaks the link"), while the user
            // presses a button "on the link".
            out += byLesson ? " the " + link(c.index) : " on the " + link(c.index);
        }
        return out;
    }
    // A control in neither table falls back to the command's own words, so a new row of the
    // command table is still described.
    return (byLesson ? "The lesson: " : "You: ") + c.words;
}

// Builds the sentence in two halves: detail says what the arrival meant to the panel, then onward
// says what became of the copy. The sender is not stored as such; it is worked out from the link
// and the end code the token arrived at.
string delivered(const RunEvent& e) {
    const string msg = message(e.msg);
    const string at = panel(e.panel);
    const int from = cameFrom(e.link, e.end);
    const string side = panel(from) + "'s side";
    string out;
    switch (static_cast<Receipt>(e.detail)) {
        case Receipt::Acted:
            out = at + " " + string(actionVerb(e.msg.cond)) + " " + msg + ": first copy, came from " + side;
            break;
        case Receipt::Passed: out = msg + " passes " + at + ", came from " + side; break;
        case Receipt::Second: out = at + " gets the second copy of " + msg + " from " + side + ": nothing new"; break;
        case Receipt::Reflected: out = at + " gets " + msg + ", turned back at a break, from " + side; break;
        // The copy's journey is over, so this returns before the second half could add anything
        // about passing it on.
        case Receipt::Home: return msg + " is back home at " + at + ": this copy ends";
    }
    switch (static_cast<Onward>(e.onward)) {
        case Onward::Forwarded: out += "; passed on towards " + panel(across(e.port)); break;
        case Onward::Bounced: out += "; reflected at the broken " + link(linkOfPort(e.port)); break;
        // The full queue depends on where the copy was headed. At a break it is the one back over
        // the arrival link: for end code 3 the index is 2, the receiving panel's own port, while
        // cameFrom reads entry 0, the sender's. The end code must be at least 1 for this index.
        case Onward::Dropped: {
            // Beside a break the copy would have gone back the way it came.
            const int port = e.atBreak ? LinkEndPort[e.link][e.end - 1] : e.port;
            out += "; dropped: " + queueAt(port, e.family) + " is full";
            break;
        }
        // Two different endings share this value, and atBreak tells which of them it was.
        case Onward::Ended:
            out += e.atBreak ? "; ends here, beside a second break" : "; ends here: no panel passes this kind on";
            break;
    }
    return out;
}

string removed(const RunEvent& e) {
    const string msg = message(e.msg);
    // Any reason other than LostWithLink is worded as a Clear, so a further reason would need its
    // own text here.
    const bool lost = static_cast<Removal>(e.detail) == Removal::LostWithLink;
    // A link of 0 or more means the message was riding on that link's token; a negative one means
    // it was still queued, and then panel and port say where.
    if (e.link >= 0) {
        return lost ? msg + " is lost with the breaking " + link(e.link)
                    : msg + " on the token of " + link(e.link) + " is discarded by Clear";
    }
    const string where = msg + " waiting at " + panel(e.panel);
    return lost ? where + " is lost: the " + link(linkOfPort(e.port)) + " broke" : where + " is discarded by Clear";
}

}  // namespace

// Gives minutes, seconds and milliseconds, with hours in front once there are any: 65250 becomes
// "1:05.250" and 3723004 becomes "1:02:03.004". The leading figure is not padded. A negative time
// is shown as 0.
string clock(Ms t) {
    if (t < 0) t = 0;
    const Ms ms = t % 1000;
    const Ms s = (t / 1000) % 60;
    const Ms m = (t / 60'000) % 60;
    const Ms h = t / 3'600'000;
    std::array<char, 40> buf{};
    if (h > 0) {
        // The casts make the arguments match %lld whatever integer type Ms is, and snprintf cuts
        // the text short rather than write past the buffer.
        std::snprintf(buf.data(), buf.size(), "%lld:%02lld:%02lld.%03lld", static_cast<long long>(h),
                      static_cast<long long>(m), static_cast<long long>(s), static_cast<long long>(ms));
    } else {
        std::snprintf(buf.data(), buf.size(), "%lld:%02lld.%03lld", static_cast<long long>(m),
                      static_cast<long long>(s), static_cast<long long>(ms));
    }
    return buf.data();
}

string moment(Ms t, std::int64_t tick) { return clock(t) + " \u00b7 tick " + std::to_string(tick); }

string panel(int p) { return "Panel " + std::to_string(p + 1); }

string message(const Message& m) {
    return kindName(m.cond) + " from " + panel(m.source) + ", #" + std::to_string(m.sequence);
}

// Finds the hop of the ring that uses the link, so the two panels are named in the ring's order.
// The text has no article; callers put "the" or "The" before it. A number on no hop gives plain
// "link".
string link(int l) {
    for (const RingHop& hop : kRing) {
        if (hop.link == l) return "link between " + panel(hop.from) + " and " + panel(hop.to);
    }
    return "link";
}

// A lesson's check, the learner's answer, a hint or a task's end.
string exercise(const RunEvent& e) {
    // In an exercise event, command holds a line number of the scenario, not a place in the
    // command table as it does in a Command event.
    const string at = "line " + std::to_string(e.command);
    switch (static_cast<ExerciseStep>(e.detail)) {
        case ExerciseStep::Check:
            return "The lesson checks " + at + (e.onward != 0 ? ": it holds" : ": it does not hold");
        case ExerciseStep::Answer: {
            // The kind of answer shows in which field is set: panel is tried first, then link, and
            // if both are negative, port is the choice counted from 0, so port 1 reads "choice 2".
            const string what = e.panel >= 0  ? panel(e.panel)
                                : e.link >= 0 ? "link " + linkName(e.link)
                                              : "choice " + std::to_string(e.port + 1);
            return "You answer " + what + (e.onward != 0 ? ": right" : ": wrong");
        }
        case ExerciseStep::Hint: return "The lesson gives the hint on " + at;
        case ExerciseStep::TaskDone:
            // A nonzero onward means the learner brought it about.
            return e.onward != 0 ? "You do the task of " + at : "The task of " + at + " is shown done";
        case ExerciseStep::GaveUp: return "You give up the task of " + at;
    }
    return "The lesson's exercise";
}

string describe(const RunEvent& e) {
    switch (e.kind) {
        case EventKind::Command: return commandWords(e.command, e.detail == kByLesson);
        case EventKind::Branched: return "You go on from " + clock(e.time) + "; the run you left is kept";
        case EventKind::Exercise: return exercise(e);
        case EventKind::Created: return message(e.msg) + " waits in " + queueAt(e.port, e.family);
        case EventKind::Refused:
            // Any refusal other than a closed port is told as a full queue.
            if (static_cast<Refusal>(e.detail) == Refusal::PortClosed) {
                return message(e.msg) + " has no way towards " + panel(across(e.port)) + ": the " +
                       link(linkOfPort(e.port)) + " is broken";
            }
            return message(e.msg) + " refused: " + queueAt(e.port, e.family) + " is full";
        case EventKind::Loaded:
            return message(e.msg) + " leaves " + panel(e.panel) + " on the token towards " + panel(across(e.port));
        case EventKind::Delivered: return delivered(e);
        case EventKind::Removed: return removed(e);
        case EventKind::LinkBroken: return "The " + link(e.link) + " is broken";
        case EventKind::LinkRestored: return "The " + link(e.link) + " is restored";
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
            return panel(e.panel) + " sends " + message(e.msg) + " again over the restored " + link(e.link) +
                   (static_cast<Onward>(e.onward) == Onward::Dropped
                        ? ", but " + queueAt(e.port, e.family) + " is full: the copy is dropped"
                        : " to " + panel(across(e.port)) + ", which never had it");
    }
    // An event of a kind without a case above gives an empty string.
    return {};
}

// The time shown is the caller's, not e.time, so the two may differ.
string line(const RunEvent& e, Ms time) { return clock(time) + "  " + describe(e); }

Topic topic(const RunEvent& e) {
    switch (e.kind) {
        case EventKind::Created:
        case EventKind::Refused:
        case EventKind::Loaded:
        case EventKind::Delivered:
        case EventKind::Removed:
        case EventKind::Resent:
            // Kind n becomes topic n - 1, so the Topic values must stay in the same order as the
            // message kinds. The range test keeps an unknown kind from being cast to a topic that
            // does not exist.
            if (e.msg.cond >= cond::kFire && e.msg.cond <= cond::kDemo) return static_cast<Topic>(e.msg.cond - 1);
            return Topic::Other;
        default: return Topic::Other;
    }
}

const char* topicName(Topic t) {
    switch (t) {
        case Topic::Fire: return "Fire";
        case Topic::Fault: return "Fault";
        case Topic::Reset: return "Reset";
        case Topic::NetworkBreak: return "Network break";
        case Topic::Ping: return "Ping";
        case Topic::Demonstration: return "Demonstration";
        case Topic::Other: return "Commands, links and clock";
    }
    return "";
}

// Bit p stands for panel p: breaking the link between Panel 3 and Panel 6 sets bits 2 and 5, which
// is 36. An event that concerns no panel gives 0.
unsigned panels(const RunEvent& e) {
    unsigned bits = 0;
    const auto add = [&bits](int p) {
        // Fields that do not apply may be negative, and shifting by a negative count is undefined,
        // so such numbers are passed over here once for all callers.
        if (p >= 0 && p < kPanels) bits |= 1U << p;
    };
    add(e.panel);
    // The source counts only where topic has found a message of a known kind; in other events the
    // message field need not mean anything.
    if (topic(e) != Topic::Other) add(e.msg.source);
    // A delivery concerns the panel that received it and the message's source, so the panel at the
    // sending end of the link is left out.
    if (e.link >= 0 && e.kind != EventKind::Delivered) {
        add(panelOfPort(LinkEndPort[e.link][0]));
        add(panelOfPort(LinkEndPort[e.link][2]));
    }
    if (e.kind == EventKind::Command) {
        const auto table = commands();
        if (e.command < table.size()) {
            const Command& c = table[e.command];
            if (c.control == "cmdFire" || c.control == "cmdFault" || c.control == "cmdReset" ||
                c.control == "mnuFill") {
                // For these commands index is a panel; for the two link commands below it is a
                // link, and both of its end panels are marked. Other commands add none.
                add(c.index);
            } else if (c.control == "cmdBreakLink" || c.control == "cmdRestoreLink") {
                add(panelOfPort(LinkEndPort[c.index][0]));
                add(panelOfPort(LinkEndPort[c.index][2]));
            }
        }
    }
    return bits;
}

}  // namespace kelvara::words
