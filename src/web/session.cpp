#include "web/session.hpp"

#include "sim/commands.hpp"
#include "sim/lesson.hpp"
#include "sim/run_file.hpp"
#include "sim/words.hpp"
#include "view/accessible.hpp"
#include "view/export.hpp"
#include "view/pixels.hpp"

#include <array>
#include <charconv>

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
    if (c.kind == view::Kind::Token && (everything || now.back != was.back)) {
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
    constexpr std::uint64_t kMostRows = 1000;
    const History& h = *history_;
    const Journal& j = h.journal();
    std::string& out = historyJson_;
    const auto flag = [&out](const char* name, bool b) {
        out += ",\"";
        out += name;
        out += "\":";
        out += boolean(b);
    };
    const auto number = [&out](const char* name, long long v) {
        out += ",\"";
        out += name;
        out += "\":";
        appendInt(out, v);
    };
    out.assign("{\"open\":");
    out += boolean(h.windowOpen());
    flag("past", h.inPast());
    out += ",\"time\":" + view::jsonString(words::moment(h.shownTime(), h.shownTick()));
    number("first", j.timeAt(j.begin()));
    number("last", j.timeAt(j.end()));
    number("shown", h.shownTime());
    flag("back", h.shownStep() > j.begin());
    flag("forward", h.inPast());
    flag("now", h.inPast());
    if (j.records().size() != sentRecords_ || j.begin() != sentBegin_) {
        sentRecords_ = j.records().size();
        sentBegin_ = j.begin();
        out += ",\"marks\":[";
        for (const Input& r : j.records()) {
            if (!r.isCommand()) continue;
            if (out.back() != '[') out += ',';
            appendInt(out, r.time);
        }
        out += ']';
    }
    const EventStore& ev = h.events();
    const std::uint64_t first = ev.dropped();
    const std::uint64_t end = first + ev.size();
    const bool reset =
        ev.cuts() != sentCuts_ || sentEvents_ < first || sentEvents_ > end || end - sentEvents_ > kMostRows;
    if (reset) sentEvents_ = end - std::min<std::uint64_t>(ev.size(), kMostRows);
    sentCuts_ = ev.cuts();
    flag("reset", reset);
    out += ",\"rows\":[";
    for (; sentEvents_ < end; ++sentEvents_) {
        const RunEvent& e = ev[static_cast<std::size_t>(sentEvents_ - first)];
        if (out.back() != '[') out += ',';
        out += '[';
        appendInt(out, static_cast<long long>(e.step));
        out += ',';
        appendInt(out, static_cast<long long>(words::topic(e)));
        out += ',';
        appendInt(out, words::panels(e));
        out += ',';
        out += view::jsonString(words::line(e, e.time));
        out += ']';
    }
    out += "]}";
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
    switch (doc->what) {
        case RunDocument::Run: text = saveRun(*history_, by); break;
        case RunDocument::Lesson: text = saveLesson(*history_, by, cueEach); break;
        case RunDocument::Text: text.text = historyText(history_->events()); break;
        case RunDocument::Csv: text.text = historyCsv(history_->events()); break;
    }
    if (!text.problem.empty()) return "{\"problem\":" + view::jsonString(text.problem) + "}";
    return "{\"file\":" + view::jsonString(documentFileName(*doc, when)) + ",\"text\":" + view::jsonString(text.text) +
           "}";
}

const std::string& Session::changes() {
    now_.read(history_->shown());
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
