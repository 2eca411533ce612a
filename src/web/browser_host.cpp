#include "web/browser_host.hpp"

#include <cmath>
#include <limits>

namespace kelvara::web {

void BrowserHost::startTimer(TimerId id, int intervalMs) {
    auto& t = timers_[index(id)];
    // A zero interval never fires on the window's timers either.
    t.running = intervalMs > 0;
    t.interval = intervalMs;
    t.due = now_ + intervalMs;
}

void BrowserHost::stopTimer(TimerId id) { timers_[index(id)].running = false; }

int BrowserHost::runUntil(Ms t) {
    int fired = 0;
    while (!ending_) {
        std::size_t which = kTimers;
        for (std::size_t i = 0; i < kTimers; ++i) {
            const auto& slot = timers_[i];
            if (slot.running && slot.due <= t && (which == kTimers || slot.due < timers_[which].due)) which = i;
        }
        if (which == kTimers) break;
        auto& slot = timers_[which];
        now_ = slot.due;
        slot.due += slot.interval;  // the handler may restart or stop the timer; that wins
        ++slot.fired;
        ++fired;
        if (sink_) sink_(static_cast<TimerId>(which));
    }
    if (!ending_ && now_ < t) now_ = t;
    return fired;
}

int BrowserHost::advance(double pageMs) {
    if (!tied_) {
        tied_ = true;
        offset_ = pageMs - static_cast<double>(now_);
        return 0;
    }
    if (ending_) return 0;
    const auto target = static_cast<Ms>(std::floor(pageMs - offset_));
    if (target - now_ > kMaxCatchUpMs) {
        const Ms lost = target - now_ - kMaxCatchUpMs;
        skipped_ += lost;
        offset_ += static_cast<double>(lost);
        return runUntil(now_ + kMaxCatchUpMs);
    }
    return target > now_ ? runUntil(target) : 0;
}

int BrowserHost::runFor(Ms d) {
    if (d <= 0 || ending_) return 0;
    offset_ -= static_cast<double>(d);
    return runUntil(now_ + d);
}

double BrowserHost::nextDue() const {
    if (!tied_ || ending_) return -1;
    Ms due = std::numeric_limits<Ms>::max();
    bool any = false;
    for (const auto& slot : timers_) {
        if (slot.running && slot.due < due) {
            due = slot.due;
            any = true;
        }
    }
    return any ? static_cast<double>(due) + offset_ : -1;
}

}  // namespace kelvara::web
