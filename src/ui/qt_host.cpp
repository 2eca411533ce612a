#include "ui/qt_host.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace kelvara::ui {

QtHost::QtHost() {
    clock_.start();
    for (int i = 0; i < kTimers; ++i) {
        const auto id = static_cast<TimerId>(i);
        // The link clock paces the tokens and the pauses time the demonstration: neither may drift
        // to a coarse grid or fire early.
        timers_[i].setTimerType(Qt::PreciseTimer);
        QObject::connect(&timers_[i], &QTimer::timeout, this, [this, id] {
            if (const int period = period_[index(id)]; period > 0) {
                period_[index(id)] = 0;
                timers_[index(id)].setInterval(period);
            }
            if (!ending_ && sink_) sink_(id);
        });
    }
}

QtHost::~QtHost() {
    for (auto& t : timers_) t.stop();
}

void QtHost::startTimer(TimerId id, int intervalMs) {
    if (ending_) return;
    period_[index(id)] = 0;
    timers_[index(id)].start(intervalMs);
}

void QtHost::resumeTimer(TimerId id, int intervalMs, int firstMs) {
    if (ending_) return;
    const int first = std::clamp(firstMs, 0, intervalMs);
    period_[index(id)] = first == intervalMs ? 0 : intervalMs;
    timers_[index(id)].start(first);
}

void QtHost::stopTimer(TimerId id) {
    period_[index(id)] = 0;
    timers_[index(id)].stop();
}

void QtHost::endProgram() {
    if (ending_) return;
    ending_ = true;
    for (auto& t : timers_) t.stop();
    // exit() rather than quit(): it cannot be refused.
    QCoreApplication::exit(0);
}

}  // namespace kelvara::ui
