/*
 * Builds the spoken name of a control by picking a text pattern from its facts and filling the
 * placeholders from its index and its current state. The helpers in the unnamed namespace each
 * word one kind of placeholder: a queue's figure, a token's load, the panel meant. Tooltips are
 * chosen in a similar way, without placeholders. The legend is a fixed table, which the chart's
 * key also reads. Nothing here keeps state between calls, so a name depends on its arguments and
 * the constant tables alone.
 */
#include "view/accessible.hpp"

#include "engine/message.hpp"
#include "engine/message_kinds.hpp"
#include "engine/names.hpp"
#include "engine/topology.hpp"
#include "sim/catalogue.hpp"

#include <array>
#include <charconv>

namespace kelvara::view {
namespace {

std::string_view familyWords(Family f) {
    switch (f) {
        case Family::HiPanel: return "high priority, own messages";
        case Family::LowPanel: return "low priority, own messages";
        case Family::HiNet: return "high priority, passed on";
        // Leaves the switch for the return below, which also serves any value outside the four
        // families.
        case Family::LowNet: break;
    }
    return "low priority, passed on";
}

// The kinds a passed-on queue's colour stands for: the kinds that join it and colour it so.
std::string passedOnKinds(Family f, Colour back) {
    std::string out;
    for (const MessageKind& k : kMessageKinds) {
        // Both must match: the same colour may stand for other kinds in the other passed-on
        // family.
        if (k.onward != f || k.countColour != back) continue;
        if (!out.empty()) out += " or ";
        out += k.label;
    }
    return out;
}

// A count box's figure: its length, or "cut off" at a closed port, and the kind last added to a
// passed-on queue.
std::string queueWords(Family f, const ControlState& now) {
    if (now.text.empty()) return "cut off";
    std::string s = now.text;
    // Own-message queues skip this, since their family words already say all their colour does;
    // grey means that nothing waits.
    if ((f == Family::HiNet || f == Family::LowNet) && now.back != colour::kGrey) {
        const std::string kinds = passedOnKinds(f, now.back);
        if (!kinds.empty()) s += ", last added " + kinds;
    }
    return s;
}

std::string carriedWords(const ControlState& now) {
    if (now.carried == 0) return "empty";
    const std::string_view kind = kindLabel(now.carried);
    // The token's number is its sender's, counted from 1.
    int sender = 0;
    // A token showing "3" gives sender 3, and panelName gets 2 because it counts panels from 0.
    std::from_chars(now.text.data(), now.text.data() + now.text.size(), sender);
    return std::string(kind.empty() ? "message" : kind) + " from " + panelName(sender - 1);
}

// The panel a placeholder stands for, by what the control's index counts.
int panelOf(Counts counts, int index, bool other) {
    switch (counts) {
        case Counts::Panel: return index;
        // Lamps are numbered panel by panel, one for each sender: with six panels, index 8 is the
        // lamp on panel 1 (8 / 6) for messages from panel 2 (8 % 6), both counted from 0.
        case Counts::Lamp: return other ? index % kPanels : index / kPanels;
        case Counts::Port: return other ? panelAcross(index) : panelOfPort(index);
        default: return -1;
    }
}

}  // namespace

std::string_view clientName() { return "Ring of six panels"; }

// Reads text, back, lit, carried and lesson from the state; nameMayChange compares just these, so
// a further field used here must be added there, or a changed name goes unnoticed. The control
// must be a valid index, as it is not checked.
std::string accessibleName(int control, const ControlState& now) {
    const Control& c = controls()[static_cast<std::size_t>(control)];
    const ControlFacts& facts = factsOf(c.name);
    std::string_view pattern = facts.spoken;
    if (now.lesson && !facts.spokenInLesson.empty()) pattern = facts.spokenInLesson;
    // Comes after the lesson's choice and so overrides it: a blank control in a lesson gets the
    // blank pattern if it has one.
    if (now.text.empty() && !facts.spokenBlank.empty()) pattern = facts.spokenBlank;
    if (pattern.empty()) return now.text;  // Pause, Step, Restart, Clear: their captions say it
    return fillIn(pattern, [&](std::string_view name) -> std::string {
        if (name == "text") return now.text;
        if (name == "caption") return std::string(c.caption);
        if (name == "panel" || name == "other") return panelName(panelOf(facts.counts, c.index, name == "other"));
        if (name == "link") return linkWords(c.index);
        if (name == "linkName") return linkName(c.index);
        if (name == "lit") return now.lit ? "lit" : "unlit";
        if (name == "carried") return carriedWords(now);
        // These two placeholders have a meaning for count boxes only; on any other control they
        // fall through to the empty string, as an unknown placeholder does.
        if (const auto family = countBoxFamily(c.name)) {
            if (name == "family") return std::string(familyWords(*family));
            if (name == "queue") return queueWords(*family, now);
        }
        return {};
    });
}

std::string_view tooltipOf(int control, const ControlState& now) {
    const Control& c = controls()[static_cast<std::size_t>(control)];
    const std::string_view inLesson = factsOf(c.name).tooltipInLesson;
    // Falls back to the ordinary tooltip in a lesson too, when the control has no wording of its
    // own for lessons.
    return now.lesson && !inLesson.empty() ? inLesson : c.tooltip;
}

std::string_view legendTitle() { return "Legend"; }

std::span<const LegendLine> legend() {
    using palette::rgb;
    // Static, so that the span returned stays valid after the call. The size must follow the
    // number of lines: too small does not compile, too large leaves blank lines at the end.
    // chart::key() takes the coloured lines except grey and cuts each at the first " (" or ";", so
    // "Red: fire (a token, ..." becomes "Red: fire"; keep the short meaning in front.
    static constexpr std::array<LegendLine, 13> kLines{{
        {colour::kRed, rgb(0, 0, 0), "Red: fire (a token, a passed-on queue); a panel's high-priority own messages"},
        {colour::kYellow, rgb(0, 0, 0),
         "Yellow: fault or network break (a token, a passed-on queue); a panel's low-priority own messages"},
        {colour::kGreen, rgb(0, 0, 0), "Green: reset or demonstration"},
        {colour::kBlue, rgb(255, 255, 255), "Blue: ping"},
        {colour::kGrey, rgb(0, 0, 0), "Grey: an empty token or an empty queue"},
        {palette::kNone, palette::kNone,
         "A token's number is the panel that sent the message it carries; its tooltip and name say the kind."},
        {palette::kNone, palette::kNone,
         "Lamps: the upper row of a panel shows fires, the lower row faults, one lamp for each of Panel 1 to "
         "Panel 6 from left to right; a filled lamp is lit."},
        {palette::kNone, palette::kNone,
         "Each panel has two ports, the left column towards one neighbour and the right column towards the other; "
         "each port keeps four queues, eight boxes in all, each showing how many messages wait in it."},
        {palette::kNone, palette::kNone,
         "Above the line: the panel's own messages, high priority at the outside, low priority inside."},
        {palette::kNone, palette::kNone,
         "Below the line: messages passed on from other panels, low priority above, high priority below."},
        {palette::kNone, palette::kNone, "A queue box's colour is the kind of the message last added to it."},
        {palette::kNone, palette::kNone, "An empty box: the port is cut off by a broken link."},
        {palette::kNone, palette::kNone,
         "Keys of a lesson or the demonstration: Page Down or \u2192 Next, Page Up or \u2190 Previous."},
    }};
    return kLines;
}

}  // namespace kelvara::view
