#pragma once
// What the simulation needs from the platform: timers and ending the program. Every handler runs
// to completion and nothing in the core waits, so a host only turns timers into ticks. The window
// supplies a Qt host; tests and the trace tool a virtual clock.

#include <cstdint>

namespace kelvara {

// A time on the simulation's clock, or a span of it, in milliseconds: every host, the scenarios and
// the trace tool count in it.
using Ms = std::int64_t;

// Lesson: the clock a lesson plays its lines on.
enum class TimerId : std::uint8_t { Links, Event, Demo, Lesson };
inline constexpr int kTimers = 4;

class Host {
public:
    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    virtual ~Host() = default;

    // (Re)starts a periodic timer: its first tick comes intervalMs from now.
    virtual void startTimer(TimerId id, int intervalMs) = 0;
    virtual void stopTimer(TimerId id) = 0;
    // Starts a periodic timer whose first tick comes firstMs from now, then every intervalMs: a
    // timer that was running before the clock stood still picks up where it was.
    virtual void resumeTimer(TimerId id, int intervalMs, int firstMs) = 0;
    // The host's clock: milliseconds since some fixed moment, never going back.
    [[nodiscard]] virtual Ms now() const = 0;
    // Ends the program at once: no tick is delivered afterwards.
    virtual void endProgram() = 0;
    [[nodiscard]] virtual bool ending() const = 0;
};

// A periodic timer of the simulation: a plain value, its enabled flag and interval being simulation
// state. The host that turns them into ticks is wiring of the subsystem that owns the timer, which
// passes it to each change (nullptr: no host, nothing is told).
class Timer {
public:
    constexpr Timer(TimerId id, int intervalMs, bool enabled) : id_(id), interval_(intervalMs), enabled_(enabled) {}

    // Starts the timer on host if it is enabled (a subsystem moved onto a host).
    void arm(Host* host) const {
        if (host != nullptr && enabled_) host->startTimer(id_, interval_);
    }
    [[nodiscard]] bool enabled() const { return enabled_; }
    [[nodiscard]] int interval() const { return interval_; }
    [[nodiscard]] TimerId id() const { return id_; }

    // Enabling a running timer changes nothing; enabling a stopped one starts a full interval.
    void setEnabled(Host* host, bool on) {
        if (on == enabled_) return;
        enabled_ = on;
        if (host == nullptr) return;
        if (on) {
            host->startTimer(id_, interval_);
        } else {
            host->stopTimer(id_);
        }
    }
    // Starts a full interval of ms from now, whether or not the timer was running.
    void restart(Host* host, int ms) {
        interval_ = ms;
        enabled_ = true;
        if (host != nullptr) host->startTimer(id_, interval_);
    }
    // A new interval restarts the count of a running timer.
    void setInterval(Host* host, int ms) {
        interval_ = ms;
        if (host != nullptr && enabled_) host->startTimer(id_, interval_);
    }

    friend bool operator==(const Timer&, const Timer&) = default;

private:
    TimerId id_;
    int interval_;
    bool enabled_;
};

}  // namespace kelvara
