#pragma once
// The host of the window program: Qt timers for the simulation's three timers, and ending
// through the application.

#include "engine/host.hpp"

#include <QObject>
#include <QTimer>

#include <array>
#include <functional>

namespace kelvara::ui {

class QtHost final : public QObject, public Host {
public:
    QtHost();
    ~QtHost() override;

    // Where timer ticks go (the window's dispatch).
    void setTimerSink(std::function<void(TimerId)> sink) { sink_ = std::move(sink); }

    void startTimer(TimerId id, int intervalMs) override;
    void stopTimer(TimerId id) override;
    void endProgram() override;
    [[nodiscard]] bool ending() const override { return ending_; }

    [[nodiscard]] bool timerActive(TimerId id) const { return timers_[index(id)].isActive(); }
    [[nodiscard]] int timerInterval(TimerId id) const { return timers_[index(id)].interval(); }

private:
    static constexpr int index(TimerId id) { return static_cast<int>(id); }

    std::array<QTimer, kTimers> timers_;
    std::function<void(TimerId)> sink_;
    bool ending_ = false;
};

}  // namespace kelvara::ui
