#pragma once
// The stopwatch of the "Event Timer" frame: counts its own 200 ms ticks.

#include "engine/host.hpp"
#include "engine/types.hpp"

#include <string>

namespace kelvara {

class EventTimer {
public:
    void attach(Host* host) { timEvent_.attach(host); }

    void mnuTimer_Click() { open_ = !open_; }
    void cmdTimeStart_Click();
    void cmdTimeStop_Click() { timEvent_.setEnabled(false); }
    void cmdTimeSave_Click() { txtTimeLast_ = txtTime_; }
    void timEvent_Timer();
    // Takes over other's state; this one's timer stays on its host, which is told nothing.
    void copyStateFrom(const EventTimer& other) {
        TimerTicks = other.TimerTicks;
        txtTime_ = other.txtTime_;
        txtTimeLast_ = other.txtTimeLast_;
        open_ = other.open_;
        timEvent_.copyStateFrom(other.timEvent_);
    }

    [[nodiscard]] i16 ticks() const { return TimerTicks; }
    [[nodiscard]] const std::string& timeText() const { return txtTime_; }
    [[nodiscard]] const std::string& lastText() const { return txtTimeLast_; }
    [[nodiscard]] bool isOpen() const { return open_; }
    [[nodiscard]] const Timer& timer() const { return timEvent_; }

private:
    i16 TimerTicks = 0;
    std::string txtTime_;
    std::string txtTimeLast_;
    bool open_ = false;
    Timer timEvent_{TimerId::Event, 200, false};
};

}  // namespace kelvara
