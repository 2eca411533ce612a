#include "trace/runner.hpp"

#include "demo/demo_steps.hpp"
#include "demo/simulation.hpp"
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
        host_.setTimerSink([this](TimerId id) { onTimer(id); });
        for (int l = 0; l < kLinks; ++l) direction_[l] = sim_->net.linkDirection(l);
    }

    TraceResult run(const Scenario& scenario);

    void onDelivery(const Delivery& d) override {
        Event e;
        e.tick = tick();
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
        rec.sent = tick();
        rec.time = host_.now();
        rec.ports = 1U << port;
        result_.messages.push_back(rec);
    }

private:
    // Every run of the link clock counts, by its timer or by the Step button.
    [[nodiscard]] Tick tick() const { return static_cast<Tick>(host_.ticks(TimerId::Links)) + stepTicks_; }

    void linkTick() {
        sim_->net.tmrLinks_Timer();
        // A token turned back at an end this tick: what it carries now was loaded at this tick.
        for (int l = 0; l < kLinks; ++l) {
            const i16 dir = sim_->net.linkDirection(l);
            if (dir != direction_[l]) lastTurn_[l] = tick();
        }
        syncDirections();
    }

    void syncDirections() {
        for (int l = 0; l < kLinks; ++l) direction_[l] = sim_->net.linkDirection(l);
    }

    void onTimer(TimerId id) {
        if (id == TimerId::Links) {
            syncDirections();
            linkTick();
        } else {
            sim_->onTimer(id);
        }
        noteQuiet();
    }

    void noteQuiet() {
        const bool quiet = sim_->net.quiet();
        if (quiet && !quiet_) quietSince_ = tick();
        quiet_ = quiet;
    }

    // Carries out one action as the window would, or records why the window would not.
    void perform(const Step& s);
    std::string act(const Step& s);

    VirtualHost host_;
    std::unique_ptr<Simulation> sim_;
    TraceResult result_;
    std::map<MessageId, std::size_t> sent_;  // a message's identity -> its entry in result_.messages
    std::array<i16, kLinks> direction_{};
    std::array<Tick, kLinks> lastTurn_{};
    Tick stepTicks_ = 0;
    bool quiet_ = true;
    Tick quietSince_ = 0;
};

std::string Recorder::act(const Step& s) {
    Simulation& sim = *sim_;
    const auto i = static_cast<i16>(s.arg);
    switch (s.verb) {
        case Verb::Fire: sim.panels.cmdFire_Click(i); break;
        case Verb::Fault: sim.panels.cmdFault_Click(i); break;
        case Verb::Reset: sim.panels.cmdReset_Click(i); break;
        case Verb::Break:
            if (!sim.links.breakButtonVisible(s.arg)) return "the link is already broken";
            sim.links.cmdBreakLink_Click(i);
            break;
        case Verb::Restore:
            if (!sim.links.restoreButtonVisible(s.arg)) return "the link is not broken";
            sim.links.cmdRestoreLink_Click(i);
            break;
        case Verb::Pause:
            if (!sim.run.pauseEnabled()) return "Pause is disabled";
            sim.run.cmdPause_Click();
            break;
        case Verb::Step:
            if (!sim.run.stepEnabled()) return "Step is disabled";
            ++stepTicks_;
            syncDirections();
            // Step runs exactly the tick the clock would run.
            linkTick();
            break;
        case Verb::Restart:
            if (!sim.run.restartEnabled()) return "Restart is disabled";
            sim.run.cmdRestart_Click();
            break;
        case Verb::Clear: sim.run.cmdClear_Click(); break;
        case Verb::Slow:
            if (!sim.run.speedEntriesEnabled()) return "Slow is disabled";
            sim.run.mnuSlow_Click();
            break;
        case Verb::Normal:
            if (!sim.run.speedEntriesEnabled()) return "Normal is disabled";
            sim.run.mnuNormal_Click();
            break;
        case Verb::PingsOn:
            if (sim.net.pingChecked()) return "pings are already on";
            sim.net.mnuPing_Click();
            break;
        case Verb::PingsOff:
            if (!sim.net.pingChecked()) return "pings are already off";
            sim.net.mnuPing_Click();
            break;
        case Verb::AllFault: sim.multi.mnuAllFault_Click(); break;
        case Verb::AllFire: sim.multi.mnuAllFire_Click(); break;
        case Verb::AllFireFault: sim.multi.mnuAllFireFault_Click(); break;
        case Verb::FillFault: sim.multi.mnuFillFault_Click(); break;
        case Verb::FillFire: sim.multi.mnuFillFire_Click(); break;
        case Verb::FillPanel: sim.multi.mnuFill_Click(i); break;
        case Verb::FillAll: sim.multi.mnuFillAll_Click(); break;
        case Verb::Demo: sim.demo.mnuDemo_Click(); break;
        case Verb::DemoReplay:
            if (!sim.demo.frameVisible()) return "the demonstration panel is hidden";
            sim.demo.cmdDemoRepeat_Click();
            break;
        case Verb::DemoPrevious:
            if (!sim.demo.frameVisible()) return "the demonstration panel is hidden";
            if (!sim.demo.backEnabled()) return "Previous is disabled";
            if (sim.demo.step() == 0) return "already at the first step";
            sim.demo.cmdDemoBack_Click();
            break;
        case Verb::DemoNext:
            if (!sim.demo.frameVisible()) return "the demonstration panel is hidden";
            if (!sim.demo.nextEnabled()) return "Next is disabled";
            if (sim.demo.step() == kDemoSteps - 1) return "already at the last step";
            sim.demo.cmdDemoNext_Click();
            break;
        case Verb::DemoEnd:
            if (!sim.demo.frameVisible()) return "the demonstration panel is hidden";
            sim.demo.cmdEndDemo_Click();
            break;
        case Verb::Exit: sim.run.mnuExit_Click(); break;
        case Verb::Run:
        case Verb::RunUntilQuiet: break;
    }
    return {};
}

void Recorder::perform(const Step& s) {
    // The line comes first: what the action sets off (even inside a demonstration pause) follows it.
    Event e;
    e.tick = tick();
    e.time = host_.now();
    e.isAction = true;
    e.action.line = s.line;
    e.action.words = actionWords(s);
    const std::size_t index = result_.events.size();
    result_.events.push_back(e);
    std::string why = act(s);
    result_.events[index].action.ignored = std::move(why);
    noteQuiet();
}

TraceResult Recorder::run(const Scenario& scenario) {
    const auto& steps = scenario.steps;
    std::size_t i = 0;
    VirtualHost::Ms segmentStart = 0;
    while (i < steps.size() && !host_.ending()) {
        // Schedule the segment's actions up front, so that a demonstration pause running inside
        // one of them sees the later clicks at their times, as the window would.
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
                                             formatMs(quietWait->limit) + " (at tick " + std::to_string(tick()) + ")"};
                break;
            }
        }
        segmentStart = host_.now();
        i = j;
    }
    result_.exited = host_.ending();
    result_.endTick = tick();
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
