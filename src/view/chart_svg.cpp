/*
 * Turns a run's breaks, commands, hops and losses into SVG text, one element at a time. The
 * Element helper appends tags to the writer's buffer, and finished elements leave it for the
 * SvgOut in large pieces, so a long chart need not be held whole here. SVG paints later elements
 * over earlier ones, so the call order is also the stacking order: background and columns at the
 * bottom, hops and losses on top. Command words gather in a pending label that the next tick's
 * command, a hop, a loss or the end of the chart writes out. svgOf makes these calls in the needed
 * order and collects the result in a string.
 */
#include "view/chart_svg.hpp"

#include "engine/message_kinds.hpp"
#include "sim/commands.hpp"
#include "view/description.hpp"

#include <algorithm>
#include <cstdio>

namespace kelvara::chart {
namespace {

// Escapes what would end a text node or a double-quoted attribute value. The bytes of a multi-byte
// UTF-8 character match none of the cases and pass through unchanged.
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
    // The start tag is left unfinished here and no destructor ends it, so an Element needs its
    // attributes first and then empty(), text(), markup(), or open() with a later close().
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
    // A view, not a copy: the name must outlive the element, because close() writes it again.
    std::string_view name_;
};

constexpr double kLeft = 180;
constexpr double kColumnWidth = 110;
constexpr double kTop = 50;
constexpr std::size_t kLabelSize = 60;
constexpr std::size_t kPiece = 1 << 16;

// The scale aims at 2400 units of height for the span, within limits: 1200 ticks get 2 units each,
// 600 or fewer stay at 4, and 48000 or more stay at 0.05, so the chart then grows taller. A span
// of zero counts as one tick, which keeps the division defined.
Layout layoutOf(Tick from, Tick to) {
    const Tick span = std::max<Tick>(to - from, 1);
    Layout l;
    l.left = kLeft;
    l.columnWidth = kColumnWidth;
    l.top = kTop;
    l.perTick = std::clamp(2400.0 / static_cast<double>(span), 0.05, 4.0);
    l.from = from;
    return l;
}

}  // namespace

// A number past the end of the command table gives "?" instead of reading outside it.
std::string_view commandWords(std::uint16_t command) {
    const auto table = commands();
    return command < table.size() ? std::string_view(table[command].words) : std::string_view("?");
}

// A span whose end lies before its start shrinks to the single tick from. The height uses
// layout_.perTick, so layout_ must stay declared before height_. A span of 1200 ticks gives 50 +
// 1200 * 2 + 30 = 2480.
SvgWriter::SvgWriter(SvgOut& out, Tick from, Tick to)
    : out_(out),
      from_(from),
      to_(std::max(from, to)),
      layout_(layoutOf(from, to)),
      width_(kLeft + kLinks * kColumnWidth + 60),
      height_(kTop + static_cast<double>(std::max<Tick>(to - from, 1)) * layout_.perTick + 30) {}

// The size is checked between elements, so a piece never ends inside a tag and may run somewhat
// over kPiece.
void SvgWriter::done() {
    buf_ += '\n';
    if (buf_.size() >= kPiece) {
        out_.write(buf_);
        buf_.clear();
    }
}

// The svg element, the background and a column with its panel's name for each end of a hop.
void SvgWriter::frame() {
    char size[64];
    std::snprintf(size, sizeof size, "0 0 %.0f %.0f", width_, height_);
    Element(buf_, "svg")
        .attr("xmlns", "http://www.w3.org/2000/svg")
        .attr("width", width_, 0)
        .attr("height", height_, 0)
        .attr("viewBox", size)
        .attr("font-family", "sans-serif")
        .attr("font-size", "11")
        .open();
    // The svg element stays open from here; finish() writes its closing tag.
    done();
    Element(buf_, "rect")
        .attr("width", "100%")
        .attr("height", "100%")
        .attr("fill", view::palette::name(kLook.back))
        .empty();
    done();
    for (int c = 0; c < kColumns; ++c) {
        Element(buf_, "line")
            .attr("x1", layout_.x(c))
            .attr("y1", kTop)
            .attr("x2", layout_.x(c))
            .attr("y2", height_ - 20)
            .attr("stroke", view::palette::name(kLook.column))
            .attr("stroke-width", "1")
            .empty();
        done();
        std::string name;
        appendPanel(name, columnPanel(c));
        Element(buf_, "text")
            .attr("x", layout_.x(c))
            .attr("y", kTop - 14)
            .attr("fill", view::palette::name(kLook.names))
            .attr("text-anchor", "middle")
            .attr("font-size", "13")
            .text(name);
        done();
    }
}

// A band across the link's column span for as long as it was broken.
void SvgWriter::cut(const Cut& c) {
    // The band is clipped to the span, but its title below gives the break's own ticks.
    const Tick from = std::max(c.from, from_);
    const Tick to = std::min(c.until(to_), to_);
    if (to < from || out_.failed()) return;
    int column = 0;
    while (column < kLinks && linkOfSpan(column) != c.link) ++column;
    std::string title = std::to_string(c.from) + " L" + std::to_string(c.link) + " broken";
    if (c.to != Cut::kOpen) title += " until " + std::to_string(c.to);
    // A named Element, because the title has to be written inside it before it is closed.
    Element band(buf_, "rect");
    band.attr("x", layout_.x(column) + 4)
        .attr("y", layout_.y(from))
        .attr("width", kColumnWidth - 8)
        .attr("height", std::max(1.0, static_cast<double>(to - from) * layout_.perTick))
        .attr("fill", view::palette::name(kLook.cut))
        .attr("fill-opacity", "0.18")
        .attr("stroke", view::palette::name(kLook.cut))
        .attr("stroke-dasharray", "4,3")
        .open();
    Element(buf_, "title").text(title);
    band.close();
    done();
}

void SvgWriter::command(Tick tick, std::string_view words) {
    if (tick < from_ || tick > to_) return;
    // Commands must come in tick order: a change of tick writes out the label gathered so far and
    // starts a new one.
    if (tick != labelTick_) {
        flushCommands();
        labelTick_ = tick;
    }
    if (label_.size() > kLabelSize) return;
    if (!label_.empty()) label_ += "; ";
    label_ += words;
    // 57 characters and the dots make exactly 60, so a further command at this tick is appended
    // and cut off again, leaving the same text.
    if (label_.size() > kLabelSize) label_ = label_.substr(0, kLabelSize - 3) + "...";
}

// A dotted line across the chart with its label at each tick that had commands.
void SvgWriter::flushCommands() {
    // A negative tick means that no label is pending, so calling this again does nothing.
    if (labelTick_ < 0) return;
    const double y = layout_.y(labelTick_);
    Element(buf_, "line")
        .attr("x1", "8")
        .attr("y1", y)
        .attr("x2", layout_.x(kLinks))
        .attr("y2", y)
        .attr("stroke", view::palette::name(kLook.mark))
        .attr("stroke-dasharray", "2,3")
        .empty();
    done();
    Element(buf_, "text")
        .attr("x", "8")
        .attr("y", y - 3)
        .attr("fill", view::palette::name(kLook.markText))
        .text(std::to_string(labelTick_) + " " + label_);
    done();
    label_.clear();
    labelTick_ = -1;
}

// The hop as a line from its departure to its arrival, with its trace line as its title; a dot
// where the panel acted, a cross where the copy was dropped.
void SvgWriter::hop(const Hop& h) {
    // Done before the span check, so that a pending label is written beneath the hops even if this
    // hop is left out.
    flushCommands();
    // A hop that overlaps the span is drawn at full length, not clipped as a break is: with a span
    // of 100 to 200, one from 90 to 105 still starts at 90.
    if (h.arrived < from_ || h.departed > to_ || out_.failed()) return;
    const std::string stroke = view::palette::name(tokenColour(h.msg.cond));
    const double x2 = layout_.x(h.toColumn());
    Element line(buf_, "line");
    line.attr("x1", layout_.x(h.fromColumn()))
        .attr("y1", layout_.y(h.departed))
        .attr("x2", x2)
        .attr("y2", layout_.y(h.arrived))
        .attr("stroke", stroke)
        .attr("stroke-width", "1.5");
    if (h.reflected) line.attr("stroke-dasharray", "5,3");
    line.open();
    Element(buf_, "title").text(hopLine(h));
    line.close();
    done();
    if (h.receipt == Receipt::Acted) {
        Element(buf_, "circle")
            .attr("cx", x2)
            .attr("cy", layout_.y(h.arrived))
            .attr("r", "3")
            .attr("fill", stroke)
            .empty();
        done();
    } else if (h.onward == Onward::Dropped) {
        Element(buf_, "text")
            .attr("x", x2)
            .attr("y", layout_.y(h.arrived) + 5)
            .attr("fill", view::palette::name(kLook.cut))
            .attr("text-anchor", "middle")
            .attr("font-size", "14")
            .markup("&#x2715;");
        done();
    }
}

// A ring where a copy was lost: in its queue's column, or halfway along the link for one on a token.
void SvgWriter::loss(const Loss& l) {
    flushCommands();
    if (l.tick < from_ || l.tick > to_ || out_.failed()) return;
    const int column = l.column();
    // No port but a known link means the copy was on its way, so the ring moves half a column
    // width to the right.
    const double x = l.port < 0 && l.link >= 0 ? layout_.x(column) + kColumnWidth / 2 : layout_.x(column);
    std::string title = std::to_string(l.tick);
    if (l.link >= 0) title += " L" + std::to_string(l.link);
    if (l.port >= 0) {
        title += ' ';
        appendPanel(title, panelOfPort(l.port));
    }
    title += " \"" + l.msg.text() + "\" ";
    title += l.why == Removal::Cleared ? "cleared" : "lost";
    Element ring(buf_, "circle");
    ring.attr("cx", x)
        .attr("cy", layout_.y(l.tick))
        .attr("r", "4")
        .attr("fill", "none")
        .attr("stroke", view::palette::name(tokenColour(l.msg.cond)))
        .attr("stroke-width", "1.5")
        .open();
    Element(buf_, "title").text(title);
    ring.close();
    done();
}

void SvgWriter::finish() {
    // The last commands may have no hop or loss after them to write their label out.
    flushCommands();
    buf_ += "</svg>\n";
    // Writes whatever remains, however far below a full piece it is.
    out_.write(buf_);
    buf_.clear();
}

std::string svgOf(const Chart& chart, Tick from, Tick to) {
    class Text final : public SvgOut {
    public:
        void write(std::string_view s) override { text += s; }
        std::string text;
    } out;
    SvgWriter w(out, from, to);
    w.frame();
    for (const Cut& c : chart.allCuts()) w.cut(c);
    for (const Mark& m : chart.marks()) w.command(m.tick, commandWords(m.command));
    // Hops and losses in the order they happened.
    auto loss = chart.losses().begin();
    for (const Hop& h : chart.hops()) {
        // Merges two lists that must each be in event order; on a tie the hop goes first. Hops 2,
        // 5, 7 and losses 3, 7 come out as hop 2, loss 3, hop 5, hop 7, loss 7.
        for (; loss != chart.losses().end() && loss->event < h.event; ++loss) w.loss(*loss);
        w.hop(h);
    }
    for (; loss != chart.losses().end(); ++loss) w.loss(*loss);
    w.finish();
    // A member of a local object is not moved on return by itself; without std::move the whole
    // text would be copied.
    return std::move(out.text);
}

}  // namespace kelvara::chart
