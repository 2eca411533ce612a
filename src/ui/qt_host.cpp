#include "ui/qt_host.hpp"

#include <QCoreApplication>

#include <utility>

namespace kelvara::ui {

QtHost::QtHost() {
    for (int i = 0; i < kTimers; ++i) {
        const auto id = static_cast<TimerId>(i);
        // The link clock paces the tokens and the pauses time the demonstration: neither may drift
        // to a coarse grid or fire early.
        timers_[i].setTimerType(Qt::PreciseTimer);
        QObject::connect(&timers_[i], &QTimer::timeout, this, [this, id] {
            if (!ending_ && sink_) sink_(id);
        });
    }
}

QtHost::~QtHost() {
    for (auto& t : timers_) t.stop();
}

void QtHost::startTimer(TimerId id, int intervalMs) {
    if (ending_) return;
    timers_[index(id)].start(intervalMs);
}

void QtHost::stopTimer(TimerId id) { timers_[index(id)].stop(); }

void QtHost::endProgram() {
    if (ending_) return;
    ending_ = true;
    for (auto& t : timers_) t.stop();
    // exit() rather than quit(): it cannot be refused.
    QCoreApplication::exit(0);
}

}  // namespace kelvara::ui
