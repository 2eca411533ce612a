/*
 * Moves a virtual clock along with the page's and counts the ticks fired on the way. Simulated
 * time is page time minus offset_, and nextDue adds it back. Skipped stalls and explicit runs are
 * absorbed by changing offset_.
 */
#include "web/browser_host.hpp"

#include <cmath>
#include <limits>

namespace kelvara::web {

int BrowserHost::runUntil(Ms t) {
    std::uint64_t before = 0;
    for (int i = 0; i < kTimers; ++i) before += clock_.ticks(static_cast<TimerId>(i));
    clock_.runUntil(t);
    std::uint64_t after = 0;
    for (int i = 0; i < kTimers; ++i) after += clock_.ticks(static_cast<TimerId>(i));
    return static_cast<int>(after - before);
}

int BrowserHost::advance(double pageMs) {
    if (!tied_) {
        tied_ = true;
        offset_ = pageMs - static_cast<double>(now());
        return 0;
    }
    if (ending()) return 0;
    const auto target = static_cast<Ms>(std::floor(pageMs - offset_));
    if (target - now() > kMaxCatchUpMs) {
        const Ms lost = target - now() - kMaxCatchUpMs;
        skipped_ += lost;
        // With the clock at 0 and 1000 as the target, 750 ms are lost and 250 run; raising offset_
        // by 750 keeps the next call from asking for them again.
        offset_ += static_cast<double>(lost);
        return runUntil(now() + kMaxCatchUpMs);
    }
    return target > now() ? runUntil(target) : 0;
}

int BrowserHost::runFor(Ms d) {
    if (d <= 0 || ending()) return 0;
    // The clock gains d as offset_ loses it, so their sum, the page time, stays the same.
    offset_ -= static_cast<double>(d);
    return runUntil(now() + d);
}

double BrowserHost::nextDue() const {
    if (!tied_ || ending()) return -1;
    Ms due = std::numeric_limits<Ms>::max();
    bool any = false;
    for (int i = 0; i < kTimers; ++i) {
        const auto id = static_cast<TimerId>(i);
        if (clock_.timerRunning(id) && clock_.timerDue(id) < due) {
            due = clock_.timerDue(id);
            any = true;
        }
    }
    return any ? static_cast<double>(due) + offset_ : -1;
}

}  // namespace kelvara::web
