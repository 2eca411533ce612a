#include "demo/demonstration.hpp"

#include "demo/demo_steps.hpp"
#include "engine/message.hpp"

namespace kelvara {

bool Demonstration::pause(int ms, bool conditional, unsigned run) {
    tmrDemo_.setInterval(ms);
    if (!conditional || DemoStep != DemoTimedStep) tmrDemo_.setEnabled(true);
    if (host_ != nullptr) {
        host_->processEventsWhile([this] { return tmrDemo_.enabled(); });
        if (host_->ending()) return false;
    }
    return run == generation_;
}

void Demonstration::tmrDemo_Timer() {
    DemoTimedStep = DemoStep;
    tmrDemo_.setEnabled(false);
}

void Demonstration::cmdDemoRepeat_Click() {
    if (!frameVisible_) return;
    runStep(++generation_);
}

void Demonstration::runStep(unsigned run) {
    run_.cmdClear_Click();
    const std::uint8_t step = DemoStep;
    text_ = std::string(kDemoStepInfo[step].text);
    if (step == 1 && !net_.pingChecked()) net_.setPingChecked(true);
    if (!pause(kDemoStepInfo[step].pauseMs, true, run)) return;

    switch (step) {
        case 0:
            backEnabled_ = false;
            nextEnabled_ = true;
            break;
        case 1: net_.setPingCountdown(5); break;
        case 2: {
            const MessageId id = net_.Store_Low_Message(0, net_.panelSequence(0), 0, kEveryPanel, cond::kDemo);
            net_.Store_Low_Message(1, net_.panelSequence(0), 0, kEveryPanel, cond::kDemo, id);
            net_.advanceSequence(0);
            backEnabled_ = true;
            break;
        }
        case 3:
            panels_.cmdFault_Click(0);
            panels_.cmdFault_Click(2);
            panels_.cmdFault_Click(4);
            break;
        case 4: links_.cmdBreakLink_Click(2); break;
        case 5:
            for (int k = 0; k < 4; ++k) multi_.mnuAllFault_Click();
            if (!pause(kDemoFirePauseMs, false, run)) return;
            panels_.cmdFire_Click(3);
            nextEnabled_ = true;
            break;
        case 6:
            run_.mnuNormal_Click();
            multi_.mnuFillFault_Click();
            multi_.mnuAllFire_Click();
            nextEnabled_ = false;
            break;
        default: break;
    }
}

void Demonstration::mnuDemo_Click() {
    run_.cmdClear_Click();
    run_.mnuSlow_Click();
    frameVisible_ = true;
    DemoStep = 0;
    DemoTimedStep = 255;
    runStep(++generation_);
}

void Demonstration::cmdDemoBack_Click() {
    // The step stays within 0..6: Previous on the first step is ignored.
    if (!frameVisible_ || DemoStep == 0) return;
    --DemoStep;
    runStep(++generation_);
}

void Demonstration::cmdDemoNext_Click() {
    if (!frameVisible_ || DemoStep >= kDemoSteps - 1) return;
    ++DemoStep;
    runStep(++generation_);
}

void Demonstration::cmdEndDemo_Click() {
    // A step interrupted by End must not act after the tour has ended.
    ++generation_;
    run_.cmdClear_Click();
    run_.mnuSlow_Click();
    tmrDemo_.setEnabled(false);
    frameVisible_ = false;
}

}  // namespace kelvara
