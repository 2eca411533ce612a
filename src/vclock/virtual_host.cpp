#include "vclock/virtual_host.hpp"

#include <limits>

namespace kelvara {

void VirtualHost::startTimer(TimerId id, int intervalMs) {
    auto& t = timers_[index(id)];
    t.running = true;
    // A zero interval never fires on the window's timers either.
    t.interval = intervalMs;
    t.due = now_ + intervalMs;
    if (intervalMs <= 0) t.running = false;
}

void VirtualHost::resumeTimer(TimerId id, int intervalMs, int firstMs) {
    startTimer(id, intervalMs);
    auto& t = timers_[index(id)];
    if (t.running) t.due = now_ + (firstMs < 0 ? 0 : firstMs);
}

void VirtualHost::stopTimer(TimerId id) { timers_[index(id)].running = false; }

void VirtualHost::at(Ms t, std::function<void()> action) {
    actions_.emplace(std::make_pair(t < now_ ? now_ : t, actionSeq_++), std::move(action));
}

bool VirtualHost::step(Ms limit) {
    if (ending_) return false;
    // The earliest event; at equal times scripted actions come first, then the timers in order.
    Ms best = std::numeric_limits<Ms>::max();
    int which = -1;  // -1: an action; 0..2: a timer
    bool found = false;
    if (!actions_.empty()) {
        best = actions_.begin()->first.first;
        found = true;
    }
    for (int i = 0; i < kTimers; ++i) {
        const auto& t = timers_[i];
        if (t.running && (!found || t.due < best)) {
            best = t.due;
            which = i;
            found = true;
        }
    }
    if (!found || best > limit) return false;
    now_ = best;
    if (which < 0) {
        auto node = actions_.extract(actions_.begin());
        node.mapped()();
    } else {
        auto& t = timers_[which];
        t.due += t.interval;  // the handler may restart or stop the timer; that wins
        ++t.fired;
        if (sink_) sink_(static_cast<TimerId>(which));
    }
    return true;
}

void VirtualHost::runUntil(Ms t) {
    while (step(t)) {
    }
    if (!ending_ && now_ < t) now_ = t;
}

bool VirtualHost::runUntilCondition(const std::function<bool()>& done, Ms limit) {
    while (!done()) {
        if (!step(limit)) {
            if (!ending_ && now_ < limit) now_ = limit;
            return done();
        }
    }
    return true;
}

}  // namespace kelvara
