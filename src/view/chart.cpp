#include "view/chart.hpp"

#include "engine/message_kinds.hpp"
#include "view/accessible.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvara::chart {
namespace {

// The ring unrolled into columns: the panels in the order the ring walk passes them, and its
// first panel once more at the end, so that every link joins two neighbouring columns.
constexpr std::array<int, kColumns> kColumnPanels = [] {
    std::array<int, kColumns> out{};
    for (int k = 0; k < kLinks; ++k) out[static_cast<std::size_t>(k)] = kRing[static_cast<std::size_t>(k)].from;
    out[kLinks] = kRing[kLinks - 1].to;
    return out;
}();

// The distance from (px, py) to the segment (x1, y1)-(x2, y2).
double distanceToSegment(double px, double py, double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - x1) * dx + (py - y1) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

}  // namespace

int columnPanel(int column) { return kColumnPanels[static_cast<std::size_t>(std::clamp(column, 0, kLinks))]; }

int columnOf(int panel, int link) {
    for (int k = 0; k < kLinks; ++k) {
        const RingHop& r = kRing[static_cast<std::size_t>(k)];
        if (r.link == link) return panel == r.from ? k : k + 1;
    }
    return 0;
}

int linkOfSpan(int column) { return kRing[static_cast<std::size_t>(std::clamp(column, 0, kLinks - 1))].link; }

int Hop::sender() const { return panelOfPort(LinkEndPort[link][end == 1 ? 2 : 0]); }

int Loss::column() const {
    if (port >= 0) return columnOf(panelOfPort(port), link >= 0 ? link : linkOfPort(port));
    if (link >= 0) {
        // On the token: halfway along its link, drawn at the link's first column.
        for (int k = 0; k < kLinks; ++k) {
            if (kRing[static_cast<std::size_t>(k)].link == link) return k;
        }
    }
    return 0;
}

// --- the builder ---------------------------------------------------------------------------------

void Builder::add(const RunEvent& e, std::uint64_t n) {
    // Only the kinds of event that name a link use it.
    const auto link = static_cast<std::size_t>(std::clamp(static_cast<int>(e.link), 0, kLinks - 1));
    switch (e.kind) {
        case EventKind::Loaded: departed_[link] = e.tick; break;
        case EventKind::Delivered: {
            Hop h;
            h.departed = departed_[link];
            h.arrived = e.tick;
            h.msg = e.msg;
            h.link = e.link;
            h.end = e.end;
            h.panel = e.panel;
            h.reflected = e.reflected;
            h.receipt = static_cast<Receipt>(e.detail);
            h.onward = static_cast<Onward>(e.onward);
            h.step = e.step;
            h.event = n;
            sink_.hop(h);
            break;
        }
        case EventKind::Command: sink_.mark(Mark{e.tick, e.command, e.step, n}); break;
        case EventKind::LinkBroken:
            if (broken_[link] == Cut::kOpen) broken_[link] = e.tick;
            break;
        case EventKind::LinkRestored:
            if (broken_[link] != Cut::kOpen) {
                sink_.cut(Cut{broken_[link], e.tick, e.link});
                broken_[link] = Cut::kOpen;
            }
            break;
        case EventKind::Removed: {
            Loss l;
            l.tick = e.tick;
            l.msg = e.msg;
            l.link = e.link;
            l.port = e.port;
            l.why = static_cast<Removal>(e.detail);
            l.reflected = e.reflected;
            l.step = e.step;
            l.event = n;
            sink_.loss(l);
            break;
        }
        default: break;
    }
}

void Builder::finish() {
    for (int l = 0; l < kLinks; ++l) {
        auto& from = broken_[static_cast<std::size_t>(l)];
        if (from == Cut::kOpen) continue;
        sink_.cut(Cut{from, Cut::kOpen, static_cast<std::int8_t>(l)});
        from = Cut::kOpen;
    }
}

void Builder::reset(Tick tick) {
    departed_.fill(tick);
    broken_ = openNone();
}

// --- the chart of the run kept -------------------------------------------------------------------

void Chart::hop(const Hop& h) {
    hops_.push_back(h);
    longest_ = std::max(longest_, h.arrived - h.departed);
}

void Chart::clear() {
    longest_ = 0;
    hops_.clear();
    marks_.clear();
    cuts_.clear();
    losses_.clear();
    ++generation_;
}

void Chart::rebuild(const EventStore& events) {
    clear();
    // The run's own start while nothing was dropped; else the oldest event kept.
    const Tick start = events.dropped() > 0 && events.size() > 0 ? events[0].tick : 0;
    builder_.reset(start);
    first_ = start;
    last_ = start;
    seen_ = events.dropped();
    cuts_seen_ = events.cuts();
    follow(events);
}

bool Chart::follow(const EventStore& events) {
    const std::uint64_t first = events.dropped();
    // A cut forgets the end, a clear everything; events dropped before they were seen leave a gap.
    if (events.cuts() != cuts_seen_ || seen_ < first) {
        rebuild(events);
        return true;
    }
    bool changed = false;
    if (first > 0 && events.size() > 0 && events[0].tick > first_) {
        // The oldest events made room for newer ones: their items go with them.
        first_ = events[0].tick;
        changed = trim(first) || changed;
    }
    const std::uint64_t end = first + events.size();
    for (std::uint64_t n = seen_; n < end; ++n) {
        const RunEvent& e = events[static_cast<std::size_t>(n - first)];
        builder_.add(e, n);
        last_ = std::max(last_, static_cast<Tick>(e.tick));
        changed = true;
    }
    seen_ = end;
    return changed;
}

bool Chart::trim(std::uint64_t first) {
    const std::size_t before = hops_.size() + marks_.size() + losses_.size() + cuts_.size();
    while (!hops_.empty() && hops_.front().event < first) hops_.pop_front();
    while (!marks_.empty() && marks_.front().event < first) marks_.pop_front();
    while (!losses_.empty() && losses_.front().event < first) losses_.pop_front();
    while (!cuts_.empty() && cuts_.front().to < first_) cuts_.pop_front();
    return hops_.size() + marks_.size() + losses_.size() + cuts_.size() != before;
}

std::vector<Cut> Chart::allCuts() const {
    std::vector<Cut> out(cuts_.begin(), cuts_.end());
    for (int l = 0; l < kLinks; ++l) {
        const Tick from = openCut(l);
        if (from != Cut::kOpen) out.push_back(Cut{from, Cut::kOpen, static_cast<std::int8_t>(l)});
    }
    return out;
}

// --- layout and finding ----------------------------------------------------------------------------

Tick Layout::tickAt(double yy) const {
    return from + static_cast<Tick>(std::floor((yy - top) / (perTick > 0 ? perTick : 1)));
}

int Layout::columnAt(double xx) const {
    const double c = std::round((xx - left) / (columnWidth > 0 ? columnWidth : 1));
    return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(kLinks)));
}

int hopNear(const Items<Hop>& hops, const Layout& layout, double x, double y, double reach, Tick longest) {
    // Only hops whose arrival lies below the top of the reach can be near; they are in arrival
    // order, and no hop takes longer than the slowest token's crossing, so look back a while.
    const Tick low = layout.tickAt(y - reach);
    const Tick high = layout.tickAt(y + reach) + 1;
    auto it = std::lower_bound(hops.begin(), hops.end(), low, [](const Hop& h, Tick t) { return h.arrived < t; });
    int best = -1;
    double bestDistance = reach;
    for (; it != hops.end(); ++it) {
        const Hop& h = *it;
        if (h.departed > high) continue;
        const double d = distanceToSegment(x, y, layout.x(h.fromColumn()), layout.y(h.departed), layout.x(h.toColumn()),
                                           layout.y(h.arrived));
        if (d <= bestDistance) {
            bestDistance = d;
            best = static_cast<int>(it - hops.begin());
        }
        // Departures grow with arrivals only roughly: one arriving the longest hop past the point
        // left after it, and so does every later one.
        if (h.arrived > high + longest) break;
    }
    return best;
}

std::uint64_t eventAt(const EventStore& events, Tick t) {
    std::size_t lo = 0;
    std::size_t hi = events.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (events[mid].tick <= t) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return events.dropped() + (lo == 0 ? 0 : lo - 1);
}

std::size_t hopOfEvent(const Items<Hop>& hops, std::uint64_t n) {
    return static_cast<std::size_t>(
        std::lower_bound(hops.begin(), hops.end(), n, [](const Hop& h, std::uint64_t v) { return h.event < v; }) -
        hops.begin());
}

std::vector<KeyEntry> key() {
    std::vector<KeyEntry> out;
    // The Legend's lines of the message colours, each to its first clause ("Red: fire").
    for (const view::LegendLine& line : view::legend()) {
        if (line.colour == view::palette::kNone || line.colour == colour::kGrey) continue;
        std::string_view w = line.words;
        w = w.substr(0, std::min(w.find(" ("), w.find(';')));
        out.push_back(KeyEntry{line.colour, std::string(w)});
    }
    out.push_back(KeyEntry{0, "dashed: turned back at a break"});
    out.push_back(KeyEntry{0, "dot: the panel acted"});
    out.push_back(KeyEntry{0, "\u2715: dropped, queue full"});
    out.push_back(KeyEntry{0, "ring: lost or cleared"});
    out.push_back(KeyEntry{0, "band: link broken"});
    return out;
}

// --- words -----------------------------------------------------------------------------------------

void appendPanel(std::string& out, int panel) {
    out += 'P';
    out += std::to_string(panel + 1);
}

const char* receiptWord(Receipt r) {
    switch (r) {
        case Receipt::Acted: return "acted";
        case Receipt::Passed: return "passed";
        case Receipt::Second: return "second";
        case Receipt::Reflected: return "reflected";
        case Receipt::Home: return "home";
    }
    return "?";
}

const char* onwardWord(Onward o) {
    switch (o) {
        case Onward::Forwarded: return "forwarded";
        case Onward::Bounced: return "bounced";
        case Onward::Dropped: return "dropped";
        case Onward::Ended: return "ended";
    }
    return "?";
}

std::string hopLine(const Hop& h) {
    std::string line = std::to_string(h.arrived);
    line += " L";
    line += std::to_string(h.link);
    line += h.end == 1 ? " A " : " B ";
    appendPanel(line, h.panel);
    line += " \"";
    line += h.msg.text();
    line += "\" ";
    line += receiptWord(h.receipt);
    line += ' ';
    line += onwardWord(h.onward);
    return line;
}

}  // namespace kelvara::chart
