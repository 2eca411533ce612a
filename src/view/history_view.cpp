/*
 * Holds what the History window shows as a reading of the History, and notes what changed since
 * the reading before, so that only those parts need redrawing. read() does the work: it brings the
 * rows up to date first, because the search for the current row relies on them, then the time
 * text, the slider and its marks. Rows hold event numbers that count dropped events too, so they
 * stay right when old events leave the store.
 */
#include "view/history_view.hpp"

#include "engine/names.hpp"
#include "engine/topology.hpp"
#include "history/words.hpp"

#include <algorithm>

namespace kelvara::view {

// Built on the first call and kept for the whole run, so the span stays valid. The unfiltered
// choice comes first, which puts topic t at place t + 1.
std::span<const std::string> HistoryView::kindChoices() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out{"Every kind of event"};
        for (int t = 0; t < words::kTopics; ++t) out.emplace_back(words::topicName(static_cast<words::Topic>(t)));
        return out;
    }();
    return all;
}

std::span<const std::string> HistoryView::panelChoices() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out{"Every panel"};
        for (int p = 0; p < kPanels; ++p) out.push_back(panelName(p));
        return out;
    }();
    return all;
}

std::string_view HistoryView::title() const {
    return past_ ? "History \u2014 the past, clock paused" : "History \u2014 live";
}

// With 100 events dropped and 50 stored, numbers 100 to 149 can be found, and number 120 is at
// place 20. Testing against dropped() first keeps the unsigned subtraction from wrapping.
const RunEvent* HistoryView::rowEventOf(const History& h, std::size_t row) const {
    if (row >= rowCount()) return nullptr;
    const EventStore& ev = h.events();
    const std::uint64_t n = rowEvent(row);
    if (n < ev.dropped() || n - ev.dropped() >= ev.size()) return nullptr;
    return &ev[static_cast<std::size_t>(n - ev.dropped())];
}

std::string HistoryView::rowText(const History& h, std::size_t row) const {
    const RunEvent* e = rowEventOf(h, row);
    return e == nullptr ? std::string() : words::line(*e, e->time);
}

void HistoryView::read(const History& h) {
    const Journal& j = h.journal();
    const bool wasPast = past_;
    const bool wasBack = back_;
    const bool wasReturn = return_;
    // Copied before refreshRows(), which overwrites filter_; afterwards the change could no longer
    // be seen.
    const HistoryFilter wasFilter = filter_;
    past_ = h.inPast();
    back_ = h.shownStep() > j.begin();
    return_ = h.hasRunLeft();

    refreshRows(h);
    const std::ptrdiff_t current = findCurrent(h);
    // After a rebuild the same row number may mean another event, so a reset counts as a change.
    currentChanged_ = current != current_ || reset_;
    current_ = current;

    // Live, the time moves on every tick: it is told again twice a second.
    const Ms t = h.shownTime();
    const Moment s = h.shownStep();
    // In the past, each new step counts; live, only a new multiple of kLiveTimeStep does. With a
    // step of 500, going from 1000 to 1499 tells nothing and 1500 does. Switching between the two
    // always counts.
    const bool moved = past_ ? (s != timeStep_ || !wasPast) : (t / kLiveTimeStep != timeAt_ / kLiveTimeStep || wasPast);
    timeChanged_ = moved;
    if (moved) {
        time_ = words::moment(t, h.shownTick());
        timeStep_ = s;
        timeAt_ = t;
    }

    const Ms first = j.timeAt(j.begin());
    Ms last = std::max(first, j.timeAt(j.end()));
    // Rounded down so that the live slider moves only once per step. Rounding can fall below the
    // start: first 700 and last 900 with a step of 500 give 500, which max lifts to 700.
    if (!past_) last = std::max(first, last - last % kLiveTimeStep);
    const Ms value = past_ ? h.shownTime() : last;
    sliderChanged_ = first != first_ || last != last_ || value != value_;
    first_ = first;
    last_ = last;
    value_ = value;
    refreshMarks(h);

    controlsChanged_ = past_ != wasPast || back_ != wasBack || return_ != wasReturn || !(filter_ == wasFilter);
    // The first reading is all new.
    if (fresh_) {
        controlsChanged_ = timeChanged_ = sliderChanged_ = marksChanged_ = currentChanged_ = true;
        fresh_ = false;
    }
}

void HistoryView::refreshRows(const History& h) {
    const EventStore& ev = h.events();
    const std::uint64_t first = ev.dropped();
    const std::uint64_t end = first + ev.size();
    reset_ = false;
    dropped_ = 0;
    added_ = 0;
    // A cut or a new filter makes the earlier rows unusable, so every stored event is tested
    // again. The counts stay 0 and reset_ alone tells that the list is new.
    if (ev.cuts() != cuts_ || !(h.filter() == filter_)) {
        cuts_ = ev.cuts();
        filter_ = h.filter();
        rows_.clear();
        head_ = 0;
        for (std::size_t i = 0; i < ev.size(); ++i) {
            if (filter_.passes(ev[i])) rows_.push_back(first + i);
        }
        scanned_ = end;
        reset_ = true;
        return;
    }
    // Dropped from the store: off the top, compacted once they are half the rows.
    while (head_ < rows_.size() && rows_[head_] < first) {
        ++head_;
        ++dropped_;
    }
    // Waiting for half means each erase moves no more rows than it removes: with 10 rows, it
    // happens at head_ 5, not at 4.
    if (head_ > 0 && head_ * 2 >= rows_.size()) {
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    // Events may have been dropped before they were scanned; starting no earlier than first skips
    // them and keeps n - first from wrapping.
    for (std::uint64_t n = std::max(scanned_, first); n < end; ++n) {
        if (filter_.passes(ev[static_cast<std::size_t>(n - first)])) {
            rows_.push_back(n);
            ++added_;
        }
    }
    scanned_ = end;
}

std::ptrdiff_t HistoryView::findCurrent(const History& h) const {
    const EventStore& ev = h.events();
    const auto begin = rows_.begin() + static_cast<std::ptrdiff_t>(head_);
    const std::uint64_t chosen = h.chosenEvent();
    const Moment s = h.shownStep();
    const auto stepOf = [&ev](std::uint64_t n) { return ev[static_cast<std::size_t>(n - ev.dropped())].step; };
    // Several events can share a step, so the chosen one wins if it belongs to the step shown. The
    // filter may hide it, in which case the search below decides.
    if (chosen != History::kNoEvent && chosen >= ev.dropped() && chosen - ev.dropped() < ev.size() &&
        stepOf(chosen) == s) {
        const auto it = std::lower_bound(begin, rows_.end(), chosen);
        if (it != rows_.end() && *it == chosen) return it - begin;
    }
    // Rows are in the order of their moments: the last at or before the moment shown.
    const auto it = std::upper_bound(begin, rows_.end(), s, [&](Moment v, std::uint64_t n) { return v < stepOf(n); });
    // For rows at moments 3, 5, 5, 8 and moment 6 shown, this gives row 2; it gives -1 when no row
    // is that early.
    return (it - begin) - 1;
}

void HistoryView::refreshMarks(const History& h) {
    const Journal& j = h.journal();
    const auto records = j.records();
    marksChanged_ = false;
    if (h.events().cuts() != marksCuts_ || j.end() < marksTo_) {
        // A cut, a return or a lesson: marked afresh.
        marksCuts_ = h.events().cuts();
        marks_.clear();
        marksHead_ = 0;
        marksTo_ = j.begin();
        marksChanged_ = true;
    }
    if (j.begin() != marksFrom_) {
        marksFrom_ = j.begin();
        const Ms first = j.timeAt(j.begin());
        while (marksHead_ < marks_.size() && marks_[marksHead_] < first) {
            ++marksHead_;
            marksChanged_ = true;
        }
        if (marksHead_ > 0 && marksHead_ * 2 >= marks_.size()) {
            marks_.erase(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(marksHead_));
            marksHead_ = 0;
        }
    }
    if (j.end() == marksTo_ || records.empty()) {
        marksTo_ = j.end();
        return;
    }
    // The record found for marksTo_ may have begun before it and been marked already; the test on
    // r.first keeps it from being marked twice.
    for (std::size_t i = marksTo_ <= j.begin() ? 0 : j.recordOf(marksTo_); i < records.size(); ++i) {
        const Input& r = records[i];
        if (r.isCommand() && r.first >= marksTo_) {
            marks_.push_back(r.time);
            marksChanged_ = true;
        }
    }
    marksTo_ = j.end();
}

}  // namespace kelvara::view
