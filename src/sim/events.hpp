#pragma once
// What happened in the run, step by step, as small fixed records in a ring taken once: storing
// one never allocates. The words for a record are made only when it is shown (sim/words.hpp).

#include "engine/message.hpp"
#include "engine/network.hpp"
#include "engine/types.hpp"
#include "sim/journal.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kelvara {

enum class EventKind : std::uint8_t {
    Command,       // the user performed a command (command: its place in commands())
    Created,       // a copy of a new message was queued at panel (port, family)
    Refused,       // a new message found no room (detail: a Refusal)
    Loaded,        // a token took a copy from a queue (link, port, family)
    Delivered,     // a token brought a copy to a panel (detail: Receipt, onward: Onward)
    Removed,       // a copy was lost with a breaking link or discarded by Clear (detail: Removal)
    LinkBroken,    // link
    LinkRestored,  // link
    PingsOn,
    PingsOff,
    Speed,     // speed: the token speed now
    Paused,    // the link clock stopped
    Resumed,   // the link clock runs again
    Resent,    // a panel sent a message again over a restored link (onward: queued or dropped)
    Branched,  // a command in the past went on from here; the run it replaced is kept as the run left
    Exercise,  // a lesson's check, the learner's answer, a hint or a task's end (detail: ExerciseStep;
               // onward: 1 right or held; command: the lesson's line; panel, link or port: the answer)
};

// What an Exercise event tells.
enum class ExerciseStep : std::uint8_t { Check, Answer, Hint, TaskDone, GaveUp };

// A command event's detail: whose command it was.
inline constexpr std::uint8_t kByUser = 0;
inline constexpr std::uint8_t kByLesson = 1;

struct RunEvent {
    Moment step = 0;        // the moment it led to (the state after the input it happened in)
    Ms time = 0;            // its simulated time
    std::int64_t tick = 0;  // the link-clock tick it happened in
    Message msg{};          // the message concerned
    EventKind kind = EventKind::Command;
    std::uint8_t detail = 0;  // Receipt, Refusal or Removal; a command's kByUser or kByLesson
    std::uint8_t onward = 0;  // Onward of a delivery
    std::int8_t panel = -1;   // the panel it happened at
    std::int8_t link = -1;
    std::int8_t port = -1;
    std::int8_t end = -1;  // a delivery's end code (1 at end A, 3 at end B), a load's (0 or 2)
    Family family = Family::HiPanel;
    bool reflected = false;
    bool atBreak = false;  // a delivery beside a broken link: its onward port is closed
    std::int16_t speed = 0;
    std::uint16_t command = 0;
};

static_assert(std::is_trivially_copyable_v<RunEvent> && std::is_trivially_destructible_v<RunEvent>);

class EventStore {
public:
    // The ring's storage is taken here, and its memory is used only as events fill it.
    explicit EventStore(std::size_t capacity)
        : capacity_(capacity < 1 ? 1 : capacity), ring_(std::allocator<RunEvent>{}.allocate(capacity_)) {}
    EventStore(const EventStore&) = delete;
    EventStore& operator=(const EventStore&) = delete;
    ~EventStore() { std::allocator<RunEvent>{}.deallocate(ring_, capacity_); }

    void add(const RunEvent& e) {
        std::construct_at(ring_ + (first_ + count_) % capacity_, e);
        if (count_ < capacity_) {
            ++count_;
        } else {
            first_ = (first_ + 1) % capacity_;
            ++dropped_;
        }
        if (listener_) listener_(e);
    }
    // Forgets every event after moment s (the run goes on from there).
    void cut(Moment s) {
        while (count_ > 0 && (*this)[count_ - 1].step > s) --count_;
        ++cuts_;
    }
    // Takes over other's events (of the same capacity), oldest first; the listener stays.
    void copyFrom(const EventStore& other) {
        count_ = 0;
        first_ = 0;
        for (std::size_t i = 0; i < other.count_ && i < capacity_; ++i) std::construct_at(ring_ + i, other[i]);
        count_ = std::min(other.count_, capacity_);
        dropped_ = other.dropped_;
        ++cuts_;
    }
    // Exchanges the events of two stores of the same capacity; each keeps its listener.
    void swap(EventStore& other) {
        std::swap(capacity_, other.capacity_);
        std::swap(ring_, other.ring_);
        std::swap(first_, other.first_);
        std::swap(count_, other.count_);
        std::swap(dropped_, other.dropped_);
        cuts_ = other.cuts_ = std::max(cuts_, other.cuts_) + 1;
    }
    // Forgets every event (the run starts again).
    void clear() {
        first_ = 0;
        count_ = 0;
        ++cuts_;
    }
    // Grows with every cut: a list that shows the events starts afresh when it changes.
    [[nodiscard]] std::uint64_t cuts() const { return cuts_; }
    [[nodiscard]] std::size_t size() const { return count_; }
    // Oldest first.
    [[nodiscard]] const RunEvent& operator[](std::size_t i) const { return ring_[(first_ + i) % capacity_]; }
    // Events that made room for newer ones since the start.
    [[nodiscard]] std::uint64_t dropped() const { return dropped_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // Told of each event as it is stored (the trace tool's log).
    void setListener(std::function<void(const RunEvent&)> listener) { listener_ = std::move(listener); }

private:
    std::size_t capacity_;
    RunEvent* ring_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t cuts_ = 0;
    std::function<void(const RunEvent&)> listener_;
};

}  // namespace kelvara
