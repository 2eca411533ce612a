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

// The chart's coordinates: panels' columns across, ticks down. Short runs get room to read each
// hop; long ones are squeezed into a page of reasonable height.
struct Scale {
    static constexpr double kLeft = 180;
    static constexpr double kColumnWidth = 110;
    static constexpr double kTop = 50;
    static constexpr int kLastColumn = kLinks;

    explicit Scale(Tick endTick)
        : span(std::max<Tick>(endTick, 1)),
          perTick(std::clamp(2400.0 / static_cast<double>(span), 0.05, 4.0)),
          height(kTop + static_cast<double>(span) * perTick + 30),
          width(kLeft + kLastColumn * kColumnWidth + 60) {}
    [[nodiscard]] double x(int col) const { return kLeft + col * kColumnWidth; }
    [[nodiscard]] double y(Tick t) const { return kTop + static_cast<double>(t) * perTick; }

    Tick span;
    double perTick;
    double height;
    double width;
};

// The chart's text, gathered element by element and written out in pieces of about 64 KiB.
class Pieces {
public:
    explicit Pieces(Out& out) : out_(out) {}
    // Where the next element is written.
    std::string& buf() { return buf_; }
    // Ends the element just written, and writes out a piece that is full.
    void done() {
        buf_ += '\n';
        if (buf_.size() >= kPiece) {
            out_.write(buf_);
            buf_.clear();
        }
    }
    // Writes out the rest, with its last words.
    void finish(std::string_view last) {
        buf_ += last;
        out_.write(buf_);
    }
    [[nodiscard]] bool failed() const { return out_.failed(); }

private:
    static constexpr std::size_t kPiece = 1 << 16;
    Out& out_;
    std::string buf_;
};

// The svg element, the background and a column with its panel's name for each end of a hop.
void writeFrame(Pieces& pieces, const Scale& scale) {
    std::string& buf = pieces.buf();
    const std::string size0 = [&] {
        char digits[64];
        std::snprintf(digits, sizeof digits, "0 0 %.0f %.0f", scale.width, scale.height);
        return std::string(digits);
    }();
    Element(buf, "svg")
        .attr("xmlns", "http://www.w3.org/2000/svg")
        .attr("width", scale.width, 0)
        .attr("height", scale.height, 0)
        .attr("viewBox", size0)
        .attr("font-family", "sans-serif")
        .attr("font-size", "11")
        .open();
    pieces.done();
    Element(buf, "rect").attr("width", "100%").attr("height", "100%").attr("fill", "#1e2030").empty();
    pieces.done();
    for (int c = 0; c <= Scale::kLastColumn; ++c) {
        Element(buf, "line")
            .attr("x1", scale.x(c))
            .attr("y1", Scale::kTop)
            .attr("x2", scale.x(c))
            .attr("y2", scale.height - 20)
            .attr("stroke", "#5a5f7a")
            .attr("stroke-width", "1")
            .empty();
        pieces.done();
        std::string name;
        appendPanel(name, kColumnPanels[static_cast<std::size_t>(c)]);
        Element(buf, "text")
            .attr("x", scale.x(c))
            .attr("y", Scale::kTop - 14)
            .attr("fill", "#e0e0f0")
            .attr("text-anchor", "middle")
            .attr("font-size", "13")
            .text(name);
        pieces.done();
    }
}

// A dotted line across the chart with its label at each tick that had actions.
void writeActionMarks(Pieces& pieces, const Scale& scale, Spool& actions) {
    std::string& buf = pieces.buf();
    actions.rewind();
    ActionMark mark{};
    std::string label;
    while (!pieces.failed() && actions.read(&mark, sizeof mark)) {
        label.resize(mark.size);
        if (mark.size > 0 && !actions.read(label.data(), label.size())) break;
        Element(buf, "line")
            .attr("x1", "8")
            .attr("y1", scale.y(mark.tick))
            .attr("x2", scale.x(Scale::kLastColumn))
            .attr("y2", scale.y(mark.tick))
            .attr("stroke", "#9aa0c0")
            .attr("stroke-dasharray", "2,3")
            .empty();
        pieces.done();
        Element(buf, "text")
            .attr("x", "8")
            .attr("y", scale.y(mark.tick) - 3)
            .attr("fill", "#c8cce0")
            .text(std::to_string(mark.tick) + " " + label);
        pieces.done();
    }
}

// Each hop as a line from its departure to its arrival, with its trace line as its title; a dot
// where the panel acted, a cross where the copy was dropped.
void writeHops(Pieces& pieces, const Scale& scale, Spool& hops) {
    std::string& buf = pieces.buf();
    hops.rewind();
    Hop hop{};
    while (!pieces.failed() && hops.read(&hop, sizeof hop)) {
        const Delivery& d = hop.delivery;
        Event e;
        e.tick = hop.tick;
        e.delivery = DeliveryEvent{d, hop.departed};
        const std::string stroke = view::palette::name(tokenColour(d.copy.msg.cond));
        const double x1 = scale.x(columnOf(senderOf(d), d.link));
        const double x2 = scale.x(columnOf(d.panel, d.link));
        Element line(buf, "line");
        line.attr("x1", x1)
            .attr("y1", scale.y(hop.departed))
            .attr("x2", x2)
            .attr("y2", scale.y(hop.tick))
            .attr("stroke", stroke)
            .attr("stroke-width", "1.5");
        if (d.copy.reflected) line.attr("stroke-dasharray", "5,3");
        line.open();
        Element(buf, "title").text(eventLine(e));
        line.close();
        pieces.done();
        if (d.receipt == Receipt::Acted) {
            Element(buf, "circle")
                .attr("cx", x2)
                .attr("cy", scale.y(hop.tick))
                .attr("r", "3")
                .attr("fill", stroke)
                .empty();
            pieces.done();
        } else if (d.onward == Onward::Dropped) {
            Element(buf, "text")
                .attr("x", x2)
                .attr("y", scale.y(hop.tick) + 5)
                .attr("fill", "#ff6060")
                .attr("text-anchor", "middle")
                .attr("font-size", "14")
                .markup("&#x2715;");
            pieces.done();
        }
    }
}

}  // namespace

void SvgChart::event(const Event& e) {
    if (e.isNote || e.isCheck) return;  // the chart draws the network, not the lesson's words or checks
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
    const Scale scale(endTick_);
    Pieces pieces(out);
    writeFrame(pieces, scale);
    writeActionMarks(pieces, scale, actions_);
    writeHops(pieces, scale, hops_);
    pieces.finish("</svg>\n");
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
