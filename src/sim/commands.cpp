#include "sim/commands.hpp"

#include "engine/names.hpp"
#include "engine/topology.hpp"
#include "sim/control_states.hpp"

#include <array>
#include <vector>

namespace kelvara {
namespace {

using std::string_view;

// A refusal's answer when the command is taken.
constexpr string_view kAllowed{};

// A gate of a command: the predicate of its control (sim/control_states.hpp) and the reason the
// user is told while it is closed.
struct Gate {
    bool (*open)(const Simulation&, int index);
    string_view why;
};
bool pingsOff(const Simulation& sim) { return !pingsChecked(sim); }
// The demonstration panel's four buttons raise the demonstration's commands while it holds the
// panel, and a lesson's while one plays in it.
bool demoHolds(const Simulation& sim) { return sim.demo.isOpen(); }
bool lessonHolds(const Simulation& sim) { return sim.lesson.isOpen(); }

// clang-format off
constexpr Gate kBreak{breakShown, "the link is already broken"};
constexpr Gate kRestore{restoreShown, "the link is not broken"};
constexpr Gate kPause{ofWindow<pauseEnabled>, "Pause is disabled"};
constexpr Gate kStep{ofWindow<stepEnabled>, "Step is disabled"};
constexpr Gate kRestart{ofWindow<restartEnabled>, "Restart is disabled"};
constexpr Gate kSlow{ofWindow<speedEntriesEnabled>, "Slow is disabled"};
constexpr Gate kNormal{ofWindow<speedEntriesEnabled>, "Normal is disabled"};
constexpr Gate kTimerPanel{ofWindow<timerPanelShown>, "the event timer panel is hidden"};
constexpr Gate kTimerEntry{ofWindow<timerEntryEnabled>, "the Event Timer entry is disabled"};
constexpr Gate kDemo{ofWindow<demoHolds>, "the demonstration panel is hidden"};
constexpr Gate kDemoPrevious{ofWindow<previousEnabled>, "Previous is disabled"};
constexpr Gate kDemoNext{ofWindow<nextEnabled>, "Next is disabled"};
constexpr Gate kLesson{ofWindow<lessonHolds>, "no lesson is open"};
constexpr Gate kChoice{choiceShown, "no question of the lesson has that choice now"};
constexpr Gate kPickPanel{panelPickable, "no question of the lesson asks for a panel now"};
constexpr Gate kPickLink{linkPickable, "no question of the lesson asks for a link now"};
constexpr Gate kLessonPrevious{ofWindow<previousEnabled>, "the lesson is at its first part"};
constexpr Gate kLessonNext{ofWindow<nextEnabled>, "the lesson is not waiting for Next"};
// The pings entry is one toggle; each of its two commands is open only in the matching state.
constexpr Gate kPingsAreOff{ofWindow<pingsOff>, "pings are already on"};
constexpr Gate kPingsAreOn{ofWindow<pingsChecked>, "pings are already off"};
// clang-format on

// Each command is refused exactly while one of its gates is closed, with that gate's reason: the
// first closed one (a panel's before its button's).
template <const Gate&... Gates>
string_view refused(const Simulation& sim, int index) {
    for (const Gate* gate : std::array<const Gate*, sizeof...(Gates)>{&Gates...}) {
        if (!gate->open(sim, index)) return gate->why;
    }
    return kAllowed;
}
constexpr Command::Refusal always = refused<>;

// Used only in rows with a control array, where the index runs from 0 to 5, so the narrowing loses
// nothing.
i16 i16of(int index) { return static_cast<i16>(index); }

struct Row {
    // Need not be unique: cmdDemoNext stands once for the demonstration and once for the lesson,
    // with different words and checks.
    string_view control;
    string_view words;  // with "#" for the panel number or "@" for the link name, when indexed
    int count;          // 0 for a single control, else the size of the control array
    string_view shortcut;
    Command::Refusal refusal;
    Command::Perform perform;
    // Last and defaulted, so that only a row with an access key has to mention it; here that is
    // the exit row.
    bool accessKey = false;
};

// What a presenter's clicker sends, and the arrows beside them: the demonstration's and a lesson's
// Next and Previous (the History's own keys are Shift+arrows and the arrows inside its list).
constexpr string_view kNextKeys = "PgDown; Right";
constexpr string_view kPreviousKeys = "PgUp; Left";

// clang-format off
const Row kRows[] = {
    {"cmdFire", "fire #", kPanels, "", always, [](Simulation& s, int i) { s.panels.pressFire(i16of(i)); }},
    {"cmdFault", "fault #", kPanels, "", always, [](Simulation& s, int i) { s.panels.pressFault(i16of(i)); }},
    {"cmdReset", "reset #", kPanels, "", always, [](Simulation& s, int i) { s.panels.pressReset(i16of(i)); }},
    {"cmdBreakLink", "break @", kLinks, "", refused<kBreak>,
     [](Simulation& s, int i) { s.links.breakLink(i16of(i)); }},
    {"cmdRestoreLink", "restore @", kLinks, "", refused<kRestore>,
     [](Simulation& s, int i) { s.links.restoreLink(i16of(i)); }},
    {"cmdPause", "pause", 0, "", refused<kPause>, [](Simulation& s, int) { s.run.pause(); }},
    {"cmdStep", "step", 0, "", refused<kStep>, [](Simulation& s, int) { s.run.step(); }},
    {"cmdRestart", "restart", 0, "", refused<kRestart>, [](Simulation& s, int) { s.run.restart(); }},
    {"cmdClear", "clear", 0, "", always, [](Simulation& s, int) { s.run.clear(); }},
    {"cmdTimeStart", "timer start", 0, "", refused<kTimerPanel>, [](Simulation& s, int) { s.eventTimer.start(); }},
    {"cmdTimeStop", "timer stop", 0, "", refused<kTimerPanel>, [](Simulation& s, int) { s.eventTimer.stop(); }},
    {"cmdTimeSave", "timer save", 0, "", refused<kTimerPanel>, [](Simulation& s, int) { s.eventTimer.save(); }},
    {"cmdDemoRepeat", "demo replay", 0, "", refused<kDemo>, [](Simulation& s, int) { s.demo.replay(); }},
    {"cmdDemoBack", "demo previous", 0, kPreviousKeys, refused<kDemo, kDemoPrevious>, [](Simulation& s, int) { s.demo.previous(); }},
    {"cmdDemoNext", "demo next", 0, kNextKeys, refused<kDemo, kDemoNext>, [](Simulation& s, int) { s.demo.next(); }},
    {"cmdEndDemo", "demo end", 0, "", refused<kDemo>, [](Simulation& s, int) { s.demo.end(); }},
    {"cmdDemoRepeat", "lesson replay", 0, "", refused<kLesson>, [](Simulation& s, int) { s.lesson.replay(s); }},
    {"cmdDemoBack", "lesson previous", 0, kPreviousKeys, refused<kLesson, kLessonPrevious>, [](Simulation& s, int) { s.lesson.previous(s); }},
    {"cmdDemoNext", "lesson next", 0, kNextKeys, refused<kLesson, kLessonNext>, [](Simulation& s, int) { s.lesson.next(s); }},
    {"cmdEndDemo", "lesson end", 0, "", refused<kLesson>, [](Simulation& s, int) { s.lesson.end(s); }},
    // A lesson's question, answered by a choice's button, a click on a panel's frame or on a link.
    {"cmdChoice", "lesson answer #", kMaxChoices, "", refused<kChoice>, [](Simulation& s, int i) { s.lesson.answer(s, Pick::Choice, i); }},
    {"fmPanel", "lesson pick panel #", kPanels, "", refused<kPickPanel>, [](Simulation& s, int i) { s.lesson.answer(s, Pick::Panel, i); }},
    {"shpLink", "lesson pick link @", kLinks, "", refused<kPickLink>, [](Simulation& s, int i) { s.lesson.answer(s, Pick::Link, i); }},
    {"mnuSlow", "slow", 0, "", refused<kSlow>, [](Simulation& s, int) { s.run.setSlowSpeed(); }},
    {"mnuNormal", "normal", 0, "", refused<kNormal>, [](Simulation& s, int) { s.run.setNormalSpeed(); }},
    {"mnuAllFault", "all panels fault", 0, "", always, [](Simulation& s, int) { s.multi.allPanelsFault(); }},
    {"mnuFillFault", "fill fault buffers", 0, "", always, [](Simulation& s, int) { s.multi.fillFaultBuffers(); }},
    {"mnuAllFire", "all panels fire", 0, "", always, [](Simulation& s, int) { s.multi.allPanelsFire(); }},
    {"mnuFillFire", "fill fire buffers", 0, "", always, [](Simulation& s, int) { s.multi.fillFireBuffers(); }},
    {"mnuAllFireFault", "all panels fire and fault", 0, "Ctrl+A", always,
     [](Simulation& s, int) { s.multi.allPanelsFireFault(); }},
    {"mnuFill", "fill panel # buffers", kPanels, "F#", always,
     [](Simulation& s, int i) { s.multi.fillPanel(i16of(i)); }},
    {"mnuFillAll", "fill all event buffers", 0, "Ctrl+F", always, [](Simulation& s, int) { s.multi.fillAllBuffers(); }},
    {"mnuPing", "pings on", 0, "", refused<kPingsAreOff>, [](Simulation& s, int) { s.net.togglePings(); }},
    {"mnuPing", "pings off", 0, "", refused<kPingsAreOn>, [](Simulation& s, int) { s.net.togglePings(); }},
    {"mnuTimer", "event timer", 0, "", refused<kTimerEntry>, [](Simulation& s, int) { s.eventTimer.toggleOpen(); }},
    // The demonstration takes the panel from a lesson.
    {"mnuDemo", "demo", 0, "", always,
     [](Simulation& s, int) {
         s.lesson.close();
         s.demo.open();
     }},
    {"mnuExit", "exit", 0, "Alt+E", always, [](Simulation& s, int) { s.run.exitProgram(); }, true},
};
// clang-format on

// Fills in the row's placeholders for one index: "#" the panel number, "@" the link's name.
std::string expand(string_view pattern, int index) {
    std::string out;
    for (char ch : pattern) {
        if (ch == '#') {
            // Indices count from 0 and panels from 1: with index 2, "fill panel # buffers" becomes
            // "fill panel 3 buffers" and "F#" becomes "F3".
            out += std::to_string(index + 1);
        } else if (ch == '@') {
            // Index 3 turns "break @" into "break 6-5".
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
        // A single control has count 0 but still needs one pass, or it would get no entry.
        const int n = row.count == 0 ? 1 : row.count;
        for (int i = 0; i < n; ++i) {
            Command c;
            c.control = row.control;
            // -1 marks a single control and keeps the parentheses off its name. The loop's i is 0
            // there, which expand ignores because the words of single controls hold no
            // placeholder.
            c.index = row.count == 0 ? -1 : i;
            c.name = std::string(row.control);
            if (c.index >= 0) {
                c.name += '(';
                // The name keeps the index from 0 while the words count from 1, so "cmdFire(0)"
                // and "fire 1" are the same command.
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

std::span<const Command> commands() {
    // Built on the first call and constant from then on, so the span returned here and the
    // pointers from commandFor stay valid until the program ends.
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
