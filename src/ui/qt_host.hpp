#pragma once
// The host of the window program: Qt timers for the simulation's three timers, a blocking
// nested event loop for the demonstration's waits, and ending through the application.

#include "engine/host.hpp"

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>
#include <vector>

class QEventLoop;

namespace kelvara::ui {

class QtHost final : public QObject, public Host {
public:
    QtHost();
    ~QtHost() override;

    // Where timer ticks go (the window's dispatch).
    void setTimerSink(std::function<void(TimerId)> sink) { sink_ = std::move(sink); }
    // Called before each nested wait blocks, so the window shows what the handler did so far.
    void setBeforeWait(std::function<void()> hook) { beforeWait_ = std::move(hook); }

    void startTimer(TimerId id, int intervalMs) override;
    void stopTimer(TimerId id) override;
    void processEventsWhile(const std::function<bool()>& keepWaiting) override;
    void endProgram() override;
    [[nodiscard]] bool ending() const override { return ending_; }

    [[nodiscard]] bool timerActive(TimerId id) const { return timers_[index(id)].isActive(); }
    [[nodiscard]] int timerInterval(TimerId id) const { return timers_[index(id)].interval(); }
    [[nodiscard]] int waitDepth() const { return static_cast<int>(loops_.size()); }

private:
    static constexpr int index(TimerId id) { return static_cast<int>(id); }
    // Lets every running wait look at its condition again.
    void wakeWaits();

    std::array<QTimer, kTimers> timers_;
    std::function<void(TimerId)> sink_;
    std::function<void()> beforeWait_;
    std::vector<QEventLoop*> loops_;
    bool ending_ = false;
};

}  // namespace kelvara::ui
