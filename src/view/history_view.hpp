#pragma once
// What the History window shows, computed once from the run's history for every front end: the
// rows of its list (the events its filter passes), the current row, the enabled buttons, the time
// and title, the time line's range, step and marks, and the filter's choices. The Qt window and
// the page both draw this; neither keeps a rule of its own.
//
// A reading follows the history incrementally and says what changed since the last one, so a
// front end touches only that: a tick that adds no row and moves no moment changes nothing here
// but the time (which, live, is told to half a second).

#include "history/history.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::view {

class HistoryView {
public:
    // The time line's fine step (one link-clock tick) and its page step.
    static constexpr int kSliderStep = Network::kLinkClockMs;
    static constexpr int kSliderPage = 1000;
    // How often the live time is told again (and the live list takes its new rows): twice a
    // second, which a moving list cannot be read faster than, at a fraction of the repaints.
    static constexpr Ms kLiveTimeStep = 500;

    // The filters' choices, in order: the first of each is "every".
    static std::span<const std::string> kindChoices();
    static std::span<const std::string> panelChoices();

    // Brings the reading in line with h.
    void read(const History& h);

    // --- the list -------------------------------------------------------------------------------
    // The events shown, oldest first, by their numbers (events().dropped() plus their place).
    [[nodiscard]] std::size_t rowCount() const { return rows_.size() - head_; }
    [[nodiscard]] std::uint64_t rowEvent(std::size_t row) const { return rows_[head_ + row]; }
    // The event of a row, or nullptr when it is no longer kept.
    [[nodiscard]] const RunEvent* rowEventOf(const History& h, std::size_t row) const;
    // A row's line as the list shows it ("0:12.350  You press FIRE at Panel 1").
    [[nodiscard]] std::string rowText(const History& h, std::size_t row) const;
    // Since the last reading: the rows were made afresh (a filter, a cut, a return, a lesson), or
    // so many were dropped from the top and so many added at the bottom.
    [[nodiscard]] bool rowsReset() const { return reset_; }
    [[nodiscard]] std::size_t rowsDropped() const { return dropped_; }
    [[nodiscard]] std::size_t rowsAdded() const { return added_; }
    // The row that is the moment shown, or -1 (before every row the filter passes).
    [[nodiscard]] std::ptrdiff_t currentRow() const { return current_; }
    [[nodiscard]] bool currentChanged() const { return currentChanged_; }
    [[nodiscard]] int kindChoice() const { return filter_.topic + 1; }
    [[nodiscard]] int panelChoice() const { return filter_.panel + 1; }

    // --- the buttons, the time and the title ----------------------------------------------------
    [[nodiscard]] bool past() const { return past_; }
    [[nodiscard]] bool backEnabled() const { return back_; }
    [[nodiscard]] bool forwardEnabled() const { return past_; }
    [[nodiscard]] bool nowEnabled() const { return past_; }
    [[nodiscard]] bool returnEnabled() const { return return_; }
    [[nodiscard]] const std::string& time() const { return time_; }
    [[nodiscard]] bool timeChanged() const { return timeChanged_; }
    [[nodiscard]] std::string_view title() const;
    // Any of the buttons, the title or the filter choices changed.
    [[nodiscard]] bool controlsChanged() const { return controlsChanged_; }

    // --- the time line --------------------------------------------------------------------------
    // Its range and the moment's place, in simulated milliseconds; live, the value is the end.
    [[nodiscard]] Ms sliderFirst() const { return first_; }
    [[nodiscard]] Ms sliderLast() const { return last_; }
    [[nodiscard]] Ms sliderValue() const { return value_; }
    [[nodiscard]] bool sliderChanged() const { return sliderChanged_; }
    // The history command a move of the time line to v raises, with its argument: its end is
    // always now, whatever the step it was moved by.
    [[nodiscard]] std::string_view sliderCommand(Ms v) const { return v >= last_ ? "cmdHistoryNow" : "sldHistory"; }
    // The times of the commands kept (a mark above the line at each).
    [[nodiscard]] std::span<const Ms> marks() const { return std::span(marks_).subspan(marksHead_); }
    [[nodiscard]] bool marksChanged() const { return marksChanged_; }

private:
    void refreshRows(const History& h);
    void refreshMarks(const History& h);
    [[nodiscard]] std::ptrdiff_t findCurrent(const History& h) const;

    std::vector<std::uint64_t> rows_;
    std::size_t head_ = 0;  // rows_[0, head_) are dropped ones not yet compacted
    std::uint64_t scanned_ = 0;
    std::uint64_t cuts_ = UINT64_MAX;
    HistoryFilter filter_;
    bool reset_ = false;
    std::size_t dropped_ = 0;
    std::size_t added_ = 0;
    std::ptrdiff_t current_ = -1;
    bool currentChanged_ = false;

    bool past_ = false;
    bool back_ = false;
    bool return_ = false;
    bool controlsChanged_ = true;
    bool fresh_ = true;
    std::string time_;
    bool timeChanged_ = false;
    Moment timeStep_ = UINT64_MAX;
    Ms timeAt_ = -1;

    Ms first_ = 0;
    Ms last_ = 0;
    Ms value_ = 0;
    bool sliderChanged_ = false;
    std::vector<Ms> marks_;
    std::size_t marksHead_ = 0;
    Moment marksTo_ = 0;  // the journal's commands before this moment are marked
    Moment marksFrom_ = 0;
    std::uint64_t marksCuts_ = UINT64_MAX;
    bool marksChanged_ = false;
};

}  // namespace kelvara::view
