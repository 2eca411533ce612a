#include "demo/demonstration.hpp"

#include "demo/demo_steps.hpp"
#include "engine/message.hpp"

namespace kelvara {

void Demonstration::enterPause(DemoStage stage, int ms, bool conditional) {
    stage_ = stage;
    if (conditional && DemoStep == DemoTimedStep) {
        afterPause(stage);
        return;
    }
    // Restarted even when it runs: a pause is timed from its own start, never by what is left
    // of one before it.
    tmrDemo_.restart(ms);
}

void Demonstration::tmrDemo_Timer() {
    // A tick can only end a pause the timer is still timing.
    if (!tmrDemo_.enabled()) return;
    DemoTimedStep = DemoStep;
    tmrDemo_.setEnabled(false);
    const DemoStage ended = stage_;
    if (ended != DemoStage::Idle) afterPause(ended);
}

void Demonstration::supersede() {
    if (stage_ == DemoStage::Idle) return;
    stage_ = DemoStage::Idle;
    tmrDemo_.setEnabled(false);
    setButtons();
}

void Demonstration::setButtons() {
    switch (DemoStep) {
        case 0:
            backEnabled_ = false;
            nextEnabled_ = true;
            break;
        case 2: backEnabled_ = true; break;
        case 5: nextEnabled_ = true; break;
        case 6: nextEnabled_ = false; break;
        default: break;
    }
}

void Demonstration::startStep() {
    run_.cmdClear_Click();
    const std::uint8_t step = DemoStep;
    text_ = kDemoStepInfo[step].text;
    if (step == 1 && !net_.pingChecked()) net_.setPingChecked(true);
    enterPause(DemoStage::OpeningPause, kDemoStepInfo[step].pauseMs, true);
}

void Demonstration::afterPause(DemoStage stage) {
    stage_ = DemoStage::Idle;
    switch (DemoStep) {
        case 1: net_.setPingCountdown(5); break;
        case 2: net_.send(0, cond::kDemo); break;
        case 3:
            panels_.cmdFault_Click(0);
            panels_.cmdFault_Click(2);
            panels_.cmdFault_Click(4);
            break;
        case 4: links_.cmdBreakLink_Click(2); break;
        case 5:
            if (stage == DemoStage::OpeningPause) {
                for (int k = 0; k < 4; ++k) multi_.mnuAllFault_Click();
                enterPause(DemoStage::SecondPause, kDemoFirePauseMs, false);
                return;
            }
            panels_.cmdFire_Click(3);
            break;
        case 6:
            run_.mnuNormal_Click();
            multi_.mnuFillFault_Click();
            multi_.mnuAllFire_Click();
            break;
        default: break;
    }
    setButtons();
}

void Demonstration::cmdDemoRepeat_Click() {
    if (!frameVisible_) return;
    supersede();
    startStep();
}

void Demonstration::mnuDemo_Click() {
    supersede();
    run_.cmdClear_Click();
    run_.mnuSlow_Click();
    frameVisible_ = true;
    DemoStep = 0;
    DemoTimedStep = 255;
    startStep();
}

void Demonstration::cmdDemoBack_Click() {
    // The step stays within 0..6: Previous on the first step is ignored.
    if (!frameVisible_ || DemoStep == 0) return;
    supersede();
    --DemoStep;
    startStep();
}

void Demonstration::cmdDemoNext_Click() {
    if (!frameVisible_ || DemoStep >= kDemoSteps - 1) return;
    supersede();
    ++DemoStep;
    startStep();
}

void Demonstration::cmdEndDemo_Click() {
    // A step interrupted by End must not act after the tour has ended; its buttons are left as
    // its end would have left them, for the next time the panel is shown.
    supersede();
    run_.cmdClear_Click();
    run_.mnuSlow_Click();
    tmrDemo_.setEnabled(false);
    frameVisible_ = false;
}

}  // namespace kelvara
