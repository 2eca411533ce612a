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

// A periodic timer of the simulation: its enabled flag and interval are simulation state, the
// host only turns them into ticks.
class Timer {
public:
    Timer(TimerId id, int intervalMs, bool enabled) : id_(id), interval_(intervalMs), enabled_(enabled) {}

    void attach(Host* host) {
        host_ = host;
        if (host_ != nullptr && enabled_) host_->startTimer(id_, interval_);
    }
    [[nodiscard]] bool enabled() const { return enabled_; }
    [[nodiscard]] int interval() const { return interval_; }
    [[nodiscard]] TimerId id() const { return id_; }

    // Enabling a running timer changes nothing; enabling a stopped one starts a full interval.
    void setEnabled(bool on) {
        if (on == enabled_) return;
        enabled_ = on;
        if (host_ == nullptr) return;
        if (on) {
            host_->startTimer(id_, interval_);
        } else {
            host_->stopTimer(id_);
        }
    }
    // Starts a full interval of ms from now, whether or not the timer was running.
    void restart(int ms) {
        interval_ = ms;
        enabled_ = true;
        if (host_ != nullptr) host_->startTimer(id_, interval_);
    }
    // Takes over another timer's enabled flag and interval; the host is told nothing (whoever
    // copies a whole simulation re-arms its host's timers).
    void copyStateFrom(const Timer& other) {
        interval_ = other.interval_;
        enabled_ = other.enabled_;
    }
    // A new interval restarts the count of a running timer.
    void setInterval(int ms) {
        interval_ = ms;
        if (host_ != nullptr && enabled_) host_->startTimer(id_, interval_);
    }

private:
    TimerId id_;
    int interval_;
    bool enabled_;
    Host* host_ = nullptr;
};

}  // namespace kelvara
