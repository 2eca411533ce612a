#pragma once
// What happened in the run, step by step: the stream's events (engine/run_events.hpp) kept as
// small fixed records in a ring taken once, so storing one never allocates. The words for a record
// are made only when it is shown (history/words.hpp).

#include "engine/network.hpp"
#include "engine/run_events.hpp"
#include "record/journal.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace kelvara {

// What an Exercise event tells.
enum class ExerciseStep : std::uint8_t { Check, Answer, Hint, TaskDone, GaveUp };

// A command event's detail: whose command it was.
inline constexpr std::uint8_t kByUser = 0;
inline constexpr std::uint8_t kByLesson = 1;

// The journal's moments are what the stream stamps on each event.
static_assert(std::is_same_v<decltype(RunEvent::step), Moment>);

// The History's store of the run's events, one listener of the stream among others.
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
    }
    // Forgets every event after moment s (the run goes on from there).
    void cut(Moment s) {
        while (count_ > 0 && (*this)[count_ - 1].step > s) --count_;
        ++cuts_;
    }
    // Takes over other's events (of the same capacity), oldest first.
    void copyFrom(const EventStore& other) {
        count_ = 0;
        first_ = 0;
        for (std::size_t i = 0; i < other.count_ && i < capacity_; ++i) std::construct_at(ring_ + i, other[i]);
        count_ = std::min(other.count_, capacity_);
        dropped_ = other.dropped_;
        ++cuts_;
    }
    // Exchanges the events of two stores of the same capacity.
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

private:
    std::size_t capacity_;
    RunEvent* ring_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t cuts_ = 0;
};

}  // namespace kelvara
