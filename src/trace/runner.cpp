#include "trace/runner.hpp"

#include "sim/commands.hpp"
#include "sim/history.hpp"
#include "sim/simulation.hpp"
#include "vclock/virtual_host.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// Watches one run: the network's observer and the host's timer sink. It holds only the messages
// that still have a copy about.
class Recorder final : public NetworkObserver {
public:
    explicit Recorder(TraceSink& sink, const EventLog* log = nullptr) : sink_(sink) {
        // A trace never goes back: the history keeps only enough to record its inputs.
        history_ = std::make_unique<History>(host_, History::Limits{kNever, 2, 1024, kEventsKept});
        sim_ = &history_->live();
        if (log != nullptr) {
            // The history's own observer stays: it tells every step as an event.
            history_->events().setListener([log](const RunEvent& e) { (*log)(e, e.time); });
        } else {
            sim_->net.setObserver(this);
        }
        host_.setTimerSink([this](TimerId id) {
            history_->onTimer(id);
            if (id == TimerId::Links) {
                finishEnded();
            } else {
                // A demonstration step acts as the user does: its breaks and Clear end copies.
                finishAllEnded();
            }
            noteQuiet();
        });
        syncDirections();
    }

    void run(const Scenario& scenario);

    // Every run of the link clock counts, by its timer or by the Step button.
    void onTick() override {
        ++ticks_;
        // A token that turned back at an end during the tick before: what it carries now was
        // loaded then. (A restored link's token also starts afresh, but empty: its first load
        // comes with its first turn.)
        for (int l = 0; l < kLinks; ++l) {
            if (sim_->net.linkDirection(l) != direction_[l]) lastTurn_[l] = ticks_ - 1;
        }
        syncDirections();
    }

    void onDelivery(const Delivery& d) override {
        Event e;
        e.tick = ticks_;
        e.time = host_.now();
        e.delivery = DeliveryEvent{d, lastTurn_[d.link]};
        if (d.receipt == Receipt::Acted || d.receipt == Receipt::Passed) {
            const auto it = open_.find(d.copy.id);
            if (it != open_.end()) {
                auto& reached = it->second.reached[d.panel];
                if (reached < 0) reached = e.tick;
            }
        }
        // A copy that goes no further may have been its message's last (the receipt book forgets
        // the message when the token is unloaded, just after this report).
        if (d.onward == Onward::Ended || d.onward == Onward::Dropped) ended_.push_back(d.copy.id);
        report(e);
    }

    // Reported where it happens: right after the arrival, or the break, that ended the last copy.
    void onResent(const Resend& r) override {
        Event e;
        e.tick = ticks_;
        e.time = host_.now();
        e.isResent = true;
        e.resent = r;
        report(e);
    }

    void onStored(int port, Family /*family*/, const Message& m, MessageId id) override {
        // The copies of one message share its identity.
        const auto [it, isNew] = open_.try_emplace(id);
        SentMessage& rec = it->second;
        if (!isNew) {
            rec.ports |= 1U << port;
            return;
        }
        rec.msg = m;
        rec.id = id;
        rec.number = sentCount_++;
        rec.sent = ticks_;
        rec.time = host_.now();
        rec.ports = 1U << port;
    }

private:
    // A message is over when the receipt book, which counts its copies, has forgotten it. Its
    // identity may then be given to a new message, so it is handed over and dropped at once.
    void finishIfOver(MessageId id) {
        if (sim_->net.receipts().remembers(id)) return;
        const auto it = open_.find(id);
        if (it == open_.end()) return;
        const SentMessage rec = it->second;
        open_.erase(it);
        if (failed_) return;
        sink_.message(rec);
        checkSink();
    }
    void finishEnded() {
        for (const MessageId id : ended_) finishIfOver(id);
        ended_.clear();
    }
    // After anything that may end copies without a delivery: a break, Clear, a Step.
    void finishAllEnded() {
        ended_.clear();
        std::vector<MessageId> over;
        for (const auto& [id, rec] : open_) {
            if (!sim_->net.receipts().remembers(id)) over.push_back(id);
        }
        for (const MessageId id : over) finishIfOver(id);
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

    void syncDirections() {
        for (int l = 0; l < kLinks; ++l) direction_[l] = sim_->net.linkDirection(l);
    }

    void noteQuiet() {
        const bool quiet = sim_->net.quiet();
        if (quiet && !quiet_) quietSince_ = ticks_;
        quiet_ = quiet;
    }

    // Carries out one action as the window would, or reports why the window would not.
    void perform(const Step& s);
    // Puts the segment's next action on the clock.
    void scheduleNext();

    TraceSink& sink_;
    const std::vector<Step>* steps_ = nullptr;
    std::size_t next_ = 0;        // the step scheduled next
    std::size_t segmentEnd_ = 0;  // just past the current segment's actions
    Ms segmentStart_ = 0;
    VirtualHost host_;
    std::unique_ptr<History> history_;
    Simulation* sim_ = nullptr;
    std::unordered_map<MessageId, SentMessage, IdHash> open_;  // the messages with a copy about
    std::uint64_t sentCount_ = 0;
    std::vector<MessageId> ended_;  // messages a copy of which went no further during this tick
    std::array<i16, kLinks> direction_{};
    std::array<Tick, kLinks> lastTurn_{};
    Tick ticks_ = 0;
    bool quiet_ = true;
    Tick quietSince_ = 0;
    bool failed_ = false;  // the sink failed: the run is over
};

void Recorder::perform(const Step& s) {
    // The line comes first: what the action sets off (a Step's deliveries) follows it.
    Event e;
    e.tick = ticks_;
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
    e.isAction = true;
    const Command& command = commands()[static_cast<std::size_t>(s.command)];
    const std::string_view why = command.whyNot(*sim_);
    e.action.ignored = std::string(why);
    report(e);
    if (failed_) return;
    if (why.empty()) history_->perform(command);
    finishAllEnded();
    noteQuiet();
}

void Recorder::scheduleNext() {
    // Run lines only move the time on.
    while (next_ < segmentEnd_ && (*steps_)[next_].verb != Verb::Command && !isLessonLine((*steps_)[next_].verb)) {
        ++next_;
    }
    if (next_ >= segmentEnd_) return;
    const Step& s = (*steps_)[next_++];
    host_.at(segmentStart_ + s.offset, [this, &s] {
        perform(s);
        scheduleNext();
    });
}

void Recorder::run(const Scenario& scenario) {
    const auto& steps = scenario.steps;
    steps_ = &steps;
    RunEnd end;
    std::size_t i = 0;
    while (i < steps.size() && !host_.ending()) {
        // The segment's actions go on the clock, so that each runs at its time and before a tick
        // due at the same moment, as a click in the window does; one at a time, each once the one
        // before has run, so that the clock holds one whatever the scenario's length.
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
                end.error = RunError{
                    quietWait->line, quietWait->column,
                    "run until quiet: the network was still busy after the limit of " + formatMs(quietWait->limit)};
                break;
            }
        }
        segmentStart_ = host_.now();
        i = j;
    }
    if (failed_) return;
    // The messages still about, with what they reached so far, in the order sent.
    std::vector<SentMessage> left;
    left.reserve(open_.size());
    for (const auto& [id, rec] : open_) left.push_back(rec);
    open_.clear();
    std::sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    for (const SentMessage& m : left) {
        sink_.message(m);
        if (sink_.failed()) return;
    }

    end.exited = host_.ending();
    end.endTick = ticks_;
    end.endTime = host_.now();
    if (sim_->net.quiet()) end.quietSince = quietSince_;
    for (int p = 0; p < kPanels; ++p) {
        end.panels[p] =
            PanelEnd{sim_->panels.fireCount(p), sim_->panels.faultCount(p), sim_->panels.faultLabelVisible(p)};
    }
    sink_.end(end);
}

// Keeps everything, for a run read as a whole; the messages in the order sent.
class Collector final : public TraceSink {
public:
    void event(const Event& e) override { result.events.push_back(e); }
    void message(const SentMessage& m) override { result.messages.push_back(m); }
    void end(const RunEnd& end) override {
        static_cast<RunEnd&>(result) = end;
        std::sort(result.messages.begin(), result.messages.end(),
                  [](const auto& a, const auto& b) { return a.number < b.number; });
    }
    TraceResult result;
};

}  // namespace

void runScenario(const Scenario& scenario, TraceSink& sink) {
    Recorder recorder(sink);
    recorder.run(scenario);
}

void runScenario(const Scenario& scenario, TraceSink& sink, const EventLog& log) {
    Recorder recorder(sink, &log);
    recorder.run(scenario);
}

TraceResult runScenario(const Scenario& scenario) {
    Collector collector;
    runScenario(scenario, collector);
    return std::move(collector.result);
}

}  // namespace kelvara::trace
