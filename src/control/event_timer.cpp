#include "control/event_timer.hpp"

#include <limits>

namespace kelvara {

void EventTimer::start() {
    TimerTicks = 0;
    timEvent_.setEnabled(host_, true);
}

void EventTimer::tick() {
    // The count is 16 bits wide: it stops at its limit rather than wrap to a negative count.
    if (TimerTicks < std::numeric_limits<i16>::max()) ++TimerTicks;
    txtTime_ = std::to_string(TimerTicks);
    timEvent_.setEnabled(host_, true);
}

}  // namespace kelvara
