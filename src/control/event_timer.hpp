#pragma once
// The stopwatch of the "Event Timer" frame: counts its own 200 ms ticks.

#include "engine/host.hpp"
#include "engine/types.hpp"

#include <string>

namespace kelvara {

// The stopwatch's state, as a plain value.
struct EventTimerState {
    i16 TimerTicks = 0;
    std::string txtTime_;
    std::string txtTimeLast_;
    bool open_ = false;
    Timer timEvent_{TimerId::Event, 200, false};
    friend bool operator==(const EventTimerState&, const EventTimerState&) = default;
};

class EventTimer : private EventTimerState {
public:
    using State = EventTimerState;

    void attach(Host* host) {
        host_ = host;
        timEvent_.arm(host);
    }

    void toggleOpen() { open_ = !open_; }
    void start();
    void stop() { timEvent_.setEnabled(host_, false); }
    void save() { txtTimeLast_ = txtTime_; }
    void tick();
    [[nodiscard]] const State& state() const { return *this; }
    // Takes over a whole state; the host stays and is told nothing.
    void setState(const State& s) { static_cast<State&>(*this) = s; }

    [[nodiscard]] i16 ticks() const { return TimerTicks; }
    [[nodiscard]] const std::string& timeText() const { return txtTime_; }
    [[nodiscard]] const std::string& lastText() const { return txtTimeLast_; }
    [[nodiscard]] bool isOpen() const { return open_; }
    [[nodiscard]] const Timer& timer() const { return timEvent_; }

private:
    Host* host_ = nullptr;
};

}  // namespace kelvara
