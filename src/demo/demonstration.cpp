#include "demo/demonstration.hpp"

namespace kelvara {

void Demonstration::enterPause(DemoStage stage, int ms, bool conditional) {
    stage_ = stage;
    if (conditional && DemoStep == DemoTimedStep) {
        afterPause(stage);
        return;
    }
    // Restarted even when it runs: a pause is timed from its own start, never by what is left
    // of one before it.
    tmrDemo_.restart(host_, ms);
}

void Demonstration::endPause() {
    // A tick can only end a pause the timer is still timing.
    if (!tmrDemo_.enabled()) return;
    DemoTimedStep = DemoStep;
    tmrDemo_.setEnabled(host_, false);
    const DemoStage ended = stage_;
    if (ended != DemoStage::Idle) afterPause(ended);
}

void Demonstration::supersede() {
    if (stage_ == DemoStage::Idle) return;
    stage_ = DemoStage::Idle;
    tmrDemo_.setEnabled(host_, false);
    setButtons();
}

namespace {
void set(bool& enabled, DemoButton to) {
    if (to != DemoButton::Keep) enabled = to == DemoButton::Enable;
}
void run(DemoAction action, const DemoSubsystems& on) {
    if (action != nullptr) action(on);
}
}  // namespace

void Demonstration::setButtons() {
    const DemoStepInfo& step = kDemoStepInfo[DemoStep];
    set(canGoBack_, step.back);
    set(waitingForNext_, step.next);
}

void Demonstration::startStep() {
    on_.run.clear();
    const DemoStepInfo& step = kDemoStepInfo[DemoStep];
    text_ = step.text;
    run(step.setUp, on_);
    enterPause(DemoStage::OpeningPause, step.pauseMs, true);
}

void Demonstration::afterPause(DemoStage stage) {
    stage_ = DemoStage::Idle;
    const DemoStepInfo& step = kDemoStepInfo[DemoStep];
    if (stage == DemoStage::SecondPause) {
        run(step.afterSecond, on_);
    } else {
        run(step.actions, on_);
        if (step.secondPauseMs > 0) {
            enterPause(DemoStage::SecondPause, step.secondPauseMs, false);
            return;
        }
    }
    setButtons();
}

void Demonstration::replay() {
    if (!open_) return;
    supersede();
    startStep();
}

void Demonstration::open() {
    supersede();
    on_.run.clear();
    on_.run.setSlowSpeed();
    open_ = true;
    DemoStep = 0;
    DemoTimedStep = kNoTimedStep;
    startStep();
}

void Demonstration::previous() {
    // The step stays within 0..6: Previous on the first step is ignored.
    if (!open_ || DemoStep == 0) return;
    supersede();
    --DemoStep;
    startStep();
}

void Demonstration::next() {
    if (!open_ || DemoStep >= kDemoSteps - 1) return;
    supersede();
    ++DemoStep;
    startStep();
}

std::string Demonstration::check() const {
    if (DemoStep >= kDemoSteps) return "the demonstration is at a step it does not have";
    if (tmrDemo_.enabled() != (stage_ != DemoStage::Idle))
        return "the demonstration's timer runs while no pause is waited for, or stands during one";
    if (!open_ && stage_ != DemoStage::Idle) return "the demonstration waits for a pause while it is closed";
    return {};
}

void Demonstration::end() {
    // A step interrupted by End must not act after the tour has ended; its buttons are left as
    // its end would have left them, for the next time the panel is shown.
    supersede();
    on_.run.clear();
    on_.run.setSlowSpeed();
    tmrDemo_.setEnabled(host_, false);
    open_ = false;
}

}  // namespace kelvara
