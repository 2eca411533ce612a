#pragma once
// The guided tour: seven steps, each a text, a pause during which the simulation keeps running,
// and actions made through the same handlers as the user's buttons and menus.

#include "control/run_control.hpp"
#include "demo/demo_steps.hpp"
#include "engine/host.hpp"
#include "engine/network.hpp"
#include "links/link_faults.hpp"
#include "panels/multiple_events.hpp"
#include "panels/panels.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvara {

// Where the running step is in its sequence: nothing runs, or it waits for the end of its
// opening pause, or (step 5) of the pause between its faults and its fire.
enum class DemoStage : std::uint8_t { Idle, OpeningPause, SecondPause };

// Where the tour stands, as a plain value.
struct DemonstrationState {
    // The timed step before any step's opening pause has run to its end: no step is that one.
    static constexpr std::uint8_t kNoTimedStep = 255;

    std::uint8_t DemoStep = 0;
    std::uint8_t DemoTimedStep = kNoTimedStep;
    // The running step is always DemoStep; this says which of its pauses it waits for.
    DemoStage stage_ = DemoStage::Idle;
    bool open_ = false;
    std::string_view text_;
    bool canGoBack_ = true;
    bool waitingForNext_ = true;
    Timer tmrDemo_{TimerId::Demo, 500, false};
    friend bool operator==(const DemonstrationState&, const DemonstrationState&) = default;
};

class Demonstration : private DemonstrationState {
public:
    using State = DemonstrationState;
    using State::kNoTimedStep;

    Demonstration(Network& net, Panels& panels, MultipleEvents& multi, LinkFaults& links, RunControl& run)
        : on_{net, panels, multi, links, run} {}
    void attach(Host* host) {
        host_ = host;
        tmrDemo_.arm(host);
    }

    void open();
    void replay();
    void previous();
    void next();
    void end();
    // Ends the pause the running step waits for, and carries the step on to its next pause or
    // to its end.
    void endPause();
    [[nodiscard]] const State& state() const { return *this; }
    // Takes over a whole state; this one stays wired to its subsystems and its host, which is
    // told nothing.
    void setState(const State& s) { static_cast<State&>(*this) = s; }

    [[nodiscard]] std::uint8_t step() const { return DemoStep; }
    [[nodiscard]] std::uint8_t timedStep() const { return DemoTimedStep; }
    [[nodiscard]] DemoStage stage() const { return stage_; }
    [[nodiscard]] bool isOpen() const { return open_; }
    // The running step's text; empty until the first step shows one (the box keeps its own).
    [[nodiscard]] std::string_view text() const { return text_; }
    [[nodiscard]] bool canGoBack() const { return canGoBack_; }
    [[nodiscard]] bool waitingForNext() const { return waitingForNext_; }
    [[nodiscard]] const Timer& timer() const { return tmrDemo_; }
    // What the state breaks of the tour's rules, or "": a step of the tour, its timer running
    // exactly while the step waits for a pause, and no pause waited for while the tour is closed.
    [[nodiscard]] std::string check() const;

private:
    // Runs DemoStep from its start: clear, text, set-up, then its opening pause.
    void startStep();
    // Drops the running step, if any, with its pause: none of its remaining actions will run,
    // but its button settings are made now, so the buttons end as if it had run to its end.
    void supersede();
    // The running step waits the full ms for the pause of stage, from now; a conditional pause
    // of the step whose opening pause last ran to its end is skipped.
    void enterPause(DemoStage stage, int ms, bool conditional);
    // What the running step does once the pause of stage has ended.
    void afterPause(DemoStage stage);
    // The settings of "Previous" and "Next" that DemoStep makes at its end.
    void setButtons();

    DemoSubsystems on_;
    Host* host_ = nullptr;
};

}  // namespace kelvara
