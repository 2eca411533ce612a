#include "sim/commands.hpp"

#include "engine/topology.hpp"
#include "sim/control_states.hpp"

#include <vector>

namespace kelvara {
namespace {

using std::string_view;

// A refusal's answer when the command is taken.
constexpr string_view kAllowed{};

// Each command is refused exactly while its control is closed (sim/control_states.hpp), with the
// reason the user would see.
string_view always(const Simulation& /*sim*/, int /*index*/) { return kAllowed; }

string_view breakRefusal(const Simulation& sim, int link) {
    return breakShown(sim, link) ? kAllowed : "the link is already broken";
}
string_view restoreRefusal(const Simulation& sim, int link) {
    return restoreShown(sim, link) ? kAllowed : "the link is not broken";
}
string_view pauseRefusal(const Simulation& sim, int /*index*/) {
    return pauseEnabled(sim) ? kAllowed : "Pause is disabled";
}
string_view stepRefusal(const Simulation& sim, int /*index*/) {
    return stepEnabled(sim) ? kAllowed : "Step is disabled";
}
string_view restartRefusal(const Simulation& sim, int /*index*/) {
    return restartEnabled(sim) ? kAllowed : "Restart is disabled";
}
string_view slowRefusal(const Simulation& sim, int /*index*/) {
    return speedEntriesEnabled(sim) ? kAllowed : "Slow is disabled";
}
string_view normalRefusal(const Simulation& sim, int /*index*/) {
    return speedEntriesEnabled(sim) ? kAllowed : "Normal is disabled";
}
string_view timerPanelRefusal(const Simulation& sim, int /*index*/) {
    return timerPanelShown(sim) ? kAllowed : "the event timer panel is hidden";
}
string_view timerEntryRefusal(const Simulation& sim, int /*index*/) {
    return timerEntryEnabled(sim) ? kAllowed : "the Event Timer entry is disabled";
}
// The demonstration panel's four buttons raise the demonstration's commands while it holds the
// panel, and a lesson's while one plays in it.
string_view demoRefusal(const Simulation& sim, int /*index*/) {
    return sim.demo.isOpen() ? kAllowed : "the demonstration panel is hidden";
}
string_view demoPreviousRefusal(const Simulation& sim, int index) {
    if (auto why = demoRefusal(sim, index); !why.empty()) return why;
    return previousEnabled(sim) ? kAllowed : "Previous is disabled";
}
string_view demoNextRefusal(const Simulation& sim, int index) {
    if (auto why = demoRefusal(sim, index); !why.empty()) return why;
    return nextEnabled(sim) ? kAllowed : "Next is disabled";
}
string_view lessonRefusal(const Simulation& sim, int /*index*/) {
    return sim.lesson.isOpen() ? kAllowed : "no lesson is open";
}
string_view lessonPreviousRefusal(const Simulation& sim, int index) {
    if (auto why = lessonRefusal(sim, index); !why.empty()) return why;
    return previousEnabled(sim) ? kAllowed : "the lesson is at its first part";
}
string_view lessonNextRefusal(const Simulation& sim, int index) {
    if (auto why = lessonRefusal(sim, index); !why.empty()) return why;
    return nextEnabled(sim) ? kAllowed : "the lesson is not waiting for Next";
}
// The pings entry is one toggle; each of its two commands is open only in the matching state.
string_view pingsOnRefusal(const Simulation& sim, int /*index*/) {
    return pingsChecked(sim) ? "pings are already on" : kAllowed;
}
string_view pingsOffRefusal(const Simulation& sim, int /*index*/) {
    return pingsChecked(sim) ? kAllowed : "pings are already off";
}

i16 i16of(int index) { return static_cast<i16>(index); }

struct Row {
    string_view control;
    string_view words;  // with "#" for the panel number or "@" for the link name, when indexed
    int count;          // 0 for a single control, else the size of the control array
    string_view shortcut;
    Command::Refusal refusal;
    Command::Perform perform;
    bool accessKey = false;
};

// clang-format off
const Row kRows[] = {
    {"cmdFire", "fire #", kPanels, "", always, [](Simulation& s, int i) { s.panels.cmdFire_Click(i16of(i)); }},
    {"cmdFault", "fault #", kPanels, "", always, [](Simulation& s, int i) { s.panels.cmdFault_Click(i16of(i)); }},
    {"cmdReset", "reset #", kPanels, "", always, [](Simulation& s, int i) { s.panels.cmdReset_Click(i16of(i)); }},
    {"cmdBreakLink", "break @", kLinks, "", breakRefusal,
     [](Simulation& s, int i) { s.links.cmdBreakLink_Click(i16of(i)); }},
    {"cmdRestoreLink", "restore @", kLinks, "", restoreRefusal,
     [](Simulation& s, int i) { s.links.cmdRestoreLink_Click(i16of(i)); }},
    {"cmdPause", "pause", 0, "", pauseRefusal, [](Simulation& s, int) { s.run.cmdPause_Click(); }},
    {"cmdStep", "step", 0, "", stepRefusal, [](Simulation& s, int) { s.run.cmdStep_Click(); }},
    {"cmdRestart", "restart", 0, "", restartRefusal, [](Simulation& s, int) { s.run.cmdRestart_Click(); }},
    {"cmdClear", "clear", 0, "", always, [](Simulation& s, int) { s.run.cmdClear_Click(); }},
    {"cmdTimeStart", "timer start", 0, "", timerPanelRefusal, [](Simulation& s, int) { s.eventTimer.cmdTimeStart_Click(); }},
    {"cmdTimeStop", "timer stop", 0, "", timerPanelRefusal, [](Simulation& s, int) { s.eventTimer.cmdTimeStop_Click(); }},
    {"cmdTimeSave", "timer save", 0, "", timerPanelRefusal, [](Simulation& s, int) { s.eventTimer.cmdTimeSave_Click(); }},
    {"cmdDemoRepeat", "demo replay", 0, "", demoRefusal, [](Simulation& s, int) { s.demo.cmdDemoRepeat_Click(); }},
    {"cmdDemoBack", "demo previous", 0, "", demoPreviousRefusal, [](Simulation& s, int) { s.demo.cmdDemoBack_Click(); }},
    {"cmdDemoNext", "demo next", 0, "", demoNextRefusal, [](Simulation& s, int) { s.demo.cmdDemoNext_Click(); }},
    {"cmdEndDemo", "demo end", 0, "", demoRefusal, [](Simulation& s, int) { s.demo.cmdEndDemo_Click(); }},
    {"cmdDemoRepeat", "lesson replay", 0, "", lessonRefusal, [](Simulation& s, int) { s.lesson.replay(s); }},
    {"cmdDemoBack", "lesson previous", 0, "", lessonPreviousRefusal, [](Simulation& s, int) { s.lesson.previous(s); }},
    {"cmdDemoNext", "lesson next", 0, "", lessonNextRefusal, [](Simulation& s, int) { s.lesson.next(s); }},
    {"cmdEndDemo", "lesson end", 0, "", lessonRefusal, [](Simulation& s, int) { s.lesson.end(s); }},
    {"mnuSlow", "slow", 0, "", slowRefusal, [](Simulation& s, int) { s.run.mnuSlow_Click(); }},
    {"mnuNormal", "normal", 0, "", normalRefusal, [](Simulation& s, int) { s.run.mnuNormal_Click(); }},
    {"mnuAllFault", "all panels fault", 0, "", always, [](Simulation& s, int) { s.multi.mnuAllFault_Click(); }},
    {"mnuFillFault", "fill fault buffers", 0, "", always, [](Simulation& s, int) { s.multi.mnuFillFault_Click(); }},
    {"mnuAllFire", "all panels fire", 0, "", always, [](Simulation& s, int) { s.multi.mnuAllFire_Click(); }},
    {"mnuFillFire", "fill fire buffers", 0, "", always, [](Simulation& s, int) { s.multi.mnuFillFire_Click(); }},
    {"mnuAllFireFault", "all panels fire and fault", 0, "Ctrl+A", always,
     [](Simulation& s, int) { s.multi.mnuAllFireFault_Click(); }},
    {"mnuFill", "fill panel # buffers", kPanels, "F#", always,
     [](Simulation& s, int i) { s.multi.mnuFill_Click(i16of(i)); }},
    {"mnuFillAll", "fill all event buffers", 0, "Ctrl+F", always, [](Simulation& s, int) { s.multi.mnuFillAll_Click(); }},
    {"mnuPing", "pings on", 0, "", pingsOnRefusal, [](Simulation& s, int) { s.net.mnuPing_Click(); }},
    {"mnuPing", "pings off", 0, "", pingsOffRefusal, [](Simulation& s, int) { s.net.mnuPing_Click(); }},
    {"mnuTimer", "event timer", 0, "", timerEntryRefusal, [](Simulation& s, int) { s.eventTimer.mnuTimer_Click(); }},
    // The demonstration takes the panel from a lesson.
    {"mnuDemo", "demo", 0, "", always,
     [](Simulation& s, int) {
         s.lesson.close();
         s.demo.mnuDemo_Click();
     }},
    {"mnuExit", "exit", 0, "Alt+E", always, [](Simulation& s, int) { s.run.mnuExit_Click(); }, true},
};
// clang-format on

// Fills in the row's placeholders for one index: "#" the panel number, "@" the link's name.
std::string expand(string_view pattern, int index) {
    std::string out;
    for (char ch : pattern) {
        if (ch == '#') {
            out += std::to_string(index + 1);
        } else if (ch == '@') {
            out += linkName(index);
        } else {
            out += ch;
        }
    }
    return out;
}

std::vector<Command> build() {
    std::vector<Command> out;
    for (const Row& row : kRows) {
        const int n = row.count == 0 ? 1 : row.count;
        for (int i = 0; i < n; ++i) {
            Command c;
            c.control = row.control;
            c.index = row.count == 0 ? -1 : i;
            c.name = std::string(row.control);
            if (c.index >= 0) {
                c.name += '(';
                c.name += std::to_string(i);
                c.name += ')';
            }
            c.words = expand(row.words, i);
            c.shortcut = expand(row.shortcut, i);
            c.accessKey = row.accessKey;
            c.refusal = row.refusal;
            c.perform = row.perform;
            out.push_back(std::move(c));
        }
    }
    return out;
}

}  // namespace

std::string linkName(int link) {
    for (const RingHop& hop : kRing) {
        if (hop.link == link) return std::to_string(hop.from + 1) + "-" + std::to_string(hop.to + 1);
    }
    return "?";
}

std::span<const Command> commands() {
    static const std::vector<Command> table = build();
    return table;
}

const Command* Binding::pick(const Simulation& sim) const {
    for (const Command* c : rows) {
        if (c->available(sim)) return c;
    }
    return rows.front();
}

std::span<const Binding> bindings() {
    static const std::vector<Binding> all = [] {
        std::vector<Binding> out;
        for (const Command& c : commands()) {
            Binding* same = nullptr;
            for (Binding& b : out) {
                if (b.name == c.name) same = &b;
            }
            if (same == nullptr) same = &out.emplace_back(Binding{c.name, {}});
            same->rows.push_back(&c);
        }
        return out;
    }();
    return all;
}

const Binding* bindingFor(std::string_view name) {
    for (const Binding& b : bindings()) {
        if (b.name == name) return &b;
    }
    return nullptr;
}

const Command* commandFor(std::string_view name, const Simulation& sim) {
    const Binding* b = bindingFor(name);
    return b != nullptr ? b->pick(sim) : nullptr;
}

}  // namespace kelvara
