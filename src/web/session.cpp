#include "web/session.hpp"

#include "engine/message_kinds.hpp"
#include "sim/commands.hpp"
#include "sim/lesson.hpp"
#include "sim/run_file.hpp"
#include "sim/words.hpp"
#include "view/accessible.hpp"
#include "view/chart_svg.hpp"
#include "view/description.hpp"
#include "view/export.hpp"
#include "view/pixels.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace kelvara::web {
namespace {

void appendInt(std::string& out, long long v) {
    std::array<char, 24> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), ec == std::errc{} ? end : buf.data());
}

const char* boolean(bool b) { return b ? "true" : "false"; }

// The fields of one control that differ between was and now (all of them when everything),
// as the members of a JSON object; nothing when none differs.
void appendControl(std::string& out, int index, const view::ControlState& was, const view::ControlState& now,
                   bool everything) {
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
    if (!everything && now.lesson != was.lesson) {
        field("tip");
        fields += view::jsonString(view::tooltipOf(index, now));
    }
    if (everything || view::nameMayChange(was, now)) {
        field("name");
        fields += view::jsonString(view::accessibleName(index, now));
    }
    if (fields.empty()) return;
    if (out.back() != '[') out += ',';
    out += '[';
    appendInt(out, index);
    out += ",{";
    out += fields;
    out += "}]";
}

}  // namespace

Session::Session() : host_(std::make_unique<BrowserHost>()), history_(std::make_unique<History>(*host_)) {
    host_->setTimerSink([this](TimerId id) { history_->onTimer(id); });
}

int Session::bind(std::string_view name) {
    const Binding* b = bindingFor(name);
    return b != nullptr ? static_cast<int>(b - bindings().data()) : -1;
}

bool Session::perform(int control) {
    const auto all = bindings();
    if (control < 0 || static_cast<std::size_t>(control) >= all.size()) return false;
    return history_->perform(all[static_cast<std::size_t>(control)]);
}

bool Session::history(std::string_view name, double arg) {
    if (name == "close") {
        const bool changed = history_->inPast() || history_->windowOpen();
        history_->go(HistoryMove::Now);
        history_->close();
        return changed;
    }
    const HistoryCommand* h = historyCommandFor(name);
    return h != nullptr && history_->go(h->move, static_cast<Ms>(arg));
}

const std::string& Session::historyState() {
    const History& h = *history_;
    view::HistoryView& v = historyView_;
    v.read(h);
    std::string& out = historyJson_;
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
        rowsBehind_ += v.rowsDropped();
    }
    const bool take = reset || v.past() || v.timeChanged() || v.controlsChanged();
    std::size_t dropped = 0;
    if (take) {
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

const std::string& Session::chartState() {
    const EventStore& ev = history_->events();
    chart_.follow(ev);
    const bool reset = chart_.generation() != chartGeneration_;
    if (reset) {
        chartGeneration_ = chart_.generation();
        chartSent_ = 0;
    }
    std::string& out = chartJson_;
    const auto number = [&out](const char* name, long long v) {
        out += ",\"";
        out += name;
        out += "\":";
        appendInt(out, v);
    };
    out.assign("{\"reset\":");
    out += boolean(reset);
    number("first", chart_.firstTick());
    number("last", chart_.lastTick());
    number("end", std::max<long long>(chart_.lastTick(), history_->live().net.tickCount()));
    number("cursor", history_->inPast() ? history_->shownTick() : chart_.lastTick());
    number("dropped", static_cast<long long>(ev.dropped()));
    const auto colourOf = [](i16 cond) { return view::jsonString(view::palette::name(tokenColour(cond))); };
    out += ",\"hops\":[";
    const auto& hops = chart_.hops();
    for (std::size_t i = chart::hopOfEvent(hops, chartSent_); i < hops.size(); ++i) {
        const chart::Hop& h = hops[i];
        if (out.back() != '[') out += ',';
        out += '[';
        for (const long long v : {static_cast<long long>(h.event), static_cast<long long>(h.step),
                                  static_cast<long long>(h.departed), static_cast<long long>(h.arrived),
                                  static_cast<long long>(h.fromColumn()), static_cast<long long>(h.toColumn())}) {
            appendInt(out, v);
            out += ',';
        }
        out += colourOf(h.msg.cond);
        out += ',';
        appendInt(
            out, (h.reflected ? 1 : 0) | (h.receipt == Receipt::Acted ? 2 : 0) | (h.onward == Onward::Dropped ? 4 : 0));
        out += ']';
    }
    out += "],\"marks\":[";
    for (const chart::Mark& m : chart_.marks()) {
        if (m.event < chartSent_) continue;
        if (out.back() != '[') out += ',';
        out += '[';
        for (const long long v :
             {static_cast<long long>(m.event), static_cast<long long>(m.step), static_cast<long long>(m.tick)}) {
            appendInt(out, v);
            out += ',';
        }
        out += view::jsonString(chart::commandWords(m.command));
        out += ']';
    }
    out += "],\"losses\":[";
    for (const chart::Loss& l : chart_.losses()) {
        if (l.event < chartSent_) continue;
        if (out.back() != '[') out += ',';
        out += '[';
        for (const long long v :
             {static_cast<long long>(l.event), static_cast<long long>(l.step), static_cast<long long>(l.tick),
              static_cast<long long>(l.column()), static_cast<long long>(l.port < 0 && l.link >= 0 ? 1 : 0)}) {
            appendInt(out, v);
            out += ',';
        }
        out += colourOf(l.msg.cond);
        out += ']';
    }
    out += "],\"cuts\":[";
    for (const chart::Cut& c : chart_.allCuts()) {
        int column = 0;
        while (column < kLinks && chart::linkOfSpan(column) != c.link) ++column;
        if (out.back() != '[') out += ',';
        out += '[';
        appendInt(out, column);
        out += ',';
        appendInt(out, c.from);
        out += ',';
        appendInt(out, c.to);
        out += ']';
    }
    out += ']';
    if (reset) {
        out += ",\"key\":[";
        for (const chart::KeyEntry& k : chart::key()) {
            if (out.back() != '[') out += ',';
            out += '[' + view::jsonString(k.colour == 0 ? std::string() : view::palette::name(k.colour)) + ',' +
                   view::jsonString(k.words) + ']';
        }
        out += ']';
    }
    out += '}';
    chartSent_ = ev.dropped() + ev.size();
    return out;
}

std::string Session::chartSvg(double from, double to) {
    chart_.follow(history_->events());
    const chart::Tick end = std::max<chart::Tick>(chart_.lastTick(), history_->live().net.tickCount());
    if (from < 0) return chart::svgOf(chart_, chart_.firstTick(), end);
    const auto a = std::clamp(static_cast<chart::Tick>(from), chart_.firstTick(), end);
    return chart::svgOf(chart_, a, std::clamp(static_cast<chart::Tick>(to), a, end));
}

double Session::chartEvent(double tick) const {
    return static_cast<double>(chart::eventAt(history_->events(), static_cast<chart::Tick>(std::floor(tick))));
}

std::string Session::eventWords(double n) const {
    const EventStore& ev = history_->events();
    const auto k = static_cast<std::uint64_t>(std::max(0.0, n));
    if (k < ev.dropped() || k - ev.dropped() >= ev.size()) return {};
    const RunEvent& e = ev[static_cast<std::size_t>(k - ev.dropped())];
    return words::line(e, e.time);
}

std::string Session::openLesson(std::string_view text, std::string_view name) {
    return history_->openLesson(text, name);
}

std::string Session::document(std::string_view name, bool cueEach, std::string_view when) {
    const DocumentCommand* doc = documentCommandFor(name);
    if (doc == nullptr) return "{\"problem\":\"no such document\"}";
    const SavedBy by{"Kelvara Simulation, the page", std::string(when)};
    RunText text;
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
        appendControl(changes_, static_cast<int>(i), shown_.controls()[i], controls[i], everything_);
    }
    changes_ += "],\"menu\":[";
    const auto menu = now_.menu();
    for (std::size_t k = 0; k < menu.size(); ++k) {
        const view::MenuState& m = menu[k];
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
    std::swap(shown_, now_);
    everything_ = false;
    return changes_;
}

}  // namespace kelvara::web
