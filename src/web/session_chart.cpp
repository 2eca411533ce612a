// The session's sequence chart: what the page draws, sends and saves of the History's chart model.

#include "engine/message_kinds.hpp"
#include "history/words.hpp"
#include "view/chart_svg.hpp"
#include "view/description.hpp"
#include "view/export.hpp"
#include "web/json_out.hpp"
#include "web/session.hpp"

#include <algorithm>
#include <cmath>

namespace kelvara::web {

// Brings the chart model up to date with the event store, then writes only the hops, marks and
// losses from event chartSent_ onwards. Each call moves that mark on, so the items in a returned
// string are not sent again before a reset. The string is a member that the next call overwrites.
const std::string& Session::chartState() {
    const EventStore& ev = history_->events();
    chart_.follow(ev);
    // chartGeneration_ starts at UINT64_MAX, so a chart with any lower generation counts as reset
    // on the first call.
    const bool reset = chart_.generation() != chartGeneration_;
    if (reset) {
        chartGeneration_ = chart_.generation();
        // From zero, the event filters below let through everything the chart still holds.
        chartSent_ = 0;
    }
    std::string& out = chartJson_;
    // Writes its comma first, so a field must already stand in the object; "reset" does.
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
    // The live run may have ticked on since its last event, so the axis can end later than the
    // last item.
    number("end", std::max<long long>(chart_.lastTick(), history_->live().net.tickCount()));
    number("cursor", history_->inPast() ? history_->shownTick() : chart_.lastTick());
    number("dropped", static_cast<long long>(ev.dropped()));
    const auto colourOf = [](i16 cond) { return view::jsonString(view::palette::name(tokenColour(cond))); };
    out += ",\"hops\":[";
    const auto& hops = chart_.hops();
    for (std::size_t i = chart::hopOfEvent(hops, chartSent_); i < hops.size(); ++i) {
        const chart::Hop& h = hops[i];
        // An item ends in ']', so a last character of '[' means the list is still empty and needs
        // no comma.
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
        // The flags add up: a hop both reflected and dropped gives 1 + 4 = 5.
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
        // Finds the span column that draws the cut link; the search stops at kLinks if no column
        // matches.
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
        // The chart's own colours and its columns' names, as the window and the SVG draw them.
        out += ",\"look\":{";
        const chart::Look& l = chart::kLook;
        for (const auto& [name, colour] :
             {std::pair{"back", l.back}, std::pair{"bar", l.bar}, std::pair{"column", l.column},
              std::pair{"names", l.names}, std::pair{"mark", l.mark}, std::pair{"cut", l.cut},
              std::pair{"cursor", l.cursor}}) {
            if (out.back() != '{') out += ',';
            out += view::jsonString(name);
            out += ':';
            out += view::jsonString(view::palette::name(colour));
        }
        out += "},\"columns\":[";
        for (int c = 0; c < chart::kColumns; ++c) {
            std::string name;
            chart::appendPanel(name, chart::columnPanel(c));
            if (c > 0) out += ',';
            out += view::jsonString(name);
        }
        out += ']';
        out += ",\"key\":[";
        for (const chart::KeyEntry& k : chart::key()) {
            if (out.back() != '[') out += ',';
            // Colour 0 stands for an entry without a colour and goes out as an empty string.
            out += '[' + view::jsonString(k.colour == 0 ? std::string() : view::palette::name(k.colour)) + ',' +
                   view::jsonString(k.words) + ']';
        }
        out += ']';
    }
    out += '}';
    // Event numbers go on counting past dropped events: with 100 dropped and 50 kept, 100 to 149
    // are now sent and the next call starts at 150.
    chartSent_ = ev.dropped() + ev.size();
    return out;
}

std::string Session::chartSvg(double from, double to) {
    chart_.follow(history_->events());
    const chart::Tick end = std::max<chart::Tick>(chart_.lastTick(), history_->live().net.tickCount());
    if (from < 0) return chart::svgOf(chart_, chart_.firstTick(), end);
    // The start is clamped first and then bounds the end, so a reversed range shrinks to one tick:
    // 500 to 200 becomes 500 to 500, if the chart reaches that far.
    const auto a = std::clamp(static_cast<chart::Tick>(from), chart_.firstTick(), end);
    return chart::svgOf(chart_, a, std::clamp(static_cast<chart::Tick>(to), a, end));
}

double Session::chartEvent(double tick) const {
    // Rounds down before the cast, so 12.9 asks for tick 12, and -0.5 for -1 where a plain cast
    // would give 0.
    return static_cast<double>(chart::eventAt(history_->events(), static_cast<chart::Tick>(std::floor(tick))));
}

std::string Session::eventWords(double n) const {
    const EventStore& ev = history_->events();
    const auto k = static_cast<std::uint64_t>(std::max(0.0, n));
    // Testing against dropped() first keeps the unsigned subtraction from wrapping. With 100
    // dropped and 50 kept, event 120 is index 20, while 99 and 150 give an empty string.
    if (k < ev.dropped() || k - ev.dropped() >= ev.size()) return {};
    const RunEvent& e = ev[static_cast<std::size_t>(k - ev.dropped())];
    return words::line(e, e.time);
}

}  // namespace kelvara::web
