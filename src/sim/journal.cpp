/*
 * Keeps a run's inputs as records, each a run of evenly spaced ticks or one command, and turns
 * places in the run into simulated times and back. Recording appends at the back, cut() drops the
 * tail and dropBefore() the head; each record starts at the place where the one before it ends,
 * which the binary searches rely on.
 */
#include "sim/journal.hpp"

#include <algorithm>

namespace kelvara {

Journal::Journal(std::size_t capacity) { records_.reserve(capacity < 2 ? 2 : capacity); }

void Journal::tick(TimerId id, Ms time, int interval) {
    const auto what = static_cast<std::uint16_t>(id);
    if (!records_.empty()) {
        Input& last = records_.back();
        // A tick joins the last record only if it falls exactly where that run would go on: with
        // time 100, interval 50 and count 3, at 250.
        if (!last.isCommand() && last.what == what && last.interval == interval && last.timeOf(last.end()) == time &&
            last.count < UINT32_MAX) {
            ++last.count;
            return;
        }
    }
    records_.push_back(Input{time, end(), 1, what, static_cast<std::uint16_t>(interval)});
}

void Journal::command(std::size_t index, Ms time) {
    records_.push_back(Input{time, end(), 1, static_cast<std::uint16_t>(Input::kCommand + index), 0});
}

std::size_t Journal::recordOf(Moment s) const {
    const auto it =
        std::upper_bound(records_.begin(), records_.end(), s, [](Moment v, const Input& r) { return v < r.first; });
    // With no records, or s before begin(), this subtraction would wrap, so callers rule both out
    // first.
    return static_cast<std::size_t>(it - records_.begin()) - 1;
}

Ms Journal::timeAt(Moment s) const {
    if (s <= begin_ || records_.empty()) return beginTime_;
    const Moment input = std::min(s, end()) - 1;
    return records_[recordOf(input)].timeOf(input);
}

Moment Journal::stepAt(Ms t) const {
    // The last record that starts at or before t, then the last of its inputs by then.
    const auto it =
        std::upper_bound(records_.begin(), records_.end(), t, [](Ms v, const Input& r) { return v < r.time; });
    if (it == records_.begin()) return begin_;
    const Input& r = *(it - 1);
    // A command has interval 0 and must not reach the division. For ticks at 100, 150 and 200, t =
    // 180 gives 1, the second tick.
    const Moment within = r.interval == 0 ? r.count - 1 : static_cast<Moment>((t - r.time) / r.interval);
    return r.first + std::min<Moment>(within, r.count - 1) + 1;
}

void Journal::cut(Moment s) {
    if (s <= begin_) {
        records_.clear();
        return;
    }
    if (s >= end()) return;
    const std::size_t i = recordOf(s);
    Input& r = records_[i];
    if (r.first == s) {
        records_.resize(i);
    } else {
        r.count = static_cast<std::uint32_t>(s - r.first);
        records_.resize(i + 1);
    }
}

void Journal::dropBefore(Moment s, Ms t) {
    if (s <= begin_) return;
    if (s >= end()) {
        records_.clear();
    } else {
        const std::size_t i = recordOf(s);
        Input& r = records_[i];
        if (r.first < s) {
            // The new time must be worked out before first moves, since timeOf() counts from
            // first.
            r.time = r.timeOf(s);
            r.count -= static_cast<std::uint32_t>(s - r.first);
            r.first = s;
        }
        records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    begin_ = s;
    beginTime_ = t;
}

}  // namespace kelvara
