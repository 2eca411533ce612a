#pragma once
// Whether each control of the window is enabled, shown or checked now, said once per control and
// read from the core's own state. The command table refuses a command whose control is closed by
// these, and the view shows the controls by them, so the two cannot disagree.

#include "control/run_control.hpp"
#include "sim/simulation.hpp"

namespace kelvara {

// A predicate of the whole window, as one of a control in an array takes it (the index is not
// needed): the form the command table's gates and the catalogue's rows keep.
template <bool (*Holds)(const Simulation&)>
bool ofWindow(const Simulation& sim, int /*index*/) {
    return Holds(sim);
}

// --- run control: Pause while running; Step and Restart while paused; the speeds while running.
// A moment of the past stands still, so it shows as paused: Pause closed, Step and Restart open ---
[[nodiscard]] inline bool clockStands(const Simulation& sim) { return sim.run.paused() || sim.past; }
[[nodiscard]] inline bool pauseEnabled(const Simulation& sim) { return !clockStands(sim); }
[[nodiscard]] inline bool stepEnabled(const Simulation& sim) { return clockStands(sim); }
[[nodiscard]] inline bool restartEnabled(const Simulation& sim) { return clockStands(sim); }
// Slow and Normal, which are enabled together.
[[nodiscard]] inline bool speedEntriesEnabled(const Simulation& sim) { return !sim.run.paused(); }
[[nodiscard]] inline bool slowChecked(const Simulation& sim) { return sim.net.tokenSpeed() == Network::kSlowSpeed; }
[[nodiscard]] inline bool normalChecked(const Simulation& sim) { return sim.net.tokenSpeed() == Network::kNormalSpeed; }

// --- a link: in service it shows its bar, its token and Break Link; broken, only Restore Link ---
[[nodiscard]] inline bool barShown(const Simulation& sim, int link) { return !sim.links.broken(link); }
[[nodiscard]] inline bool tokenShown(const Simulation& sim, int link) { return !sim.links.broken(link); }
[[nodiscard]] inline bool breakShown(const Simulation& sim, int link) { return !sim.links.broken(link); }
[[nodiscard]] inline bool restoreShown(const Simulation& sim, int link) { return sim.links.broken(link); }

// --- a panel's Fault label: shown once the panel has heard of a network break ---
[[nodiscard]] inline bool faultLabelShown(const Simulation& sim, int panel) { return sim.panels.networkFault(panel); }

// --- the pings entry: one toggle, checked while pings are sent ---
[[nodiscard]] inline bool pingsChecked(const Simulation& sim) { return sim.net.pingsOn(); }

// --- the event timer: its panel, and the menu entry that would open it ---
[[nodiscard]] inline bool timerPanelShown(const Simulation& sim) { return sim.eventTimer.isOpen(); }
// Nothing enables the entry, so the panel stays closed to the user.
[[nodiscard]] inline bool timerEntryEnabled(const Simulation& /*sim*/) { return false; }

// --- the demonstration panel: the demonstration's, or a lesson's while one is open (never both: a
// lesson starts the simulation afresh, and the demonstration closes the lesson) ---
[[nodiscard]] inline bool demoPanelShown(const Simulation& sim) { return sim.demo.isOpen() || sim.lesson.isOpen(); }
[[nodiscard]] inline bool previousEnabled(const Simulation& sim) {
    return sim.lesson.isOpen() ? sim.lesson.canGoBack() : sim.demo.canGoBack();
}
[[nodiscard]] inline bool nextEnabled(const Simulation& sim) {
    return sim.lesson.isOpen() ? sim.lesson.waiting() : sim.demo.waitingForNext();
}
// A lesson's question: a button per choice in the picture's place, or a click on a panel's frame
// or a link's bar, while it waits for that kind of answer.
[[nodiscard]] inline bool choiceShown(const Simulation& sim, int i) {
    return sim.lesson.atQuestion() && sim.lesson.questionPick() == Pick::Choice && i >= 0 &&
           static_cast<std::size_t>(i) < sim.lesson.choices().size();
}
[[nodiscard]] inline bool panelPickable(const Simulation& sim, int /*panel*/) {
    return sim.lesson.atQuestion() && sim.lesson.questionPick() == Pick::Panel;
}
[[nodiscard]] inline bool linkPickable(const Simulation& sim, int /*link*/) {
    return sim.lesson.atQuestion() && sim.lesson.questionPick() == Pick::Link;
}
// End ends the lesson while one is open, and Next gives up a lesson's task while one waits: their
// names and tooltips say so.
[[nodiscard]] inline bool endEndsLesson(const Simulation& sim) { return sim.lesson.isOpen(); }
[[nodiscard]] inline bool nextGivesUp(const Simulation& sim) { return sim.lesson.atTask(); }
// A lesson shows its text in the panel and no picture.
[[nodiscard]] inline bool demoLogoShown(const Simulation& sim) { return !sim.lesson.isOpen(); }

// --- the banner over a moment of the past, shown while the History shows one ---
[[nodiscard]] inline bool pastBannerShown(const Simulation& sim) { return sim.past; }

}  // namespace kelvara
