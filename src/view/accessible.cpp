#include "view/accessible.hpp"

#include "engine/message.hpp"
#include "engine/topology.hpp"

#include <array>

namespace kelvara::view {
namespace {

std::string panel(int p) { return std::string(panelName(p)); }

// The two panels a link joins, lower number first.
std::pair<int, int> ends(int link) {
    const int a = panelOfPort(LinkEndPort[link][0]);
    const int b = panelOfPort(LinkEndPort[link][2]);
    return a < b ? std::pair{a, b} : std::pair{b, a};
}

std::string between(int link) {
    const auto [a, b] = ends(link);
    return "between " + panel(a) + " and " + panel(b);
}

// The panel at the far end of the link a port feeds.
int neighbourOf(int port) {
    const int link = linkOfPort(port);
    const int a = panelOfPort(LinkEndPort[link][0]);
    return a == panelOfPort(port) ? panelOfPort(LinkEndPort[link][2]) : a;
}

std::string_view familyWords(Family f) {
    switch (f) {
        case Family::HiPanel: return "high priority, own messages";
        case Family::LowPanel: return "low priority, own messages";
        case Family::HiNet: return "high priority, passed on";
        case Family::LowNet: break;
    }
    return "low priority, passed on";
}

// The kinds a passed-on queue's colour stands for: the kinds that join it and colour it so.
std::string passedOnKinds(Family f, Colour back) {
    std::string out;
    for (const MessageKind& k : kMessageKinds) {
        if (k.onward != f || k.countColour != back) continue;
        if (!out.empty()) out += " or ";
        out += kindWords(k.cond);
    }
    return out;
}

std::string lampName(const Control& c, bool lit, std::string_view what) {
    return panel(c.index / kPanels) + ": " + std::string(what) + " from " + panel(c.index % kPanels) +
           (lit ? ", lit" : ", unlit");
}

std::string countBoxName(const Control& c, Family f, const ControlState& now) {
    std::string s = panel(panelOfPort(c.index)) + " queue towards " + panel(neighbourOf(c.index)) + ", " +
                    std::string(familyWords(f)) + ": ";
    if (now.text.empty()) return s + "cut off";
    s += now.text;
    if ((f == Family::HiNet || f == Family::LowNet) && now.back != colour::kGrey) {
        const std::string kinds = passedOnKinds(f, now.back);
        if (!kinds.empty()) s += ", last added " + kinds;
    }
    return s;
}

std::string tokenName(const Control& c, const ControlState& now) {
    const auto [a, b] = ends(c.index);
    std::string s = "Token on link " + std::to_string(a + 1) + "-" + std::to_string(b + 1) + ": ";
    if (now.carried == 0) return s + "empty";
    const std::string_view kind = kindWords(now.carried);
    return s + std::string(kind.empty() ? "message" : kind) + " from Panel " + now.text;
}

// Buttons whose caption alone would not say what they do, or a picture that says nothing.
std::string_view fixedName(std::string_view name) {
    struct Named {
        std::string_view control;
        std::string_view words;
    };
    static constexpr std::array<Named, 13> kNames{{
        {"lineDivider", "divider between panel queues and network queues"},
        {"fmDemo", "Demonstration panel"},
        {"picLogoBacking", "Demonstration steps"},
        {"picLogo", "Kelvara logo"},
        {"cmdDemoBack", "Previous step"},
        {"cmdDemoRepeat", "Replay step"},
        {"cmdDemoNext", "Next step"},
        {"cmdEndDemo", "End demonstration"},
        {"fmTime", "Event Timer panel"},
        {"cmdTimeStart", "Start event timer"},
        {"cmdTimeStop", "Stop event timer"},
        {"cmdTimeSave", "Save event time"},
        {"lblFault", "network fault"},
    }};
    for (const Named& n : kNames) {
        if (n.control == name) return n.words;
    }
    return {};
}

}  // namespace

std::string_view clientName() { return "Ring of six panels"; }

std::string_view kindWords(i16 cond) {
    static constexpr std::array<std::string_view, 6> kWords{"fire",          "fault", "reset",
                                                            "network break", "ping",  "demonstration"};
    if (cond < 1 || cond > static_cast<int>(kWords.size())) return {};
    return kWords[static_cast<std::size_t>(cond - 1)];
}

std::string accessibleName(int control, const ControlState& now) {
    const Control& c = controls()[static_cast<std::size_t>(control)];
    const std::string_view n = c.name;
    const std::string_view fixed = fixedName(n);
    if (n == "lineDivider" || n == "lblFault") return panel(c.index) + " " + std::string(fixed);
    if (n == "cmdEndDemo" && now.lesson) return "End lesson";
    if (n == "cmdDemoNext" && now.lesson) return "Give up / show me";
    if (!fixed.empty()) return std::string(fixed);
    if (n == "fmPanel") return now.text;
    if (n == "cmdFire" || n == "cmdFault" || n == "cmdReset") return std::string(c.caption) + ", " + panel(c.index);
    if (n == "txtFire") return panel(c.index) + " fire counter: " + now.text;
    if (n == "txtFault") return panel(c.index) + " fault counter: " + now.text;
    if (n == "shpFire") return lampName(c, now.lit, "fire");
    if (n == "shpFault") return lampName(c, now.lit, "fault");
    if (const auto family = countBoxFamily(n)) return countBoxName(c, *family, now);
    if (n == "txtLink") return tokenName(c, now);
    if (n == "shpLink") return "Link " + between(c.index);
    if (n == "cmdBreakLink") return "Break link " + between(c.index);
    if (n == "cmdRestoreLink") return "Restore link " + between(c.index);
    if (n == "cmdChoice") return "Answer " + now.text;
    if (n == "txtDemo") return "Demonstration text: " + now.text;
    if (n == "txtTime") return "Event time: " + now.text;
    if (n == "txtTimeLast") return "Last event time: " + now.text;
    if (n == "lblHistoryPast") return now.text.empty() ? "History: the live run is shown" : now.text;
    return now.text;  // Pause, Step, Restart, Clear: their captions say it
}

std::string_view tooltipOf(int control, const ControlState& now) {
    const Control& c = controls()[static_cast<std::size_t>(control)];
    if (c.name == "cmdEndDemo" && now.lesson) return "End the lesson";
    if (c.name == "cmdDemoNext" && now.lesson) return "Give up and show me the answer";
    return c.tooltip;
}

std::string_view legendTitle() { return "Legend"; }

std::span<const LegendLine> legend() {
    using palette::rgb;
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
