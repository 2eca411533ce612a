#pragma once
// The run as the front ends see it: the live simulation on the front end's host, the journal of
// its inputs, and going back to any recorded moment. Every front end (the window, the page, the
// trace tool) performs its commands and hands its host's ticks through here, and shows shown().
//
// A past moment is rebuilt on a second simulation, from the nearest checkpoint (a copy of the
// whole state taken every minute of simulated time) by replaying the journal from there. While a
// past moment is shown the live run stands still, its host's timers stopped; "now" picks it up
// exactly where it stood. A command performed while the past is shown continues the run from
// that moment: the past state becomes the live one, and the run it replaces is kept whole as the
// run left, which Return brings back exactly (the branch just made is then the run left: one
// level, like an editor's redo of the last cut).

#include "record/events.hpp"
#include "record/journal.hpp"
#include "sim/commands.hpp"
#include "sim/simulation.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kelvara {

// The moves through the history, each the command of one control of the History window, and
// opening that window (Extras -> History) and closing it (its close box, which also goes back to
// the live run).
// Back and Forward go to the previous or next event as the list shows it (with its filter);
// BackTick and ForwardTick move one input.
// Kind and Panel choose the list's filter (the choice's place, 0 for every).
enum class HistoryMove : std::uint8_t {
    Open,
    Back,
    Forward,
    BackTick,
    ForwardTick,
    Now,
    At,
    To,
    Return,
    Kind,
    Panel,
    Close
};

// Which events the History's list shows: of one topic (words::Topic) and at one panel, or every.
struct HistoryFilter {
    int topic = -1;
    int panel = -1;
    [[nodiscard]] bool passes(const RunEvent& e) const;
    friend bool operator==(const HistoryFilter&, const HistoryFilter&) = default;
};

struct HistoryCommand {
    std::string_view name;  // "cmdHistoryBack"
    // Whether it takes an argument (a time, an event, a choice).
    [[nodiscard]] bool takesArgument() const;
    HistoryMove move;
    std::string_view shortcut = {};
};
std::span<const HistoryCommand> historyCommands();
// The history command of the control named `name`, or nullptr.
const HistoryCommand* historyCommandFor(std::string_view name);

// A host for a simulation held by a History: it knows the simulated time and each timer's state
// (running, interval, next due time on the simulated clock) and passes the timers on to the front
// end's host, if there is one. A simulation rebuilt from the past runs on one without: nothing
// fires by itself there, its ticks come from the journal.
class TimerBook final : public Host {
public:
    struct Slot {
        bool running = false;
        int interval = 0;
        Ms due = 0;
        friend bool operator==(const Slot&, const Slot&) = default;
    };
    using Slots = std::array<Slot, kTimers>;

    explicit TimerBook(Host* target = nullptr) : target_(target) {}

    void startTimer(TimerId id, int intervalMs) override;
    void stopTimer(TimerId id) override;
    void resumeTimer(TimerId id, int intervalMs, int firstMs) override;
    void endProgram() override;
    [[nodiscard]] bool ending() const override { return target_ != nullptr ? target_->ending() : ending_; }
    [[nodiscard]] Ms now() const override { return now_; }

    void setNow(Ms t) { now_ = t; }
    // A tick of timer id at time t: its next one is due an interval later.
    void ticked(TimerId id, Ms t);
    [[nodiscard]] const Slots& timerSlots() const { return slots_; }
    void setSlots(const Slots& s) { slots_ = s; }
    [[nodiscard]] const Slot& slot(TimerId id) const { return slots_[static_cast<std::size_t>(id)]; }

private:
    Host* target_;
    Slots slots_{};
    Ms now_ = 0;
    bool ending_ = false;
};

class History {
public:
    struct Limits {
        Ms checkpointEvery = 60'000;     // simulated time between two checkpoints
        std::size_t checkpoints = 241;   // kept at most: four hours at one a minute
        std::size_t records = 1U << 18;  // journal records kept at most
        std::size_t events = 1U << 16;   // events kept at most
    };

    // Starts the program on host (the core's start-up runs, its timers start there).
    explicit History(Host& host) : History(host, Limits{}) {}
    History(Host& host, const Limits& limits);
    History(const History&) = delete;
    History& operator=(const History&) = delete;
    ~History();

    // The live run, and what the front end shows: the live run, or the past moment gone to.
    [[nodiscard]] Simulation& live() { return live_; }
    [[nodiscard]] const Simulation& live() const { return live_; }
    [[nodiscard]] const Simulation& shown() const { return inPast_ ? past_ : live_; }

    // A tick of the host's timer id (the front end's timer sink). Ignored while the past is shown.
    void onTimer(TimerId id);
    // Carries out a command of the table (one of commands()) as a click does, when the window
    // would take it in the state shown; false when it would not. In the past, the run continues
    // from the moment shown first.
    bool perform(const Command& c);
    // A click on the control bound to b: the command its state picks (Binding::pick), as above.
    bool perform(const Binding& b);
    // A move through the history; `at` is the time for HistoryMove::At, for To the number of an
    // event (events().dropped() plus its place). False when it changes nothing (back at the first
    // moment kept, forward or now while live, return with no run left). Open opens the History
    // window (true when it was closed).
    bool go(HistoryMove move, Ms at = 0);

    // The list's filter: Back and Forward step through the events it passes.
    void setFilter(const HistoryFilter& f) { filter_ = f; }
    [[nodiscard]] const HistoryFilter& filter() const { return filter_; }
    // The list's current row, the event that is the moment shown: the one gone to, while it is
    // that moment, else the last the filter passes at or before it; its place in events(), or -1.
    [[nodiscard]] std::ptrdiff_t shownEvent() const;
    // The event gone to last (its number), or kNoEvent.
    static constexpr std::uint64_t kNoEvent = UINT64_MAX;
    [[nodiscard]] std::uint64_t chosenEvent() const { return chosen_; }

    // Whether a run left by a command in the past is kept, and where it was cut.
    [[nodiscard]] bool hasRunLeft() const { return hasLeft_; }
    [[nodiscard]] Ms runLeftCutAt() const { return leftCutTime_; }
    // Whether the front end shows its History window (HistoryMove::Open and Close).
    [[nodiscard]] bool windowOpen() const { return windowOpen_; }

    [[nodiscard]] bool inPast() const { return inPast_; }
    [[nodiscard]] const Journal& journal() const { return journal_; }
    // Whether the journal still starts at a fresh start (start-up, or a lesson opened), which a
    // run saved as a scenario replays from; false once its oldest part was dropped.
    [[nodiscard]] bool startKept() const { return journal_.begin() == freshStart_; }
    // The moment shown, its simulated time and link-clock tick.
    [[nodiscard]] Moment shownStep() const { return inPast_ ? pastStep_ : journal_.end(); }
    [[nodiscard]] Ms shownTime() const { return inPast_ ? journal_.timeAt(pastStep_) : liveTime_; }
    [[nodiscard]] std::int64_t shownTick() const { return shown().net.tickCount(); }
    [[nodiscard]] const TimerBook::Slots& shownTimers() const { return (inPast_ ? pastBook_ : liveBook_).timerSlots(); }

    // Opens text as a lesson, as every front end does: refused whole, with nothing changed, when
    // it is too large or does not read (the problems' text, one line each, is returned); otherwise
    // "" and the lesson plays from a fresh start, where the run's history starts again.
    std::string openLesson(std::string_view text, std::string_view name);

    // Shows moment s (clamped to what is kept); the end of the journal is the live run, unless
    // stayInPast asks for a picture of it with the clock standing (an event of the last input
    // gone to by Back).
    void seek(Moment s, bool stayInPast = false);

    // What happened, oldest first: every step of every message, the user's commands, the links,
    // pings, speed and clock. Cut with the journal when the run goes on from the past.
    [[nodiscard]] const EventStore& events() const { return events_; }
    [[nodiscard]] EventStore& events() { return events_; }

private:
    // The whole state at a moment: a copy of the subsystems' states and the lesson player's
    // (its wiring never set: a checkpoint is only copied back, never played).
    struct Checkpoint {
        Simulation::State run;
        LessonPlayer lesson;
        TimerBook::Slots timers{};
        Moment step = 0;
        Ms time = 0;
    };
    struct CheckpointStore;
    struct RunLeft;
    // What the events of the links, pings, speed and clock are told from.
    struct Summary {
        std::array<bool, kLinks> broken{};
        bool pings = false;
        i16 speed = 0;
        bool paused = false;
        friend bool operator==(const Summary&, const Summary&) = default;
    };
    [[nodiscard]] Summary summary() const;
    // Adds the events of what changed in the summary during the last input.
    void noteChanges();
    // Tells an event of the simulation's own on the live run's stream, stamped with this tick.
    void addEvent(RunEvent e);
    // The stream stamps the events that follow with the input the live run takes now (the
    // journal's end and the live time): set whenever either changes.
    void stampInput();

    [[nodiscard]] Ms clockNow() const { return host_.now() - offset_; }
    void recordTick(TimerId id);
    // The simulated time a command performed now counts at.
    [[nodiscard]] Ms commandTime() const;
    void takeCheckpoint();
    void dropOldest();
    void makeRoom();
    // Leaves the live run standing, its host's timers stopped.
    void freeze();
    // The live run goes on from where it stood.
    void thaw();
    // The moment shown becomes the live run; what came after it is kept as the run left.
    void continueHere();
    // Keeps the whole run as it stands as the run left, its moment s shown.
    void keepRunLeft(Moment s);
    // The run left and this one change places.
    bool returnToRunLeft();
    // Records and performs command `index` of the table on the live run.
    void record(std::size_t index);
    // The event of a step through the list from the current row, or -1.
    [[nodiscard]] std::ptrdiff_t neighbour(bool forward) const;
    // Rebuilds moment s on past_.
    void rebuild(Moment s);
    void replay(Moment from, Moment to);
    // Starts the host's timers as book's slots say, seen from time t.
    void rearm(const TimerBook& book, Ms t);

    Host& host_;
    Limits limits_;
    TimerBook liveBook_;
    Simulation live_;
    TimerBook pastBook_;
    Simulation past_;
    Journal journal_;
    EventStore events_;
    Summary summary_;
    std::unique_ptr<CheckpointStore> checkpoints_;
    Ms offset_ = 0;    // host time minus simulated time of the live run
    Ms liveTime_ = 0;  // simulated time of the live run's last input
    Ms frozenAt_ = 0;  // the live run's time when the past was entered
    Ms nextCheckpoint_ = 0;
    bool inPast_ = false;
    bool windowOpen_ = false;
    Moment pastStep_ = 0;
    Moment freshStart_ = 0;   // the moment of the last fresh start
    bool pastValid_ = false;  // past_ holds moment pastStep_
    HistoryFilter filter_;
    std::uint64_t chosen_ = kNoEvent;
    std::unique_ptr<RunLeft> left_;
    bool hasLeft_ = false;
    Ms leftCutTime_ = 0;
};

}  // namespace kelvara
