#pragma once
// The sequence chart as SVG, written item by item: the window's Save Chart, the page's download and
// the trace tool's --svg all write it here, so the same run gives the same bytes.

#include "view/chart.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::chart {

// Where the SVG text goes.
class SvgOut {
public:
    SvgOut() = default;
    SvgOut(const SvgOut&) = delete;
    SvgOut& operator=(const SvgOut&) = delete;
    virtual ~SvgOut() = default;
    virtual void write(std::string_view text) = 0;
    // An output that can take no more: the rest is not made.
    [[nodiscard]] virtual bool failed() const { return false; }
};

// The SVG of the ticks from..to: the frame first, then the breaks, the commands (in tick order),
// then the hops and losses (in the order they happened), then finish(). Items outside the span are
// left out. Its scale depends on the span's length: short runs get room to read each hop, long
// ones are squeezed into a page of reasonable height.
class SvgWriter {
public:
    SvgWriter(SvgOut& out, Tick from, Tick to);
    SvgWriter(const SvgWriter&) = delete;
    SvgWriter& operator=(const SvgWriter&) = delete;

    void frame();
    void cut(const Cut& c);
    // Commands at one tick share one marker and label.
    void command(Tick tick, std::string_view words);
    void hop(const Hop& h);
    void loss(const Loss& l);
    void finish();
    [[nodiscard]] const Layout& layout() const { return layout_; }
    [[nodiscard]] double width() const { return width_; }
    [[nodiscard]] double height() const { return height_; }

private:
    void flushCommands();
    // Ends the element just written, and writes out a piece that is full.
    void done();

    SvgOut& out_;
    Tick from_;
    Tick to_;
    Layout layout_;
    double width_;
    double height_;
    std::string buf_;
    Tick labelTick_ = -1;  // the tick whose commands share label_
    std::string label_;
};

// The command's words in the scenario language ("fire 1").
std::string_view commandWords(std::uint16_t command);

// The whole chart of the run kept, of the ticks from..to (to: the run's last tick).
std::string svgOf(const Chart& chart, Tick from, Tick to);

}  // namespace kelvara::chart
