/*
 * Turns a run's events into an SVG sequence chart in two passes. As events come, the builder hands
 * back commands, hops, losses and breaks, and SvgChart stores them, the first three as raw bytes
 * in spools. Once end() has set the last tick, writeTo() can fix the scale and replay them: frame,
 * breaks, commands, then hops and losses in the order they came. printSvg() does both passes for a
 * run held in memory.
 */
#include "trace/chart.hpp"

#include "view/chart_svg.hpp"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kelvara::trace {
namespace {

// Their bytes are read back straight into an object, which the language allows for trivially
// copyable types alone.
static_assert(std::is_trivially_copyable_v<chart::Mark> && std::is_trivially_copyable_v<chart::Hop> &&
              std::is_trivially_copyable_v<chart::Loss>);

// What follows a tag in the hops' file.
enum class ItemTag : std::uint8_t { Hop, Loss };

// A record written whole, with no stray bytes from its padding.
template <class T>
void writeRecord(Spool& spool, const T& item) {
    T clean;
    std::memset(static_cast<void*>(&clean), 0, sizeof clean);
    clean = item;
    spool.write(bytesOf(clean));
}

// The SVG writer's text, to the trace's output.
class ToOut final : public chart::SvgOut {
public:
    explicit ToOut(Out& out) : out_(out) {}
    void write(std::string_view text) override { out_.write(text); }
    [[nodiscard]] bool failed() const override { return out_.failed(); }

private:
    Out& out_;
};

}  // namespace

void SvgChart::hop(const chart::Hop& h) {
    // The tag goes first because hops and losses share one file, and writeTo() must know which
    // record, and so how many bytes, comes next.
    hops_.write(bytesOf(ItemTag::Hop));
    writeRecord(hops_, h);
}

void SvgChart::loss(const chart::Loss& l) {
    hops_.write(bytesOf(ItemTag::Loss));
    writeRecord(hops_, l);
}

void SvgChart::mark(const chart::Mark& m) { writeRecord(actions_, m); }

void SvgChart::end(const RunEnd& end) {
    builder_.finish();
    endTick_ = end.endTick;
}

void SvgChart::writeTo(Out& out) {
    ToOut to(out);
    // The range is 0 to endTick_, so end() must have run before this.
    chart::SvgWriter w(to, 0, endTick_);
    w.frame();
    for (const chart::Cut& c : cuts_) w.cut(c);
    actions_.rewind();
    chart::Mark mark{};
    while (!out.failed() && actions_.read(&mark, sizeof mark)) w.command(mark.tick, chart::commandWords(mark.command));
    hops_.rewind();
    ItemTag tag{};
    chart::Hop hop{};
    chart::Loss loss{};
    while (!out.failed() && hops_.read(&tag, sizeof tag)) {
        if (tag == ItemTag::Hop) {
            if (!hops_.read(&hop, sizeof hop)) break;
            w.hop(hop);
        } else {
            if (!hops_.read(&loss, sizeof loss)) break;
            w.loss(loss);
        }
    }
    w.finish();
}

void printSvg(std::ostream& out, const TraceResult& r) {
    Spool actions;
    Spool hops;
    SvgChart chart(actions, hops);
    for (const RunEvent& e : r.runEvents) chart.runEvent(e);
    chart.end(r);
    StringOut text;
    chart.writeTo(text);
    out << text.text();
}

}  // namespace kelvara::trace
