#pragma once
// A host on a virtual clock: timers fire in order of their due times and scripted actions run
// at given virtual times, as fast as the machine allows. Used by the tests and the trace tool.

#include "engine/host.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace kelvara {

class VirtualHost final : public Host {
public:
    using Ms = kelvara::Ms;

    // Where timer ticks go (normally Simulation::onTimer).
    void setTimerSink(std::function<void(TimerId)> sink) { sink_ = std::move(sink); }

    void startTimer(TimerId id, int intervalMs) override;
    void stopTimer(TimerId id) override;
    void resumeTimer(TimerId id, int intervalMs, int firstMs) override;
    void endProgram() override { ending_ = true; }
    [[nodiscard]] bool ending() const override { return ending_; }

    [[nodiscard]] Ms now() const override { return now_; }
    // Runs action at virtual time t (not before now); actions at one time run in the order given.
    void at(Ms t, std::function<void()> action);
    // Runs every timer tick and action due up to and including time t, then sets the clock to t.
    void runUntil(Ms t);
    void runFor(Ms d) { runUntil(now_ + d); }
    // Runs until done() holds (checked after every event) or the clock passes limit; true if done.
    bool runUntilCondition(const std::function<bool()>& done, Ms limit);

    [[nodiscard]] bool timerRunning(TimerId id) const { return timers_[index(id)].running; }
    [[nodiscard]] Ms timerDue(TimerId id) const { return timers_[index(id)].due; }
    [[nodiscard]] std::uint64_t ticks(TimerId id) const { return timers_[index(id)].fired; }

private:
    struct TimerSlot {
        bool running = false;
        int interval = 0;
        Ms due = 0;
        std::uint64_t fired = 0;
    };
    static constexpr int index(TimerId id) { return static_cast<int>(id); }
    // Runs the earliest event due at or before limit; false when there is none.
    bool step(Ms limit);

    std::function<void(TimerId)> sink_;
    std::array<TimerSlot, kTimers> timers_{};
    std::multimap<std::pair<Ms, std::uint64_t>, std::function<void()>> actions_;
    std::uint64_t actionSeq_ = 0;
    Ms now_ = 0;
    bool ending_ = false;
};

}  // namespace kelvara
