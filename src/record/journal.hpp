#pragma once
// Every input the simulation receives, in order, with its simulated time: the ticks of its three
// timers and the commands performed through the command table. The core is deterministic, so
// replaying a journal's inputs on a simulation in the state of its first moment rebuilds every
// later one.

#include "engine/host.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvara {

// A place in the run: the number of inputs taken since start-up. Moment s is the state after the
// first s inputs.
using Moment = std::uint64_t;

// One record of the journal: one command, or a run of ticks of one timer, each its interval after
// the one before (consecutive link ticks make one record), or a run of two timers of the same
// interval ticking in turn, the second `lag` after the first (a lesson waiting at a cue beside the
// link clock makes one record).
struct Input {
    Ms time = 0;                   // of the first input of the record
    Moment first = 0;              // the place of its first input
    std::uint16_t count = 1;       // inputs in the record
    std::uint16_t interval = 0;    // between the ticks of one timer in a run
    std::uint16_t lag = 0;         // in a run of two timers: from each tick of the first to the second's
    std::uint8_t what = 0;         // a TimerId, or kCommand plus the command's place in commands()
    std::uint8_t partner = kNone;  // the second timer of a run of two, or kNone

    static constexpr std::uint8_t kCommand = 16;
    static constexpr std::uint8_t kNone = 0xFF;  // as partner
    static constexpr std::uint16_t kMostInputs = UINT16_MAX;
    [[nodiscard]] bool isCommand() const { return what >= kCommand; }
    [[nodiscard]] bool isPair() const { return partner != kNone; }
    [[nodiscard]] std::size_t command() const { return what - kCommand; }
    // The timer of the record's first input.
    [[nodiscard]] TimerId timer() const { return static_cast<TimerId>(what); }
    // The timer of input s of the record (first() <= s < end()).
    [[nodiscard]] TimerId timerOf(Moment s) const {
        return static_cast<TimerId>(isPair() && (s - first) % 2 == 1 ? partner : what);
    }
    [[nodiscard]] Ms timeOf(Moment s) const {
        if (!isPair()) return time + static_cast<Ms>(s - first) * interval;
        const Moment k = s - first;
        return time + static_cast<Ms>(k / 2) * interval + (k % 2 == 1 ? lag : 0);
    }
    [[nodiscard]] Moment end() const { return first + count; }
};
static_assert(sizeof(Input) == 24, "docs/history.md gives a record's size");

class Journal {
public:
    // Storage for `capacity` records is taken once, here: recording never allocates.
    explicit Journal(std::size_t capacity);

    // No record can be added without first dropping the oldest part.
    [[nodiscard]] bool full() const { return records_.size() == records_.capacity(); }
    void tick(TimerId id, Ms time, int interval);
    void command(std::size_t index, Ms time);
    // The next input starts a record of its own, so that the journal can later be dropped up to
    // exactly this moment (a checkpoint's) and give back the records before it.
    void startRecord() { boundary_ = end(); }

    // The first moment kept (0 until the oldest part is dropped) and the moment after the last input.
    [[nodiscard]] Moment begin() const { return begin_; }
    [[nodiscard]] Moment end() const { return records_.empty() ? begin_ : records_.back().end(); }
    // The simulated time of moment s: that of the input that led to it (the start's for begin()).
    [[nodiscard]] Ms timeAt(Moment s) const;
    // The latest moment at or before time t (begin() when t is earlier than every input).
    [[nodiscard]] Moment stepAt(Ms t) const;
    // The record that holds input s (begin() <= s < end()).
    [[nodiscard]] std::size_t recordOf(Moment s) const;
    [[nodiscard]] std::span<const Input> records() const { return records_; }

    // Forgets every input from moment s on: the run goes on from there.
    void cut(Moment s);
    // Forgets every input before moment s, whose time is t: the journal now starts there.
    void dropBefore(Moment s, Ms t);

private:
    // Whether a tick of `what` at `time` carries last's run on.
    [[nodiscard]] bool extends(const Input& last, std::uint8_t what, Ms time, int interval) const;

    std::vector<Input> records_;
    Moment begin_ = 0;
    Ms beginTime_ = 0;
    Moment boundary_ = 0;  // no record spans this moment
};

}  // namespace kelvara
