#pragma once
// One run of the simulation in the page: the core on the browser host, the user's commands taken
// through the command table exactly when the window would take them, and what the page must
// change to show the core's state, as JSON.

#include "history/history.hpp"
#include "view/chart.hpp"
#include "view/history_view.hpp"
#include "view/state.hpp"
#include "web/browser_host.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kelvara::web {

class Session {
public:
    // Starts the program: the core's start-up runs, its timers start on the host's clock.
    Session();

    // The binding id of the control named `name` ("cmdFire(0)", "mnuPing"): its place in the
    // command table's bindings(), the same for every session; -1 when no command has that control.
    // The page asks once for each control, when it builds it.
    static int bind(std::string_view name);
    // Carries out the command that the control of binding id `control` raises now, as a click on
    // an enabled control does; false when the window would not take it now (or no control has
    // that id).
    bool perform(int control);

    // Opens text as a lesson, as the window opens a file (sim/lesson.hpp): "" when it plays, else
    // every reason it was refused, one line each, naming it name; a refused one changes nothing.
    std::string openLesson(std::string_view text, std::string_view name);
    // The document of a menu entry (Save Run…, Save as Lesson…, the exports) saved at `when`
    // ("2027-01-02 20:41:07 UTC"), for the page to offer as a download: {"file":..,"text":..} or
    // {"problem":..}; cueEach is the lesson's "a cue before each of my commands".
    std::string document(std::string_view name, bool cueEach, std::string_view when);

    // What changed on the window since the last call, as JSON; the first call gives everything:
    //   {"controls":[[INDEX,{"text":..,"back":..,"rect":[x,y,w,h],"visible":..,"enabled":..,
    //   "lit":..,"fore":..,"name":..}],...],"menu":[[INDEX,ENABLED,CHECKED],...],"ended":BOOL}
    // with only the fields that changed. INDEX is the place in the description's controls or
    // menu; back is a colour name as the description writes it; rect is in pixels relative to
    // the control's container (only the tokens move); name is its accessible name; a token's
    // fore (its text colour) comes with its back.
    const std::string& changes();

    // A command of the History panel (with its time or moment); "close" closes the panel and
    // returns to the live run. False when it changed nothing.
    bool history(std::string_view name, double arg);
    // The History panel's state, as its view reads it (view/history_view.hpp), as JSON:
    //   {"open":B,"past":B,"rows":N,"current":ROW,"reset":B,"dropped":N, then what changed since
    //    the last call: "title","back","forward","now","return","kind","panel" (choices' places),
    //    "time":"0:12.350 · tick 494","slider":[FIRST,LAST,VALUE] (ms),"marks":[MS,...]}
    // rows is how many the list holds now; dropped how many left its top since the last call.
    // Rows are taken while live twice a second (with the time), at once in the past.
    const std::string& historyState();
    // Rows [first, first + count) of the list, as JSON: [[EVENT,"line"],...], EVENT the number
    // the "lstHistory" command takes.
    const std::string& historyRows(std::size_t first, std::size_t count);

    // The History's sequence chart (view/chart.hpp), followed only when asked (while the panel is
    // open), as JSON of what it gained since the last call; everything after reset:
    //   {"reset":B,"first":T,"last":T,"end":T,"cursor":T,"dropped":N,
    //    "hops":[[EVENT,STEP,DEPARTED,ARRIVED,FROMCOLUMN,TOCOLUMN,"#colour",FLAGS],...],
    //    "marks":[[EVENT,STEP,TICK,"words"],...],"losses":[[EVENT,STEP,TICK,COLUMN,ONTOKEN,"#colour"],...],
    //    "cuts":[[SPANCOLUMN,FROM,TO],...],"key":[["#colour","words"],...]}
    // FLAGS: 1 reflected, 2 the panel acted, 4 dropped; TO -1 for a break still open; cuts and
    // key come whole (the key after reset only); dropped is the first event number still kept.
    const std::string& chartState();
    // The chart's SVG of the ticks from..to, or of the whole run kept when from < 0: the trace
    // tool's bytes for the same run.
    std::string chartSvg(double from, double to);
    // The number of the last event at or before tick t (what a click on the chart goes to, with
    // the "lstHistory" command).
    [[nodiscard]] double chartEvent(double tick) const;
    // Event number n in the History's words ("" when it is no longer kept).
    [[nodiscard]] std::string eventWords(double n) const;

    [[nodiscard]] BrowserHost& host() { return *host_; }
    [[nodiscard]] const Simulation& sim() const { return history_->shown(); }
    [[nodiscard]] History& history() { return *history_; }
    [[nodiscard]] bool ended() const { return host_->ending(); }

private:
    // The host outlives the simulation that points at it.
    std::unique_ptr<BrowserHost> host_;
    std::unique_ptr<History> history_;
    view::ViewState shown_;
    view::ViewState now_;
    bool everything_ = true;
    std::string changes_;
    std::string historyJson_;
    chart::Chart chart_;
    std::string chartJson_;
    std::uint64_t chartGeneration_ = UINT64_MAX;
    std::uint64_t chartSent_ = 0;  // the first event number whose items are not sent yet
    std::string rowsJson_;
    view::HistoryView historyView_;
    std::size_t rowsSent_ = 0;    // rows the page holds
    std::size_t rowsBehind_ = 0;  // rows dropped off the top since the page last took them
    bool controlsSent_ = false;
};

}  // namespace kelvara::web
