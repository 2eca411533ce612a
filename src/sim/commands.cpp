#include "sim/commands.hpp"

#include "engine/topology.hpp"

#include <vector>

namespace kelvara {
namespace {

using std::string_view;

constexpr string_view kTaken{};

string_view always(const Simulation& /*sim*/, int /*index*/) { return kTaken; }

string_view linkInService(const Simulation& sim, int link) {
    return sim.links.breakButtonVisible(link) ? kTaken : "the link is already broken";
}
string_view linkBroken(const Simulation& sim, int link) {
    return sim.links.restoreButtonVisible(link) ? kTaken : "the link is not broken";
}
string_view pauseEnabled(const Simulation& sim, int /*index*/) {
    return sim.run.pauseEnabled() ? kTaken : "Pause is disabled";
}
string_view stepEnabled(const Simulation& sim, int /*index*/) {
    return sim.run.stepEnabled() ? kTaken : "Step is disabled";
}
string_view restartEnabled(const Simulation& sim, int /*index*/) {
    return sim.run.restartEnabled() ? kTaken : "Restart is disabled";
}
string_view slowEnabled(const Simulation& sim, int /*index*/) {
    return sim.run.speedEntriesEnabled() ? kTaken : "Slow is disabled";
}
string_view normalEnabled(const Simulation& sim, int /*index*/) {
    return sim.run.speedEntriesEnabled() ? kTaken : "Normal is disabled";
}
string_view timerShown(const Simulation& sim, int /*index*/) {
    return sim.eventTimer.frameVisible() ? kTaken : "the event timer panel is hidden";
}
string_view timerEntry(const Simulation& /*sim*/, int /*index*/) {
    return EventTimer::menuEnabled() ? kTaken : "the Event Timer entry is disabled";
}
string_view demoShown(const Simulation& sim, int /*index*/) {
    return sim.demo.frameVisible() ? kTaken : "the demonstration panel is hidden";
}
string_view previousEnabled(const Simulation& sim, int index) {
    if (auto why = demoShown(sim, index); !why.empty()) return why;
    return sim.demo.backEnabled() ? kTaken : "Previous is disabled";
}
string_view nextEnabled(const Simulation& sim, int index) {
    if (auto why = demoShown(sim, index); !why.empty()) return why;
    return sim.demo.nextEnabled() ? kTaken : "Next is disabled";
}
// While a lesson plays, the demonstration panel's buttons are the lesson's.
string_view lessonOpen(const Simulation& sim, int /*index*/) {
    return sim.lesson.isOpen() ? kTaken : "no lesson is open";
}
string_view lessonBack(const Simulation& sim, int index) {
    if (auto why = lessonOpen(sim, index); !why.empty()) return why;
    return sim.lesson.canGoBack() ? kTaken : "the lesson is at its first part";
}
string_view lessonNext(const Simulation& sim, int index) {
    if (auto why = lessonOpen(sim, index); !why.empty()) return why;
    return sim.lesson.waiting() ? kTaken : "the lesson is not waiting for Next";
}
// The pings entry is one toggle; each of its two commands is open only in the matching state.
string_view pingsAreOff(const Simulation& sim, int /*index*/) {
    return sim.net.pingChecked() ? "pings are already on" : kTaken;
}
string_view pingsAreOn(const Simulation& sim, int /*index*/) {
    return sim.net.pingChecked() ? kTaken : "pings are already off";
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
    {"cmdBreakLink", "break @", kLinks, "", linkInService,
     [](Simulation& s, int i) { s.links.cmdBreakLink_Click(i16of(i)); }},
    {"cmdRestoreLink", "restore @", kLinks, "", linkBroken,
     [](Simulation& s, int i) { s.links.cmdRestoreLink_Click(i16of(i)); }},
    {"cmdPause", "pause", 0, "", pauseEnabled, [](Simulation& s, int) { s.run.cmdPause_Click(); }},
    {"cmdStep", "step", 0, "", stepEnabled, [](Simulation& s, int) { s.run.cmdStep_Click(); }},
    {"cmdRestart", "restart", 0, "", restartEnabled, [](Simulation& s, int) { s.run.cmdRestart_Click(); }},
    {"cmdClear", "clear", 0, "", always, [](Simulation& s, int) { s.run.cmdClear_Click(); }},
    {"cmdTimeStart", "timer start", 0, "", timerShown, [](Simulation& s, int) { s.eventTimer.cmdTimeStart_Click(); }},
    {"cmdTimeStop", "timer stop", 0, "", timerShown, [](Simulation& s, int) { s.eventTimer.cmdTimeStop_Click(); }},
    {"cmdTimeSave", "timer save", 0, "", timerShown, [](Simulation& s, int) { s.eventTimer.cmdTimeSave_Click(); }},
    {"cmdDemoRepeat", "demo replay", 0, "", demoShown, [](Simulation& s, int) { s.demo.cmdDemoRepeat_Click(); }},
    {"cmdDemoBack", "demo previous", 0, "", previousEnabled, [](Simulation& s, int) { s.demo.cmdDemoBack_Click(); }},
    {"cmdDemoNext", "demo next", 0, "", nextEnabled, [](Simulation& s, int) { s.demo.cmdDemoNext_Click(); }},
    {"cmdEndDemo", "demo end", 0, "", demoShown, [](Simulation& s, int) { s.demo.cmdEndDemo_Click(); }},
    {"cmdDemoRepeat", "lesson replay", 0, "", lessonOpen, [](Simulation& s, int) { s.lesson.replay(s); }},
    {"cmdDemoBack", "lesson previous", 0, "", lessonBack, [](Simulation& s, int) { s.lesson.previous(s); }},
    {"cmdDemoNext", "lesson next", 0, "", lessonNext, [](Simulation& s, int) { s.lesson.next(s); }},
    {"cmdEndDemo", "lesson end", 0, "", lessonOpen, [](Simulation& s, int) { s.lesson.end(s); }},
    {"mnuSlow", "slow", 0, "", slowEnabled, [](Simulation& s, int) { s.run.mnuSlow_Click(); }},
    {"mnuNormal", "normal", 0, "", normalEnabled, [](Simulation& s, int) { s.run.mnuNormal_Click(); }},
    {"mnuAllFault", "all panels fault", 0, "", always, [](Simulation& s, int) { s.multi.mnuAllFault_Click(); }},
    {"mnuFillFault", "fill fault buffers", 0, "", always, [](Simulation& s, int) { s.multi.mnuFillFault_Click(); }},
    {"mnuAllFire", "all panels fire", 0, "", always, [](Simulation& s, int) { s.multi.mnuAllFire_Click(); }},
    {"mnuFillFire", "fill fire buffers", 0, "", always, [](Simulation& s, int) { s.multi.mnuFillFire_Click(); }},
    {"mnuAllFireFault", "all panels fire and fault", 0, "Ctrl+A", always,
     [](Simulation& s, int) { s.multi.mnuAllFireFault_Click(); }},
    {"mnuFill", "fill panel # buffers", kPanels, "F#", always,
     [](Simulation& s, int i) { s.multi.mnuFill_Click(i16of(i)); }},
    {"mnuFillAll", "fill all event buffers", 0, "Ctrl+F", always, [](Simulation& s, int) { s.multi.mnuFillAll_Click(); }},
    {"mnuPing", "pings on", 0, "", pingsAreOff, [](Simulation& s, int) { s.net.mnuPing_Click(); }},
    {"mnuPing", "pings off", 0, "", pingsAreOn, [](Simulation& s, int) { s.net.mnuPing_Click(); }},
    {"mnuTimer", "event timer", 0, "", timerEntry, [](Simulation& s, int) { s.eventTimer.mnuTimer_Click(); }},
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
