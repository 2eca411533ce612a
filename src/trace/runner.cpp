#include "trace/runner.hpp"

#include "history/history.hpp"
#include "sim/commands.hpp"
#include "sim/simulation.hpp"
#include "vclock/virtual_host.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvara::trace {
namespace {

struct IdHash {
    std::size_t operator()(MessageId id) const noexcept { return static_cast<std::uint32_t>(id); }
};

// A checkpoint interval no run reaches, and the events a run that is not logged keeps (--log has
// each one as it happens).
constexpr Ms kNever = INT64_MAX / 4;
constexpr std::size_t kEventsKept = 16;

// Watches one run: a listener of its events and the host's timer sink. It holds only the messages
// that still have a copy about, and counts their copies as the events tell of them.
class Recorder final {
public:
    explicit Recorder(TraceSink& sink, const EventLog* log = nullptr) : sink_(sink), log_(log) {
        // A trace never goes back: the history keeps only enough to record its inputs.
        history_ = std::make_unique<History>(host_, History::Limits{kNever, 2, 1024, kEventsKept});
        sim_ = &history_->live();
        // After the history's store: the trace's own records (not for the log, which has every
        // event as it is), then every event as it is, to the log or to the sink.
        EventStream& events = sim_->net.events();
        if (log_ == nullptr) events.listen<&Recorder::record>(*this);
        events.listen<&Recorder::pass>(*this);
        host_.setTimerSink([this](TimerId id) {
            history_->onTimer(id);
            finishEnded();
            noteQuiet();
            checkPending();
        });
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder() = default;

    // Runs the scenario and reports its end; where it stopped before its end, if it did.
    std::optional<RunError> run(const Scenario& scenario);

private:
    void pass(const RunEvent& e) {
        if (log_ != nullptr) (*log_)(e, e.time);
        if (failed_) return;
        sink_.runEvent(e);
        checkSink();
    }

    // The trace's records of an event: a token's departure, an arrival or a copy sent once more
    // (a line each), and what each message reached.
    void record(const RunEvent& e) {
        switch (e.kind) {
            case EventKind::Created: stored(e); break;
            // A token that turns at a link end takes its copy there: what it carries now left then.
            case EventKind::Loaded: departed_[static_cast<std::size_t>(int{e.link})] = ticks(); break;
            case EventKind::Delivered: delivered(Delivery::of(e)); break;
            case EventKind::Resent: resent(Resend::of(e)); break;
            // A copy lost with its link or discarded by Clear.
            case EventKind::Removed:
                if (const auto it = open_.find(e.id); it != open_.end()) copyEnded(it);
                break;
            default: break;
        }
    }

    void delivered(const Delivery& d) {
        Event e;
        e.tick = ticks();
        e.time = host_.now();
        e.delivery = DeliveryEvent{d, departed_[static_cast<std::size_t>(d.link)]};
        const auto it = open_.find(d.copy.id);
        if (it != open_.end()) {
            if (d.receipt == Receipt::Acted || d.receipt == Receipt::Passed) {
                auto& reached = it->second.rec.reached[d.panel];
                if (reached < 0) reached = e.tick;
            }
            // The copy leaves the token when it loads again at this end, just after this report; a
            // copy goes on from a queue there unless this one went no further.
            if (d.onward == Onward::Ended || d.onward == Onward::Dropped) copyEnded(it);
        }
        report(e);
    }

    // Reported where it happens: right after the arrival, or the break, that ended the last copy.
    void resent(const Resend& r) {
        if (r.onward == Onward::Forwarded) {
            const auto it = open_.find(r.copy.id);
            if (it != open_.end()) ++it->second.copies;
        }
        Event e;
        e.tick = ticks();
        e.time = host_.now();
        e.isResent = true;
        e.resent = r;
        report(e);
    }

    void stored(const RunEvent& s) {
        // The copies of one message share its identity, which a message that is over may have
        // handed on: that one is over for good.
        auto it = open_.find(s.id);
        if (it != open_.end() && it->second.copies == 0) {
            finish(it);
            it = open_.end();
        }
        if (it != open_.end()) {
            it->second.rec.ports |= 1U << s.port;
            ++it->second.copies;
            return;
        }
        OpenMessage& open = open_[s.id];
        open.copies = 1;
        SentMessage& rec = open.rec;
        rec.msg = s.msg;
        rec.id = s.id;
        rec.number = sentCount_++;
        rec.sent = ticks();
        rec.time = host_.now();
        rec.ports = 1U << s.port;
    }

    // Ticks of the link clock so far, by its timer or by the Step button.
    [[nodiscard]] Tick ticks() const { return sim_->net.tickCount(); }

    // A message with a copy about, and how many it has.
    struct OpenMessage {
        SentMessage rec;
        int copies = 0;
    };
    using OpenMessages = std::unordered_map<MessageId, OpenMessage, IdHash>;

    // The last copy may be sent once more (a panel beside a restored link sends a new one as it
    // ends), so whether the message is over is known only once the input has been carried out.
    void copyEnded(OpenMessages::iterator it) {
        if (--it->second.copies == 0) ended_.push_back(it->first);
    }
    // Hands over, after each input, the messages whose last copy ended in it.
    void finishEnded() {
        for (const MessageId id : ended_) {
            const auto it = open_.find(id);
            if (it == open_.end() || it->second.copies > 0) continue;
            // The receipt book counts the same copies: it forgets the message with its last one.
            assert(!sim_->net.receipts().remembers(id));
            finish(it);
        }
        ended_.clear();
    }
    void finish(OpenMessages::iterator it) {
        const SentMessage rec = it->second.rec;
        open_.erase(it);
        if (failed_) return;
        sink_.message(rec);
        checkSink();
    }

    void report(const Event& e) {
        if (failed_) return;
        sink_.event(e);
        checkSink();
    }
    // A sink that failed ends the program: the clock runs nothing more.
    void checkSink() {
        if (!sink_.failed()) return;
        failed_ = true;
        host_.endProgram();
    }

    void noteQuiet() {
        const bool quiet = sim_->net.quiet();
        if (quiet && !quiet_) quietSince_ = ticks();
        quiet_ = quiet;
    }

    // Carries out one action as the window would, or reports why the window would not.
    void perform(const Step& s);
    // An expect line: decided now, or waiting for its time.
    void expect(const Step& s);
    // Reports an expect decided; the run's counts go with it.
    void decide(const Step& s, bool held);
    // The waiting expects that hold now are decided.
    void checkPending();
    // Those still waiting when the run can go no further do not hold.
    void failPending();
    // Runs until every task waiting is decided.
    void waitForTasks();
    // Puts the segment's next action on the clock.
    void scheduleNext();
    // Runs the steps of the segment that starts at step i, up to its quiet wait or cue; the step
    // after it, or why the run stopped there.
    std::size_t runSegment(std::size_t i, std::optional<RunError>& stopped);
    // The messages still about and the end state, to the sink.
    void reportEnd(const std::optional<RunError>& stopped);

    TraceSink& sink_;
    const EventLog* log_;  // every event goes to it instead of the trace's records
    const std::vector<Step>* steps_ = nullptr;
    std::size_t next_ = 0;        // the step scheduled next
    std::size_t segmentEnd_ = 0;  // just past the current segment's actions
    Ms segmentStart_ = 0;
    VirtualHost host_;
    std::unique_ptr<History> history_;
    Simulation* sim_ = nullptr;
    OpenMessages open_;  // the messages with a copy about
    std::uint64_t sentCount_ = 0;
    std::vector<MessageId> ended_;         // messages whose last copy ended during this input
    std::array<Tick, kLinks> departed_{};  // when each token took what it carries
    bool quiet_ = true;
    Tick quietSince_ = 0;
    bool failed_ = false;  // the sink failed: the run is over
    struct Pending {
        const Step* step;
        Ms deadline;
    };
    std::vector<Pending> pending_;  // expects with time left to hold in
    int held_ = 0;
    int notHeld_ = 0;
};

void Recorder::decide(const Step& s, bool held) {
    (held ? held_ : notHeld_) += 1;
    Event e;
    e.tick = ticks();
    e.time = host_.now();
    e.isCheck = true;
    e.check = CheckEvent{s.line, s.column, actionWords(s), s.condition.text(), held, s.condition.reason(*sim_)};
    report(e);
}

void Recorder::expect(const Step& s) {
    if (s.condition.holds(*sim_) || s.limit == 0) {
        decide(s, s.condition.holds(*sim_));
        return;
    }
    const Ms deadline = host_.now() + s.limit;
    pending_.push_back(Pending{&s, deadline});
    // Decided at its time at the latest, before a tick due then: what that tick does comes too late.
    host_.at(deadline, [this, &s] {
        const auto it = std::find_if(pending_.begin(), pending_.end(), [&s](const Pending& p) { return p.step == &s; });
        if (it == pending_.end()) return;
        pending_.erase(it);
        decide(s, s.condition.holds(*sim_));
    });
}

void Recorder::checkPending() {
    for (std::size_t i = 0; i < pending_.size();) {
        if (pending_[i].step->condition.holds(*sim_)) {
            const Step& s = *pending_[i].step;
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
            decide(s, true);
        } else {
            ++i;
        }
    }
}

void Recorder::failPending() {
    for (const Pending& p : pending_) decide(*p.step, false);
    pending_.clear();
}

void Recorder::perform(const Step& s) {
    // The line comes first: what the action sets off (a Step's deliveries) follows it.
    Event e;
    e.tick = ticks();
    e.time = host_.now();
    e.action.line = s.line;
    e.action.words = actionWords(s);
    if (isLessonLine(s.verb)) {
        // Nobody is there to press Next: a cue only starts the times after it afresh.
        e.isNote = true;
        e.action.text = s.text;
        report(e);
        return;
    }
    if (s.verb == Verb::Expect || s.verb == Verb::Until) {
        // Nobody is there to do a task: its answer block, which follows, does it, and the task is
        // decided as an expect within its time.
        expect(s);
        return;
    }
    e.isAction = true;
    const Command& command = commands()[static_cast<std::size_t>(s.command)];
    const std::string_view why = command.whyNot(*sim_);
    e.action.ignored = std::string(why);
    report(e);
    if (failed_) return;
    if (why.empty()) history_->perform(command);
    finishEnded();
    noteQuiet();
    checkPending();
}

void Recorder::scheduleNext() {
    // Run lines only move the time on.
    const auto performed = [](Verb v) {
        return v == Verb::Command || v == Verb::Expect || v == Verb::Until || isLessonLine(v);
    };
    while (next_ < segmentEnd_ && !performed((*steps_)[next_].verb)) {
        ++next_;
    }
    if (next_ >= segmentEnd_) return;
    const Step& s = (*steps_)[next_++];
    host_.at(segmentStart_ + s.offset, [this, &s] {
        perform(s);
        scheduleNext();
    });
}

std::size_t Recorder::runSegment(std::size_t i, std::optional<RunError>& stopped) {
    // The segment's actions go on the clock, so that each runs at its time and before a tick due
    // at the same moment, as a click in the window does; one at a time, each once the one before
    // has run, so that the clock holds one whatever the scenario's length.
    const auto& steps = *steps_;
    const int segment = steps[i].segment;
    std::size_t j = i;
    Ms segmentEnd = segmentStart_;
    const Step* quietWait = nullptr;
    for (; j < steps.size() && steps[j].segment == segment; ++j) {
        segmentEnd = segmentStart_ + steps[j].offset;
        if (steps[j].verb == Verb::RunUntilQuiet) {
            quietWait = &steps[j];
            break;
        }
        if (steps[j].verb == Verb::Cue) break;
    }
    next_ = i;
    segmentEnd_ = j < steps.size() && steps[j].verb == Verb::Cue ? j + 1 : j;
    scheduleNext();
    host_.runUntil(segmentEnd);
    if (j < steps.size() && steps[j].segment == segment) ++j;  // the quiet wait or the cue
    if (quietWait != nullptr && !host_.ending()) {
        const auto limit = host_.now() + quietWait->limit;
        if (!host_.runUntilCondition([this] { return sim_->net.quiet(); }, limit)) {
            stopped = RunError{
                quietWait->line, quietWait->column,
                "run until quiet: the network was still busy after the limit of " + formatMs(quietWait->limit)};
            return j;
        }
    }
    // The lines after a task count from the moment it is done: its answer block runs first.
    if (!host_.ending() && (j >= steps.size() || !steps[j].answer)) waitForTasks();
    segmentStart_ = host_.now();
    return j;
}

void Recorder::waitForTasks() {
    Ms last = -1;
    for (const Pending& p : pending_) {
        if (p.step->verb == Verb::Until) last = std::max(last, p.deadline);
    }
    if (last < 0) return;
    host_.runUntilCondition(
        [this] {
            return std::none_of(pending_.begin(), pending_.end(),
                                [](const Pending& p) { return p.step->verb == Verb::Until; });
        },
        last);
}

void Recorder::reportEnd(const std::optional<RunError>& stopped) {
    // The messages still about, with what they reached so far, in the order sent.
    std::vector<SentMessage> left;
    left.reserve(open_.size());
    for (const auto& [id, open] : open_) left.push_back(open.rec);
    open_.clear();
    std::sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    for (const SentMessage& m : left) {
        sink_.message(m);
        if (sink_.failed()) return;
    }

    RunEnd end;
    end.error = stopped;
    end.exited = host_.ending();
    end.expectsHeld = held_;
    end.expectsFailed = notHeld_;
    end.endTick = ticks();
    end.endTime = host_.now();
    if (sim_->net.quiet()) end.quietSince = quietSince_;
    for (int p = 0; p < kPanels; ++p) {
        end.panels[p] = PanelEnd{sim_->panels.fireCount(p), sim_->panels.faultCount(p), sim_->panels.networkFault(p)};
    }
    sink_.end(end);
}

std::optional<RunError> Recorder::run(const Scenario& scenario) {
    steps_ = &scenario.steps;
    std::optional<RunError> stopped;
    for (std::size_t i = 0; i < scenario.steps.size() && !host_.ending() && !stopped;) i = runSegment(i, stopped);
    if (!host_.ending() && !stopped && !pending_.empty()) {
        Ms last = 0;
        for (const Pending& p : pending_) last = std::max(last, p.deadline);
        host_.runUntilCondition([this] { return pending_.empty(); }, last);
    }
    failPending();
    if (!failed_) reportEnd(stopped);
    return stopped;
}

// Keeps everything, for a run read as a whole; the messages in the order sent.
class Collector final : public TraceSink {
public:
    void event(const Event& e) override { result.events.push_back(e); }
    void message(const SentMessage& m) override { result.messages.push_back(m); }
    void runEvent(const RunEvent& e) override { result.runEvents.push_back(e); }
    void end(const RunEnd& end) override {
        static_cast<RunEnd&>(result) = end;
        std::sort(result.messages.begin(), result.messages.end(),
                  [](const auto& a, const auto& b) { return a.number < b.number; });
    }
    TraceResult result;
};

}  // namespace

std::optional<RunError> runScenario(const Scenario& scenario, TraceSink& sink) {
    Recorder recorder(sink);
    return recorder.run(scenario);
}

std::optional<RunError> runScenario(const Scenario& scenario, TraceSink& sink, const EventLog& log) {
    Recorder recorder(sink, &log);
    return recorder.run(scenario);
}

TraceResult runScenario(const Scenario& scenario) {
    Collector collector;
    runScenario(scenario, collector);
    return std::move(collector.result);
}

}  // namespace kelvara::trace
