#include "trace/chart.hpp"

#include "engine/message_kinds.hpp"
#include "engine/topology.hpp"
#include "view/description.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace kelvara::trace {
namespace {

void appendXml(std::string& out, std::string_view s) {
    for (char ch : s) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
}

// One SVG element written into out: its name and attributes in the order given, then "/>", or
// its content and the closing tag.
class Element {
public:
    Element(std::string& out, std::string_view name) : out_(out), name_(name) {
        out_ += '<';
        out_ += name;
    }
    Element& attr(std::string_view name, std::string_view value) {
        out_ += ' ';
        out_ += name;
        out_ += "=\"";
        appendXml(out_, value);
        out_ += '"';
        return *this;
    }
    // A length or coordinate, with this many decimals.
    Element& attr(std::string_view name, double value, int decimals = 1) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
        return attr(name, digits);
    }
    void empty() { out_ += "/>"; }
    void text(std::string_view content) {
        out_ += '>';
        appendXml(out_, content);
        close();
    }
    // Content already written as XML (a character reference).
    void markup(std::string_view xml) {
        out_ += '>';
        out_ += xml;
        close();
    }
    // What is written next, up to close(), is the element's content.
    void open() { out_ += '>'; }
    void close() {
        out_ += "</";
        out_ += name_;
        out_ += '>';
    }

private:
    std::string& out_;
    std::string_view name_;
};

// The ring unrolled into columns: the panels in the order the ring walk passes them, and its
// first panel once more at the end, so that every link joins two neighbouring columns.
constexpr std::array<int, kLinks + 1> kColumnPanels = [] {
    std::array<int, kLinks + 1> out{};
    for (int k = 0; k < kLinks; ++k) out[k] = kRing[k].from;
    out[kLinks] = kRing[kLinks - 1].to;
    return out;
}();

// The column of a panel at one end of a link: the link's hop in the walk goes from column k to k + 1.
int columnOf(int panel, int link) {
    for (int k = 0; k < kLinks; ++k) {
        if (kRing[k].link == link) return panel == kRing[k].from ? k : k + 1;
    }
    return 0;
}

// The panel a copy arriving at one end of a link left from: the one at the other end.
int senderOf(const Delivery& d) { return panelOfPort(LinkEndPort[d.link][d.end == 1 ? 2 : 0]); }

// The chart's records in its temporary files.
struct ActionMark {
    Tick tick = 0;
    std::uint32_t size = 0;  // of the label that follows
};
struct Hop {
    Tick tick = 0;
    Tick departed = 0;
    Delivery delivery;
};
static_assert(std::is_trivially_copyable_v<ActionMark> && std::is_trivially_copyable_v<Hop>);

constexpr std::size_t kLabelSize = 60;

// Replays a kept run through a sink, as the run reported it.
void replay(const TraceResult& r, TraceSink& sink) {
    for (const Event& e : r.events) sink.event(e);
    for (const SentMessage& m : r.messages) sink.message(m);
    sink.end(r);
}

}  // namespace

void SvgChart::event(const Event& e) {
    if (e.isNote) return;  // the chart draws the network, not the lesson's words
    if (e.isAction) {
        // Actions at one tick share one marker and label.
        if (e.tick != labelTick_) {
            flushActions();
            labelTick_ = e.tick;
        }
        if (label_.size() > kLabelSize) return;
        if (!label_.empty()) label_ += "; ";
        label_ += e.action.words;
        if (label_.size() > kLabelSize) label_ = label_.substr(0, kLabelSize - 3) + "...";
        return;
    }
    // A copy sent once more shows as its hops.
    if (e.isResent) return;
    Hop hop{};
    std::memset(static_cast<void*>(&hop), 0, sizeof hop);  // no stray bytes in the file
    hop.tick = e.tick;
    hop.departed = e.delivery.departed;
    hop.delivery = e.delivery.delivery;
    hops_.write(bytesOf(hop));
}

void SvgChart::flushActions() {
    if (labelTick_ < 0) return;
    ActionMark mark{};
    std::memset(static_cast<void*>(&mark), 0, sizeof mark);
    mark.tick = labelTick_;
    mark.size = static_cast<std::uint32_t>(label_.size());
    actions_.write(bytesOf(mark));
    actions_.write(label_);
    label_.clear();
    labelTick_ = -1;
}

void SvgChart::end(const RunEnd& end) {
    flushActions();
    endTick_ = end.endTick;
}

void SvgChart::writeTo(Out& out) {
    constexpr double kLeft = 180;
    constexpr double kColumnWidth = 110;
    constexpr double kTop = 50;
    constexpr int kLastColumn = kLinks;
    const Tick span = std::max<Tick>(endTick_, 1);
    // Short runs get room to read each hop; long ones are squeezed into a page of reasonable height.
    const double perTick = std::clamp(2400.0 / static_cast<double>(span), 0.05, 4.0);
    const double height = kTop + static_cast<double>(span) * perTick + 30;
    const double width = kLeft + kLastColumn * kColumnWidth + 60;
    const auto x = [&](int col) { return kLeft + col * kColumnWidth; };
    const auto y = [&](Tick t) { return kTop + static_cast<double>(t) * perTick; };

    std::string buf;
    // Written out in pieces of about this size.
    constexpr std::size_t kPiece = 1 << 16;
    const auto done = [&] {
        buf += '\n';
        if (buf.size() >= kPiece) {
            out.write(buf);
            buf.clear();
        }
    };

    const std::string size0 = [&] {
        char digits[64];
        std::snprintf(digits, sizeof digits, "0 0 %.0f %.0f", width, height);
        return std::string(digits);
    }();
    Element(buf, "svg")
        .attr("xmlns", "http://www.w3.org/2000/svg")
        .attr("width", width, 0)
        .attr("height", height, 0)
        .attr("viewBox", size0)
        .attr("font-family", "sans-serif")
        .attr("font-size", "11")
        .open();
    done();
    Element(buf, "rect").attr("width", "100%").attr("height", "100%").attr("fill", "#1e2030").empty();
    done();
    for (int c = 0; c <= kLastColumn; ++c) {
        Element(buf, "line")
            .attr("x1", x(c))
            .attr("y1", kTop)
            .attr("x2", x(c))
            .attr("y2", height - 20)
            .attr("stroke", "#5a5f7a")
            .attr("stroke-width", "1")
            .empty();
        done();
        std::string name;
        appendPanel(name, kColumnPanels[static_cast<std::size_t>(c)]);
        Element(buf, "text")
            .attr("x", x(c))
            .attr("y", kTop - 14)
            .attr("fill", "#e0e0f0")
            .attr("text-anchor", "middle")
            .attr("font-size", "13")
            .text(name);
        done();
    }

    actions_.rewind();
    ActionMark mark{};
    std::string label;
    while (!out.failed() && actions_.read(&mark, sizeof mark)) {
        label.resize(mark.size);
        if (mark.size > 0 && !actions_.read(label.data(), label.size())) break;
        Element(buf, "line")
            .attr("x1", "8")
            .attr("y1", y(mark.tick))
            .attr("x2", x(kLastColumn))
            .attr("y2", y(mark.tick))
            .attr("stroke", "#9aa0c0")
            .attr("stroke-dasharray", "2,3")
            .empty();
        done();
        Element(buf, "text")
            .attr("x", "8")
            .attr("y", y(mark.tick) - 3)
            .attr("fill", "#c8cce0")
            .text(std::to_string(mark.tick) + " " + label);
        done();
    }

    hops_.rewind();
    Hop hop{};
    while (!out.failed() && hops_.read(&hop, sizeof hop)) {
        const Delivery& d = hop.delivery;
        Event e;
        e.tick = hop.tick;
        e.delivery = DeliveryEvent{d, hop.departed};
        const std::string stroke = view::palette::name(tokenColour(d.copy.msg.cond));
        const double x1 = x(columnOf(senderOf(d), d.link));
        const double x2 = x(columnOf(d.panel, d.link));
        Element line(buf, "line");
        line.attr("x1", x1)
            .attr("y1", y(hop.departed))
            .attr("x2", x2)
            .attr("y2", y(hop.tick))
            .attr("stroke", stroke)
            .attr("stroke-width", "1.5");
        if (d.copy.reflected) line.attr("stroke-dasharray", "5,3");
        line.open();
        Element(buf, "title").text(eventLine(e));
        line.close();
        done();
        if (d.receipt == Receipt::Acted) {
            Element(buf, "circle").attr("cx", x2).attr("cy", y(hop.tick)).attr("r", "3").attr("fill", stroke).empty();
            done();
        } else if (d.onward == Onward::Dropped) {
            Element(buf, "text")
                .attr("x", x2)
                .attr("y", y(hop.tick) + 5)
                .attr("fill", "#ff6060")
                .attr("text-anchor", "middle")
                .attr("font-size", "14")
                .markup("&#x2715;");
            done();
        }
    }
    buf += "</svg>\n";
    out.write(buf);
}

void printSvg(std::ostream& out, const TraceResult& r) {
    Spool actions;
    Spool hops;
    SvgChart chart(actions, hops);
    replay(r, chart);
    StringOut text;
    chart.writeTo(text);
    out << text.text();
}

}  // namespace kelvara::trace
