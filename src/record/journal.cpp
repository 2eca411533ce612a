#include "record/journal.hpp"

#include <algorithm>

namespace kelvara {

Journal::Journal(std::size_t capacity) { records_.reserve(capacity < 2 ? 2 : capacity); }

bool Journal::extends(const Input& last, std::uint8_t what, Ms time, int interval) const {
    if (last.isCommand() || last.count == Input::kMostInputs || last.interval != interval || interval == 0)
        return false;
    if (last.isPair()) {
        return last.timerOf(last.end()) == static_cast<TimerId>(what) && last.timeOf(last.end()) == time;
    }
    return last.what == what && last.timeOf(last.end()) == time;
}

void Journal::tick(TimerId id, Ms time, int interval) {
    const auto what = static_cast<std::uint8_t>(id);
    // An interval too long for a record is kept as 0: such a tick never starts a run.
    const int kept = interval > 0 && interval <= UINT16_MAX ? interval : 0;
    if (!records_.empty() && end() != boundary_) {
        Input& last = records_.back();
        if (extends(last, what, time, kept)) {
            ++last.count;
            return;
        }
        // A single tick of another timer of the same interval, up to one interval before: the two
        // may tick in turn from here.
        if (!last.isCommand() && !last.isPair() && last.count == 1 && last.what != what && last.interval == kept &&
            kept != 0 && time >= last.time && time - last.time <= kept) {
            last.partner = what;
            last.lag = static_cast<std::uint16_t>(time - last.time);
            ++last.count;
            return;
        }
    }
    records_.push_back(Input{time, end(), 1, static_cast<std::uint16_t>(kept), 0, what, Input::kNone});
}

void Journal::command(std::size_t index, Ms time) {
    records_.push_back(Input{time, end(), 1, 0, 0, static_cast<std::uint8_t>(Input::kCommand + index), Input::kNone});
}

std::size_t Journal::recordOf(Moment s) const {
    const auto it =
        std::upper_bound(records_.begin(), records_.end(), s, [](Moment v, const Input& r) { return v < r.first; });
    return static_cast<std::size_t>(it - records_.begin()) - 1;
}

Ms Journal::timeAt(Moment s) const {
    if (s <= begin_ || records_.empty()) return beginTime_;
    const Moment input = std::min(s, end()) - 1;
    return records_[recordOf(input)].timeOf(input);
}

Moment Journal::stepAt(Ms t) const {
    // The last record that starts at or before t, then the number of its inputs by then.
    const auto it =
        std::upper_bound(records_.begin(), records_.end(), t, [](Ms v, const Input& r) { return v < r.time; });
    if (it == records_.begin()) return begin_;
    const Input& r = *(it - 1);
    const Ms since = t - r.time;
    Moment taken = r.count;
    if (r.interval != 0) {
        const auto ticks = [&r](Ms after) { return after < 0 ? 0 : static_cast<Moment>(after / r.interval) + 1; };
        taken = r.isPair() ? ticks(since) + ticks(since - r.lag) : ticks(since);
    }
    return r.first + std::min<Moment>(taken, r.count);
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
        r.count = static_cast<std::uint16_t>(s - r.first);
        if (r.count == 1 && r.isPair()) r.partner = Input::kNone;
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
            // The record goes on from input s: a run of two starting on its second timer swaps them.
            const Moment k = s - r.first;
            const Ms at = r.timeOf(s);
            if (r.isPair() && k % 2 == 1) {
                std::swap(r.what, r.partner);
                r.lag = static_cast<std::uint16_t>(r.interval - r.lag);
            }
            r.time = at;
            r.count = static_cast<std::uint16_t>(r.count - k);
            r.first = s;
            if (r.count == 1) r.partner = Input::kNone;
        }
        records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    begin_ = s;
    beginTime_ = t;
}

}  // namespace kelvara
