#pragma once
// A first-in first-out queue of fixed capacity that never allocates.

#include <array>
#include <cassert>
#include <cstddef>

namespace kelvara {

template <typename T, std::size_t N>
class BoundedQueue {
public:
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] bool full() const { return size_ == N; }
    static constexpr std::size_t capacity() { return N; }

    // Appends at the back; refuses (returns false) when full.
    bool push(const T& v) {
        if (full()) return false;
        items_[wrap(head_ + size_)] = v;
        ++size_;
        return true;
    }
    [[nodiscard]] const T& front() const {
        assert(!empty());
        return items_[head_];
    }
    // Entry i counted from the front.
    [[nodiscard]] const T& at(std::size_t i) const {
        assert(i < size_);
        return items_[wrap(head_ + i)];
    }
    void pop() {
        assert(!empty());
        head_ = wrap(head_ + 1);
        --size_;
    }
    void clear() {
        head_ = 0;
        size_ = 0;
    }

    // Two queues are equal when they hold the same entries in the same order, wherever in their
    // storage those stand.
    friend bool operator==(const BoundedQueue& a, const BoundedQueue& b) {
        if (a.size_ != b.size_) return false;
        for (std::size_t i = 0; i < a.size_; ++i) {
            if (!(a.at(i) == b.at(i))) return false;
        }
        return true;
    }

private:
    // Indexes never reach 2N, so one subtraction replaces a division on the tick's hot path.
    static constexpr std::size_t wrap(std::size_t i) { return i >= N ? i - N : i; }

    std::array<T, N> items_{};
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace kelvara
