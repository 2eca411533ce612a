#include "trace/runner.hpp"

#include "sim/commands.hpp"
#include "sim/simulation.hpp"
#include "vclock/virtual_host.hpp"

#include <map>
#include <memory>
#include <utility>

namespace kelvara::trace {
namespace {

// Watches one run: the network's observer and the host's timer sink.
class Recorder final : public NetworkObserver {
public:
    Recorder() {
        sim_ = std::make_unique<Simulation>(host_);
        sim_->net.setObserver(this);
        host_.setTimerSink([this](TimerId id) {
            sim_->onTimer(id);
            noteQuiet();
        });
        syncDirections();
    }

    TraceResult run(const Scenario& scenario);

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
        result_.events.push_back(e);
        if (d.receipt == Receipt::Acted || d.receipt == Receipt::Passed) {
            const auto it = sent_.find(d.copy.id);
            if (it != sent_.end()) {
                auto& reached = result_.messages[it->second].reached[d.panel];
                if (reached < 0) reached = e.tick;
            }
        }
    }

    void onStored(int port, Family /*family*/, const Message& m, MessageId id) override {
        // The copies of one message share its identity.
        const auto [it, isNew] = sent_.try_emplace(id, result_.messages.size());
        if (!isNew) {
            result_.messages[it->second].ports |= 1U << port;
            return;
        }
        SentMessage rec;
        rec.msg = m;
        rec.id = id;
        rec.sent = ticks_;
        rec.time = host_.now();
        rec.ports = 1U << port;
        result_.messages.push_back(rec);
    }

private:
    void syncDirections() {
        for (int l = 0; l < kLinks; ++l) direction_[l] = sim_->net.linkDirection(l);
    }

    void noteQuiet() {
        const bool quiet = sim_->net.quiet();
        if (quiet && !quiet_) quietSince_ = ticks_;
        quiet_ = quiet;
    }

    // Carries out one action as the window would, or records why the window would not.
    void perform(const Step& s);

    VirtualHost host_;
    std::unique_ptr<Simulation> sim_;
    TraceResult result_;
    std::map<MessageId, std::size_t> sent_;  // a message's identity -> its entry in result_.messages
    std::array<i16, kLinks> direction_{};
    std::array<Tick, kLinks> lastTurn_{};
    Tick ticks_ = 0;
    bool quiet_ = true;
    Tick quietSince_ = 0;
};

void Recorder::perform(const Step& s) {
    // The line comes first: what the action sets off (a Step's deliveries) follows it.
    Event e;
    e.tick = ticks_;
    e.time = host_.now();
    e.isAction = true;
    e.action.line = s.line;
    e.action.words = actionWords(s);
    const std::size_t index = result_.events.size();
    result_.events.push_back(e);
    const Command& command = commands()[static_cast<std::size_t>(s.command)];
    if (const std::string_view why = command.whyNot(*sim_); !why.empty()) {
        result_.events[index].action.ignored = std::string(why);
    } else {
        command(*sim_);
    }
    noteQuiet();
}

TraceResult Recorder::run(const Scenario& scenario) {
    const auto& steps = scenario.steps;
    std::size_t i = 0;
    VirtualHost::Ms segmentStart = 0;
    while (i < steps.size() && !host_.ending()) {
        // Schedule the segment's actions on the clock, so that each runs at its time and before a
        // tick due at the same moment, as a click in the window does.
        const int segment = steps[i].segment;
        std::size_t j = i;
        VirtualHost::Ms segmentEnd = segmentStart;
        const Step* quietWait = nullptr;
        for (; j < steps.size() && steps[j].segment == segment; ++j) {
            const Step& s = steps[j];
            segmentEnd = segmentStart + s.offset;
            if (s.verb == Verb::RunUntilQuiet) {
                quietWait = &s;
                ++j;
                break;
            }
            if (s.verb == Verb::Run) continue;
            host_.at(segmentStart + s.offset, [this, &s] { perform(s); });
        }
        host_.runUntil(segmentEnd);
        if (quietWait != nullptr && !host_.ending()) {
            const auto limit = host_.now() + quietWait->limit;
            if (!host_.runUntilCondition([this] { return sim_->net.quiet(); }, limit)) {
                result_.error = RunError{quietWait->line, quietWait->column,
                                         "run until quiet: the network was still busy after the limit of " +
                                             formatMs(quietWait->limit) + " (at tick " + std::to_string(ticks_) + ")"};
                break;
            }
        }
        segmentStart = host_.now();
        i = j;
    }
    result_.exited = host_.ending();
    result_.endTick = ticks_;
    result_.endTime = host_.now();
    if (sim_->net.quiet()) result_.quietSince = quietSince_;
    for (int p = 0; p < kPanels; ++p) {
        result_.panels[p] =
            PanelEnd{sim_->panels.fireCount(p), sim_->panels.faultCount(p), sim_->panels.faultLabelVisible(p)};
    }
    return std::move(result_);
}

}  // namespace

TraceResult runScenario(const Scenario& scenario) {
    Recorder recorder;
    return recorder.run(scenario);
}

}  // namespace kelvara::trace
