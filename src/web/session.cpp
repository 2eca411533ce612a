/*
 * Joins one run's history and its browser clock to the page: commands come in by binding id or by
 * name, and state goes out as JSON built by hand. The window and the History panel are both told
 * as differences, so the session remembers what the page was last given: a whole earlier reading
 * for the controls and menu, and two row counters for the list. historyState() must run before
 * historyRows(), which reads the view and counters it left. The strings returned by reference are
 * members, written over by the next call of the same method.
 */
#include "web/session.hpp"

#include "history/run_file.hpp"
#include "history/words.hpp"
#include "sim/commands.hpp"
#include "sim/lesson.hpp"
#include "view/accessible.hpp"
#include "view/export.hpp"
#include "view/pixels.hpp"
#include "web/json_out.hpp"

namespace kelvara::web {
namespace {

// The fields of one control that differ between was and now (all of them when everything),
// as the members of a JSON object; nothing when none differs.
void appendControl(std::string& out, int index, const view::ControlState& was, const view::ControlState& now,
                   bool everything) {
    // Members are gathered here first, so that a control with no difference adds nothing to out,
    // not even an empty object.
    std::string fields;
    const auto field = [&fields](const char* name) {
        fields += fields.empty() ? "\"" : ",\"";
        fields += name;
        fields += "\":";
    };
    if (everything || now.text != was.text) {
        field("text");
        fields += view::jsonString(now.text);
    }
    if (everything || now.back != was.back) {
        field("back");
        fields += view::jsonString(view::palette::name(now.back));
    }
    const view::Control& c = view::controls()[static_cast<std::size_t>(index)];
    // The text colour is worked out from the background, so a change of background is what sends
    // it again.
    if (view::textFollowsBack(c) && (everything || now.back != was.back)) {
        field("fore");
        fields += view::jsonString(view::palette::name(view::tokenTextOn(now.back, c.fore)));
    }
    if (everything || now.rect != was.rect) {
        // The one rounding of the description, so the page places a token where the window does.
        const view::PixelRect px = view::pixelsOf(c.kind, now.rect);
        field("rect");
        fields += '[';
        for (const int v : {px.x, px.y, px.width, px.height}) {
            if (fields.back() != '[') fields += ',';
            appendInt(fields, v);
        }
        fields += ']';
    }
    if (everything || now.visible != was.visible) {
        field("visible");
        fields += boolean(now.visible);
    }
    if (everything || now.enabled != was.enabled) {
        field("enabled");
        fields += boolean(now.enabled);
    }
    if (everything || now.lit != was.lit) {
        field("lit");
        fields += boolean(now.lit);
    }
    // Unlike the other members, the tip is not part of a full reading; only a change of the lesson
    // flag sends it.
    if (!everything && now.lesson != was.lesson) {
        field("tip");
        fields += view::jsonString(view::tooltipOf(index, now));
    }
    if (everything || view::nameMayChange(was, now)) {
        field("name");
        fields += view::jsonString(view::accessibleName(index, now));
    }
    // The caller must have opened the array already: a last character of '[' marks the first
    // entry, and after anything else a comma is due. An entry reads like [7,{"lit":true}].
    if (fields.empty()) return;
    if (out.back() != '[') out += ',';
    out += '[';
    appendInt(out, index);
    out += ",{";
    out += fields;
    out += "}]";
}

}  // namespace

// The history is built on *host_, so the class must declare host_ before history_, as members are
// initialised in declaration order. The timer sink holds this, so the session must stay at its
// address while the host can tick.
Session::Session() : host_(std::make_unique<BrowserHost>()), history_(std::make_unique<History>(*host_)) {
    host_->setTimerSink([this](TimerId id) { history_->onTimer(id); });
}

// The id is the binding's place in bindings(), found by pointer difference, so bindingFor must
// return an element of that same array. perform() turns the id back into the binding.
int Session::bind(std::string_view name) {
    const Binding* b = bindingFor(name);
    return b != nullptr ? static_cast<int>(b - bindings().data()) : -1;
}

// The range check also turns away the -1 that bind() gives for a name without a command.
bool Session::perform(int control) {
    const auto all = bindings();
    if (control < 0 || static_cast<std::size_t>(control) >= all.size()) return false;
    return history_->perform(all[static_cast<std::size_t>(control)]);
}

bool Session::history(std::string_view name, double arg) {
    const HistoryCommand* h = historyCommandFor(name);
    return h != nullptr && history_->go(h->move, static_cast<Ms>(arg));
}

const std::string& Session::historyState() {
    const History& h = *history_;
    view::HistoryView& v = historyView_;
    // The view's change flags tell only what differs from its previous reading, so each reading
    // must be passed on here; one made elsewhere would swallow its changes.
    v.read(h);
    std::string& out = historyJson_;
    // Both helpers start with a comma, which is right only because "open" is written before either
    // is used.
    const auto flag = [&out](const char* name, bool b) {
        out += ",\"";
        out += name;
        out += "\":";
        out += boolean(b);
    };
    const auto number = [&out](const char* name, long long n) {
        out += ",\"";
        out += name;
        out += "\":";
        appendInt(out, n);
    };
    // The page's rows follow the view's, taken as the window takes them.
    bool reset = v.rowsReset();
    if (reset) {
        rowsBehind_ = 0;
    } else {
        // Rows dropped from the top add up over calls in which the page takes nothing. A reset
        // clears the sum, since the page then starts its list again.
        rowsBehind_ += v.rowsDropped();
    }
    // While live, new rows wait until the told time changes, so the page's list grows at that pace
    // and not with every call.
    const bool take = reset || v.past() || v.timeChanged() || v.controlsChanged();
    std::size_t dropped = 0;
    if (take) {
        // The page can remove only rows it holds. If it holds 100 and the view dropped 3 and then
        // 2, it is told 5; if it held only 4, it is told 4.
        dropped = std::min(rowsBehind_, rowsSent_);
        rowsSent_ = v.rowCount();
        rowsBehind_ = 0;
    }
    out.assign("{\"open\":");
    out += boolean(h.windowOpen());
    flag("past", v.past());
    number("rows", static_cast<long long>(rowsSent_));
    // The current row among those the page holds (the newest it holds while it waits for more).
    const std::ptrdiff_t current = v.currentRow();
    const auto held = static_cast<long long>(rowsSent_);
    // Adding the rows behind turns the view's row into the page's. With 100 rows held and 5
    // behind, view row 90 is page row 95, while view row 98 would be 103 and is cut to 99. An
    // empty list gives -1.
    number("current", current < 0 ? -1 : std::min(held - 1, static_cast<long long>(current + rowsBehind_)));
    flag("reset", reset);
    number("dropped", static_cast<long long>(dropped));
    if (v.controlsChanged() || !controlsSent_) {
        controlsSent_ = true;
        out += ",\"title\":" + view::jsonString(v.title());
        flag("back", v.backEnabled());
        flag("forward", v.forwardEnabled());
        flag("now", v.nowEnabled());
        flag("return", v.returnEnabled());
        number("kind", v.kindChoice());
        number("panel", v.panelChoice());
    }
    if (v.timeChanged()) out += ",\"time\":" + view::jsonString(v.time());
    if (v.sliderChanged()) {
        out += ",\"slider\":[";
        appendInt(out, v.sliderFirst());
        out += ',';
        appendInt(out, v.sliderLast());
        out += ',';
        appendInt(out, v.sliderValue());
        out += ']';
    }
    // The marks are sent as a whole list whenever they change, not just the new ones.
    if (v.marksChanged()) {
        out += ",\"marks\":[";
        for (const Ms t : v.marks()) {
            if (out.back() != '[') out += ',';
            appendInt(out, t);
        }
        out += ']';
    }
    out += '}';
    return out;
}

const std::string& Session::historyRows(std::size_t first, std::size_t count) {
    const History& h = *history_;
    const view::HistoryView& v = historyView_;
    std::string& out = rowsJson_;
    out.clear();
    out += '[';
    // The page's row r is the view's r - behind (rows dropped since it took them).
    for (std::size_t r = first; r < first + count && r < rowsSent_; ++r) {
        // Rows the view has dropped but the page still counts have no text left to give, so the
        // answer may be shorter than count. With 5 behind, a request from row 3 skips rows 3 and
        // 4, and row 5 is the view's row 0.
        if (r < rowsBehind_) continue;
        const std::size_t row = r - rowsBehind_;
        if (row >= v.rowCount()) break;
        if (out.back() != '[') out += ',';
        out += '[';
        appendInt(out, static_cast<long long>(v.rowEvent(row)));
        out += ',';
        out += view::jsonString(v.rowText(h, row));
        out += ']';
    }
    out += ']';
    return out;
}

std::string Session::openLesson(std::string_view text, std::string_view name) {
    return history_->openLesson(text, name);
}

std::string Session::document(std::string_view name, bool cueEach, std::string_view when) {
    const DocumentCommand* doc = documentCommandFor(name);
    if (doc == nullptr) return "{\"problem\":\"no such document\"}";
    const SavedBy by{"Kelvara Simulation, the page", std::string(when)};
    RunText text;
    // The text and CSV forms take the history's events directly, not the rows the panel's filter
    // passes, and set no problem; the other three may come back with one, which is then sent in
    // place of a file.
    switch (doc->what) {
        case RunDocument::Run: text = saveRun(*history_, by); break;
        case RunDocument::Lesson: text = saveLesson(*history_, by, cueEach); break;
        case RunDocument::Text: text.text = historyText(history_->events()); break;
        case RunDocument::Csv: text.text = historyCsv(history_->events()); break;
        case RunDocument::Result: text = saveResult(*history_, by); break;
    }
    if (!text.problem.empty()) return "{\"problem\":" + view::jsonString(text.problem) + "}";
    return "{\"file\":" + view::jsonString(documentFileName(*doc, when)) + ",\"text\":" + view::jsonString(text.text) +
           "}";
}

const std::string& Session::changes() {
    now_.read(*history_);
    changes_.assign("{\"controls\":[");
    const auto controls = now_.controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        // Both readings follow the order of controls(), so index i is the same control in each.
        appendControl(changes_, static_cast<int>(i), shown_.controls()[i], controls[i], everything_);
    }
    changes_ += "],\"menu\":[";
    const auto menu = now_.menu();
    for (std::size_t k = 0; k < menu.size(); ++k) {
        const view::MenuState& m = menu[k];
        // A menu entry is sent whole when either flag differs, as [index,enabled,checked], for
        // example [4,true,false].
        if (!everything_ && m == shown_.menu()[k]) continue;
        if (changes_.back() != '[') changes_ += ',';
        changes_ += '[';
        appendInt(changes_, static_cast<long long>(k));
        changes_ += ',';
        changes_ += boolean(m.enabled);
        changes_ += ',';
        changes_ += boolean(m.checked);
        changes_ += ']';
    }
    changes_ += "],\"ended\":";
    changes_ += boolean(host_->ending());
    changes_ += '}';
    // What was just sent becomes the base for the next comparison, and the older reading's storage
    // serves the next one. Without the swap, the same differences would be sent again on every
    // call.
    std::swap(shown_, now_);
    everything_ = false;
    return changes_;
}

}  // namespace kelvara::web
