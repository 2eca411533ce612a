#pragma once
// The host of the window program: Qt timers for the simulation's three timers, and ending
// through the application.

#include "engine/host.hpp"

#include <QElapsedTimer>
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
    void resumeTimer(TimerId id, int intervalMs, int firstMs) override;
    [[nodiscard]] Ms now() const override { return clock_.elapsed(); }
    void endProgram() override;
    [[nodiscard]] bool ending() const override { return ending_; }

    [[nodiscard]] bool timerActive(TimerId id) const { return timers_[index(id)].isActive(); }
    [[nodiscard]] int timerInterval(TimerId id) const { return timers_[index(id)].interval(); }

private:
    static constexpr int index(TimerId id) { return static_cast<int>(id); }

    std::array<QTimer, kTimers> timers_;
    // A resumed timer's period after its shorter first wait; 0 when it runs at its own.
    std::array<int, kTimers> period_{};
    QElapsedTimer clock_;
    std::function<void(TimerId)> sink_;
    bool ending_ = false;
};

}  // namespace kelvara::ui
