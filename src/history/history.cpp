#include "history/history.hpp"

#include "history/words.hpp"
#include "sim/lesson.hpp"

#include <algorithm>
#include <memory>
#include <new>

namespace kelvara {
namespace {

constexpr std::array<HistoryCommand, 12> kHistoryCommands{{
    {"mnuHistory", HistoryMove::Open, "Ctrl+H"},
    {"cmdHistoryBack", HistoryMove::Back},
    {"cmdHistoryForward", HistoryMove::Forward},
    // Shift with Back or Forward (a click, or Shift+Left and Shift+Right inside the History's
    // window, whose own keys they are): one input.
    {"cmdHistoryBackTick", HistoryMove::BackTick},
    {"cmdHistoryForwardTick", HistoryMove::ForwardTick},
    {"cmdHistoryNow", HistoryMove::Now},
    {"cmdHistoryReturn", HistoryMove::Return},
    {"sldHistory", HistoryMove::At},
    {"lstHistory", HistoryMove::To},
    {"cboHistoryKind", HistoryMove::Kind},
    {"cboHistoryPanel", HistoryMove::Panel},
    // The window's close box, which the description does not hold: the window's frame and the
    // page's title bar draw it.
    {"close", HistoryMove::Close},
}};

}  // namespace

std::span<const HistoryCommand> historyCommands() { return kHistoryCommands; }

bool HistoryCommand::takesArgument() const {
    return move == HistoryMove::At || move == HistoryMove::To || move == HistoryMove::Kind ||
           move == HistoryMove::Panel;
}

bool HistoryFilter::passes(const RunEvent& e) const {
    if (topic >= 0 && static_cast<int>(words::topic(e)) != topic) return false;
    return panel < 0 || (words::panels(e) & (1U << panel)) != 0;
}

const HistoryCommand* historyCommandFor(std::string_view name) {
    for (const HistoryCommand& c : kHistoryCommands) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// --- the timer book ----------------------------------------------------------------------------

void TimerBook::startTimer(TimerId id, int intervalMs) {
    Slot& s = slots_[static_cast<std::size_t>(id)];
    s.running = intervalMs > 0;
    s.interval = intervalMs;
    s.due = now_ + intervalMs;
    if (target_ != nullptr) target_->startTimer(id, intervalMs);
}

void TimerBook::stopTimer(TimerId id) {
    slots_[static_cast<std::size_t>(id)].running = false;
    if (target_ != nullptr) target_->stopTimer(id);
}

void TimerBook::resumeTimer(TimerId id, int intervalMs, int firstMs) {
    Slot& s = slots_[static_cast<std::size_t>(id)];
    s.running = intervalMs > 0;
    s.interval = intervalMs;
    s.due = now_ + firstMs;
    if (target_ != nullptr) target_->resumeTimer(id, intervalMs, firstMs);
}

void TimerBook::endProgram() {
    ending_ = true;
    if (target_ != nullptr) target_->endProgram();
}

void TimerBook::ticked(TimerId id, Ms t) {
    Slot& s = slots_[static_cast<std::size_t>(id)];
    now_ = t;
    s.due = t + s.interval;
}

// --- the checkpoints ---------------------------------------------------------------------------

// A ring of checkpoints, oldest first, in storage taken once: a checkpoint is built in place the
// first time its slot is used and copied over afterwards, so taking one never allocates.
struct History::CheckpointStore {
    explicit CheckpointStore(std::size_t size) : slots(std::allocator<Checkpoint>{}.allocate(size)), capacity(size) {}
    CheckpointStore(const CheckpointStore&) = delete;
    CheckpointStore& operator=(const CheckpointStore&) = delete;
    ~CheckpointStore() {
        for (std::size_t i = 0; i < built; ++i) std::destroy_at(slots + i);
        std::allocator<Checkpoint>{}.deallocate(slots, capacity);
    }

    [[nodiscard]] Checkpoint& operator[](std::size_t i) const { return slots[(head + i) % capacity]; }
    [[nodiscard]] Checkpoint& newest() const { return (*this)[count - 1]; }
    // The slot after the newest, built if it never was.
    Checkpoint& append() {
        const std::size_t i = (head + count) % capacity;
        if (i >= built) {
            std::construct_at(slots + i);
            built = i + 1;
        }
        ++count;
        return slots[i];
    }
    void dropOldest() {
        head = (head + 1) % capacity;
        --count;
    }
    // Takes over other's checkpoints (of the same capacity); slots are built as needed.
    void copyFrom(const CheckpointStore& other) {
        clear();
        for (std::size_t i = 0; i < other.count && i < capacity; ++i) append() = other[i];
    }
    // Keeps none; the slots stay built for the next ones.
    void clear() {
        head = 0;
        count = 0;
    }
    // The newest checkpoint at or before moment s (the oldest is always one).
    [[nodiscard]] Checkpoint& atOrBefore(Moment s) const {
        std::size_t i = count - 1;
        while (i > 0 && (*this)[i].step > s) --i;
        return (*this)[i];
    }

    Checkpoint* slots;
    std::size_t capacity;
    std::size_t built = 0;  // slots [0, built) hold a checkpoint
    std::size_t head = 0;
    std::size_t count = 0;
};

// The run left by the last command performed in the past, whole as it stood: its journal, events,
// checkpoints, live state and timers, and the moment it showed. Its storage is taken the first time
// a run is left, with the same bounds as the run's own, and reused after.
struct History::RunLeft {
    explicit RunLeft(const Limits& limits)
        : journal(limits.records),
          events(limits.events),
          checkpoints(std::make_unique<CheckpointStore>(std::max<std::size_t>(limits.checkpoints, 2))) {}
    Journal journal;
    EventStore events;
    std::unique_ptr<CheckpointStore> checkpoints;
    // Its live state, as a checkpoint keeps one.
    Simulation::State run;
    LessonPlayer lesson;
    TimerBook::Slots timers{};
    Summary summary;
    Ms liveTime = 0;
    Ms frozenAt = 0;
    Ms nextCheckpoint = 0;
    Moment shown = 0;
    bool past = false;
    std::uint64_t chosen = kNoEvent;
    Ms cutTime = 0;
};

// --- the events --------------------------------------------------------------------------------

void History::addEvent(RunEvent e) {
    e.tick = live_.net.tickCount();
    live_.net.events().tell(e);
}

void History::stampInput() { live_.net.events().setInput(journal_.end(), liveTime_); }

History::Summary History::summary() const {
    Summary s;
    for (int l = 0; l < kLinks; ++l) s.broken[static_cast<std::size_t>(l)] = live_.links.broken(l);
    s.pings = live_.net.pingsOn();
    s.speed = live_.net.tokenSpeed();
    s.paused = live_.run.paused();
    return s;
}

void History::noteChanges() {
    const Summary now = summary();
    if (now == summary_) return;
    RunEvent e;
    for (int l = 0; l < kLinks; ++l) {
        const auto i = static_cast<std::size_t>(l);
        if (now.broken[i] == summary_.broken[i]) continue;
        e.kind = now.broken[i] ? EventKind::LinkBroken : EventKind::LinkRestored;
        e.link = static_cast<std::int8_t>(l);
        addEvent(e);
    }
    e.link = -1;
    if (now.pings != summary_.pings) {
        e.kind = now.pings ? EventKind::PingsOn : EventKind::PingsOff;
        addEvent(e);
    }
    if (now.speed != summary_.speed) {
        e.kind = EventKind::Speed;
        e.speed = now.speed;
        addEvent(e);
    }
    if (now.paused != summary_.paused) {
        e.kind = now.paused ? EventKind::Paused : EventKind::Resumed;
        addEvent(e);
    }
    summary_ = now;
}

// --- the run -------------------------------------------------------------------------------------

History::History(Host& host, const Limits& limits)
    : host_(host),
      limits_(limits),
      liveBook_(&host),
      live_(liveBook_),
      past_(pastBook_),
      journal_(limits.records),
      events_(limits.events),
      checkpoints_(std::make_unique<CheckpointStore>(std::max<std::size_t>(limits.checkpoints, 2))) {
    offset_ = host.now();
    past_.past = true;
    // The store listens first: every other listener hears an event once it is kept.
    live_.net.events().listen<&EventStore::add>(events_);
    summary_ = summary();
    stampInput();
    takeCheckpoint();
}

History::~History() = default;

void History::onTimer(TimerId id) {
    if (inPast_ || liveBook_.ending()) return;
    recordTick(id);
    live_.onTimer(id);
    // Only a demonstration step or a lesson's line, of the timers, breaks links or changes pings,
    // speed or clock (a lesson's line may run on a link tick).
    if (id == TimerId::Demo || id == TimerId::Lesson || (id == TimerId::Links && live_.lesson.isOpen())) {
        noteChanges();
    }
    if (liveTime_ >= nextCheckpoint_) takeCheckpoint();
}

void History::recordTick(TimerId id) {
    if (journal_.full()) makeRoom();
    const TimerBook::Slot& slot = liveBook_.slot(id);
    // A tick is taken at its due time, so that a run of them codes as one record; a host that
    // fell behind (a stalled event loop skips ticks) moves the clock on to its own time.
    Ms t = slot.due;
    const Ms clock = clockNow();
    if (clock - t >= slot.interval || t < liveTime_) t = std::max(clock, liveTime_);
    liveTime_ = t;
    liveBook_.ticked(id, t);
    journal_.tick(id, t, slot.interval);
    stampInput();
}

bool History::perform(const Command& c) {
    if (liveBook_.ending() || !c.available(shown())) return false;
    const auto table = commands();
    const auto index = static_cast<std::size_t>(&c - table.data());
    if (index >= table.size()) return false;
    if (inPast_) {
        continueHere();
        // A moment of the past shows its clock standing: a command taken only because of that
        // (Step, Restart) finds the run paused, as it was shown.
        if (!c.available(live_)) {
            static const Command* const pause = commandFor("cmdPause", live_);
            record(static_cast<std::size_t>(pause - table.data()));
            if (!c.available(live_)) return true;
        }
    }
    record(index);
    return true;
}

void History::record(std::size_t index) {
    if (journal_.full()) makeRoom();
    liveTime_ = commandTime();
    liveBook_.setNow(liveTime_);
    journal_.command(index, liveTime_);
    stampInput();
    RunEvent e;
    e.command = static_cast<std::uint16_t>(index);
    addEvent(e);
    commands()[index](live_);
    noteChanges();
}

Ms History::commandTime() const {
    // A tick its host has not delivered yet (its event loop behind) has not happened on the
    // simulated clock either: a command then counts at that tick's due time, before it.
    Ms t = clockNow();
    for (const TimerBook::Slot& slot : liveBook_.timerSlots()) {
        if (slot.running && slot.due < t) t = slot.due;
    }
    t = std::max(t, liveTime_);
    // A command comes before the ticks of its own millisecond, as a scenario's line does; one that
    // comes after a tick of that millisecond (the host ran it first) counts from the next. Either
    // way the run saved as a scenario replays its inputs in the same order.
    const auto records = journal_.records();
    if (!records.empty() && !records.back().isCommand() && records.back().timeOf(records.back().end() - 1) == t) {
        ++t;
    }
    return t;
}

bool History::perform(const Binding& b) { return perform(*b.pick(shown())); }

std::ptrdiff_t History::shownEvent() const {
    const Moment s = shownStep();
    if (chosen_ != kNoEvent && chosen_ >= events_.dropped() && chosen_ - events_.dropped() < events_.size()) {
        const auto i = static_cast<std::size_t>(chosen_ - events_.dropped());
        if (events_[i].step == s && filter_.passes(events_[i])) return static_cast<std::ptrdiff_t>(i);
    }
    // Events are in the order of their moments: the last at or before s, then back to one that
    // passes.
    std::size_t lo = 0;
    std::size_t hi = events_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (events_[mid].step <= s) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    while (lo > 0 && !filter_.passes(events_[lo - 1])) --lo;
    return static_cast<std::ptrdiff_t>(lo) - 1;
}

std::ptrdiff_t History::neighbour(bool forward) const {
    const std::ptrdiff_t current = shownEvent();
    const auto n = static_cast<std::ptrdiff_t>(events_.size());
    if (forward) {
        for (std::ptrdiff_t i = current + 1; i < n; ++i) {
            const RunEvent& e = events_[static_cast<std::size_t>(i)];
            if (e.step >= shownStep() && filter_.passes(e)) return i;
        }
        return -1;
    }
    // Events older than the first moment kept cannot be gone to.
    for (std::ptrdiff_t i = current - 1; i >= 0; --i) {
        const RunEvent& e = events_[static_cast<std::size_t>(i)];
        if (e.step < journal_.begin()) break;
        if (filter_.passes(e)) return i;
    }
    return -1;
}

bool History::go(HistoryMove move, Ms at) {
    const Moment was = shownStep();
    const bool wasPast = inPast_;
    const std::uint64_t wasChosen = chosen_;
    const auto goTo = [this](std::ptrdiff_t i) {
        chosen_ = events_.dropped() + static_cast<std::uint64_t>(i);
        seek(events_[static_cast<std::size_t>(i)].step, true);
    };
    switch (move) {
        case HistoryMove::Open: {
            const bool opened = !windowOpen_;
            windowOpen_ = true;
            return opened;
        }
        case HistoryMove::Close: {
            const bool changed = inPast_ || windowOpen_;
            seek(journal_.end());
            windowOpen_ = false;
            return changed;
        }
        case HistoryMove::To: {
            const auto n = static_cast<std::uint64_t>(std::max<Ms>(at, 0));
            if (n < events_.dropped() || n - events_.dropped() >= events_.size()) return false;
            goTo(static_cast<std::ptrdiff_t>(n - events_.dropped()));
            break;
        }
        case HistoryMove::Back:
            if (const std::ptrdiff_t i = neighbour(false); i >= 0) {
                goTo(i);
            } else if (was > journal_.begin()) {
                seek(journal_.begin());
            }
            break;
        case HistoryMove::Forward:
            if (!inPast_) break;
            if (const std::ptrdiff_t i = neighbour(true); i >= 0) {
                goTo(i);
            } else {
                seek(journal_.end());
            }
            break;
        case HistoryMove::BackTick:
            if (was > journal_.begin()) seek(was - 1);
            break;
        case HistoryMove::ForwardTick:
            if (inPast_) seek(was + 1);
            break;
        case HistoryMove::Now: seek(journal_.end()); break;
        case HistoryMove::At: seek(journal_.stepAt(at)); break;
        case HistoryMove::Return: return returnToRunLeft();
        case HistoryMove::Kind:
        case HistoryMove::Panel: {
            const HistoryFilter before = filter_;
            const int choice =
                static_cast<int>(std::clamp<Ms>(at, 0, move == HistoryMove::Kind ? words::kTopics : kPanels));
            (move == HistoryMove::Kind ? filter_.topic : filter_.panel) = choice - 1;
            return !(filter_ == before);
        }
    }
    return shownStep() != was || inPast_ != wasPast || chosen_ != wasChosen;
}

std::string History::openLesson(std::string_view text, std::string_view name) {
    if (std::string problem = lessonSizeProblem(name, text.size()); !problem.empty()) return problem;
    Scenario lesson = parseLesson(text);
    if (!lesson.ok()) return lessonErrors(name, lesson);
    if (liveBook_.ending()) return std::string(name) + ": error: the program has ended\n";
    seek(journal_.end());
    // The lesson starts the window afresh, so nothing before it can be gone back to: the journal,
    // the events and the checkpoints start again at its first moment.
    journal_.dropBefore(journal_.end(), liveTime_);
    freshStart_ = journal_.end();
    stampInput();
    events_.clear();
    checkpoints_->clear();
    pastValid_ = false;
    hasLeft_ = false;
    chosen_ = kNoEvent;
    live_.lesson.open(live_, std::move(lesson));
    summary_ = summary();
    takeCheckpoint();
    return {};
}

void History::seek(Moment s, bool stayInPast) {
    s = std::clamp(s, journal_.begin(), journal_.end());
    // An event of the last input, gone to by Back or from the list, shows now as a picture with
    // the clock standing, so that the next Back goes on from it.
    if (s == journal_.end() && !stayInPast) {
        thaw();
        return;
    }
    if (liveBook_.ending()) return;
    freeze();
    rebuild(s);
}

// --- checkpoints ---------------------------------------------------------------------------------

void History::takeCheckpoint() {
    if (checkpoints_->count == checkpoints_->capacity) dropOldest();
    Checkpoint& cp = checkpoints_->append();
    cp.run = live_.state();
    cp.lesson.copyStateFrom(live_.lesson);
    cp.timers = liveBook_.timerSlots();
    cp.step = journal_.end();
    cp.time = liveTime_;
    journal_.startRecord();
    nextCheckpoint_ = liveTime_ + limits_.checkpointEvery;
}

void History::dropOldest() {
    checkpoints_->dropOldest();
    const Checkpoint& base = (*checkpoints_)[0];
    journal_.dropBefore(base.step, base.time);
    if (pastStep_ < base.step) pastValid_ = false;
}

void History::makeRoom() {
    // A checkpoint's moment starts a record, so dropping the oldest minute gives back at least one
    // record however long the runs before it were.
    while (journal_.full() && checkpoints_->count >= 2) dropOldest();
    if (!journal_.full()) return;
    // With a single checkpoint the journal has filled within one interval: the present becomes
    // the first moment kept.
    takeCheckpoint();
    dropOldest();
}

// --- past and present ----------------------------------------------------------------------------

void History::freeze() {
    if (inPast_) return;
    frozenAt_ = std::max(liveTime_, clockNow());
    for (int i = 0; i < kTimers; ++i) {
        if (liveBook_.timerSlots()[static_cast<std::size_t>(i)].running) host_.stopTimer(static_cast<TimerId>(i));
    }
    inPast_ = true;
}

void History::thaw() {
    if (!inPast_) return;
    inPast_ = false;
    offset_ = host_.now() - frozenAt_;
    rearm(liveBook_, frozenAt_);
}

void History::rearm(const TimerBook& book, Ms t) {
    for (int i = 0; i < kTimers; ++i) {
        const auto id = static_cast<TimerId>(i);
        const TimerBook::Slot& s = book.timerSlots()[static_cast<std::size_t>(i)];
        if (s.running) {
            host_.resumeTimer(id, s.interval, static_cast<int>(std::clamp<Ms>(s.due - t, 0, s.interval)));
        } else {
            host_.stopTimer(id);
        }
    }
}

void History::continueHere() {
    const Moment s = pastStep_;
    const Ms t = journal_.timeAt(s);
    const bool future = s < journal_.end();
    if (future) keepRunLeft(s);
    journal_.cut(s);
    events_.cut(s);
    while (checkpoints_->count > 1 && checkpoints_->newest().step > s) --checkpoints_->count;
    if (checkpoints_->newest().step == s) journal_.startRecord();
    nextCheckpoint_ = checkpoints_->newest().time + limits_.checkpointEvery;
    live_.copyStateFrom(past_);
    liveBook_.setSlots(pastBook_.timerSlots());
    liveBook_.setNow(t);
    liveTime_ = t;
    offset_ = host_.now() - t;
    summary_ = summary();
    stampInput();
    inPast_ = false;
    chosen_ = kNoEvent;
    rearm(liveBook_, t);
    if (future) {
        RunEvent e;
        e.kind = EventKind::Branched;
        addEvent(e);
    }
}

void History::keepRunLeft(Moment s) {
    if (!left_) left_ = std::make_unique<RunLeft>(limits_);
    RunLeft& l = *left_;
    l.journal = journal_;
    l.events.copyFrom(events_);
    l.checkpoints->copyFrom(*checkpoints_);
    l.run = live_.state();
    l.lesson.copyStateFrom(live_.lesson);
    l.timers = liveBook_.timerSlots();
    l.summary = summary_;
    l.liveTime = liveTime_;
    l.frozenAt = frozenAt_;
    l.nextCheckpoint = nextCheckpoint_;
    l.shown = s;
    l.past = true;
    l.chosen = chosen_;
    l.cutTime = journal_.timeAt(s);
    leftCutTime_ = l.cutTime;
    hasLeft_ = true;
}

bool History::returnToRunLeft() {
    if (!hasLeft_ || liveBook_.ending()) return false;
    RunLeft& l = *left_;
    const bool wasPast = inPast_;
    const Moment shown = shownStep();
    freeze();
    std::swap(journal_, l.journal);
    events_.swap(l.events);
    std::swap(checkpoints_, l.checkpoints);
    // past_ is free to carry the live state across: it is rebuilt below.
    past_.copyStateFrom(live_);
    live_.setState(l.run);
    live_.lesson.copyStateFrom(l.lesson);
    l.run = past_.state();
    l.lesson.copyStateFrom(past_.lesson);
    const TimerBook::Slots timers = liveBook_.timerSlots();
    liveBook_.setSlots(l.timers);
    l.timers = timers;
    std::swap(summary_, l.summary);
    std::swap(liveTime_, l.liveTime);
    std::swap(frozenAt_, l.frozenAt);
    std::swap(nextCheckpoint_, l.nextCheckpoint);
    std::swap(chosen_, l.chosen);
    liveBook_.setNow(liveTime_);
    stampInput();
    const bool showPast = l.past;
    const Moment show = l.shown;
    l.past = wasPast;
    l.shown = shown;
    // Both runs share what came before the cut: it happened at the same moment in each.
    pastValid_ = false;
    if (showPast) {
        rebuild(show);
    } else {
        thaw();
    }
    return true;
}

void History::rebuild(Moment s) {
    Checkpoint& cp = checkpoints_->atOrBefore(s);
    Moment from = cp.step;
    if (!pastValid_ || pastStep_ < cp.step || pastStep_ > s) {
        past_.setState(cp.run);
        past_.lesson.copyStateFrom(cp.lesson);
        pastBook_.setSlots(cp.timers);
        pastBook_.setNow(cp.time);
    } else {
        from = pastStep_;
    }
    replay(from, s);
    pastStep_ = s;
    pastValid_ = true;
}

void History::replay(Moment from, Moment to) {
    if (from >= to) return;
    // Replayed, the past runs as the live run did: its clock stands only once shown.
    past_.past = false;
    struct Shown {
        Simulation& sim;
        ~Shown() { sim.past = true; }
    } shown{past_};
    const auto records = journal_.records();
    const auto table = commands();
    for (std::size_t i = journal_.recordOf(from); i < records.size() && records[i].first < to; ++i) {
        const Input& r = records[i];
        const Moment last = std::min(r.end(), to);
        for (Moment s = std::max(r.first, from); s < last; ++s) {
            const Ms t = r.timeOf(s);
            if (r.isCommand()) {
                pastBook_.setNow(t);
                table[r.command()](past_);
            } else {
                pastBook_.ticked(r.timerOf(s), t);
                past_.onTimer(r.timerOf(s));
            }
        }
    }
}

}  // namespace kelvara
