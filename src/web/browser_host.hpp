#pragma once
// The host of the browser edition: the simulation's three timers on a clock that the page moves
// forward with its own elapsed time, firing every due tick in order, so the ticks follow the
// page's clock without drift; after a long stall (a hidden tab, a debugger) it skips instead of
// firing a pile of late ticks at once. The ticks themselves are the virtual host's: this only ties
// its clock to the page's.

#include "engine/host.hpp"
#include "vclock/virtual_host.hpp"

#include <cstdint>
#include <functional>
#include <utility>

namespace kelvara::web {

class BrowserHost final : public Host {
public:
    using Ms = kelvara::Ms;
    // The most simulated time one advance() catches up: ten link ticks. A browser that wakes a
    // page late by a frame or two loses nothing; a stall longer than this is time the simulation
    // does not see, as a window whose event loop is blocked does not see its missed timer ticks.
    static constexpr Ms kMaxCatchUpMs = 250;

    // Where timer ticks go (normally Simulation::onTimer).
    void setTimerSink(std::function<void(TimerId)> sink) { clock_.setTimerSink(std::move(sink)); }

    void startTimer(TimerId id, int intervalMs) override { clock_.startTimer(id, intervalMs); }
    void stopTimer(TimerId id) override { clock_.stopTimer(id); }
    void resumeTimer(TimerId id, int intervalMs, int firstMs) override { clock_.resumeTimer(id, intervalMs, firstMs); }
    void endProgram() override { clock_.endProgram(); }
    [[nodiscard]] bool ending() const override { return clock_.ending(); }

    // Brings the simulation up to the page's clock pageMs (performance.now()): fires every tick
    // due by then, in order. The first call only ties the simulation's clock to the page's.
    // Returns the number of ticks fired.
    int advance(double pageMs);
    // Runs d ms of simulated time with every tick in it, however long: the page's virtual clock
    // for tests. A clock tied to the page's stays tied: the next advance() goes on from here.
    int runFor(Ms d);

    // Simulated time since start-up.
    [[nodiscard]] Ms now() const override { return clock_.now(); }
    // The page time at which the next tick is due, or -1 when no timer runs or the clock is not
    // tied to the page yet.
    [[nodiscard]] double nextDue() const;
    // Simulated time that stalls made the simulation skip.
    [[nodiscard]] Ms skipped() const { return skipped_; }
    [[nodiscard]] bool timerRunning(TimerId id) const { return clock_.timerRunning(id); }
    [[nodiscard]] std::uint64_t ticks(TimerId id) const { return clock_.ticks(id); }

private:
    // Fires every tick due at or before t, earliest first, then sets the clock to t; returns how
    // many ticks fired.
    int runUntil(Ms t);

    VirtualHost clock_;
    // Page time minus simulated time; it grows by what a stall skips.
    double offset_ = 0;
    bool tied_ = false;
    Ms skipped_ = 0;
};

}  // namespace kelvara::web
