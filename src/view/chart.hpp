#pragma once
// The run as a time-sequence diagram: the ring unrolled into columns in the order the ring walk
// passes the panels (P1 P2 P3 P6 P5 P4 and P1 again), time downwards in link-clock ticks, each hop
// of a copy a line from the column it left to the column it reached. Built from the run's events,
// so the trace tool's SVG, the window's chart and the page's canvas all draw this one picture.

#include "engine/message.hpp"
#include "engine/network.hpp"
#include "engine/topology.hpp"
#include "engine/types.hpp"
#include "record/events.hpp"
#include "record/journal.hpp"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kelvara::chart {

// The chart's items in the order the run made them; the oldest leave first.
template <class T>
using Items = std::deque<T>;

// A count of link-clock ticks (the clock stands while paused, so this is not a time).
using Tick = std::int64_t;

inline constexpr int kColumns = kLinks + 1;

// The chart's own colours (&HBBGGRR, as the core's), one set for the SVG, the window and the page;
// the messages take their tokens' colours.
struct Look {
    Colour back;      // the chart's ground
    Colour bar;       // the page's header and key strip
    Colour column;    // a panel's column
    Colour names;     // the columns' names
    Colour mark;      // a command's line across the chart
    Colour markText;  // its label in the SVG
    Colour cut;       // a broken link's band, a lost copy
    Colour cursor;    // the moment shown
};
inline constexpr Look kLook{0x30201e, 0x281a19, 0x7a5f5a, 0xf0e0e0, 0xc0a09a, 0xe0ccc8, 0x6060ff, 0xffffff};
// The panel of each column: link kRing[k] joins columns k and k + 1.
int columnPanel(int column);
// The column of the panel at one end of a link.
int columnOf(int panel, int link);
// The link a column span [column, column + 1] draws.
int linkOfSpan(int column);

// One copy carried over one link: loaded at departed, delivered at arrived.
struct Hop {
    Tick departed = 0;
    Tick arrived = 0;
    Message msg{};
    std::int8_t link = 0;
    std::int8_t end = 1;     // the delivery's end code: 1 at end A, 3 at end B
    std::int8_t panel = 0;   // the receiving panel
    bool reflected = false;  // a second copy, turned back at a break
    Receipt receipt = Receipt::Passed;
    Onward onward = Onward::Forwarded;
    Moment step = 0;          // the moment the arrival led to
    std::uint64_t event = 0;  // the arrival's number in the run's events (EventStore::dropped() + index)

    [[nodiscard]] int sender() const;  // the panel at the other end of the link
    [[nodiscard]] int fromColumn() const { return columnOf(sender(), link); }
    [[nodiscard]] int toColumn() const { return columnOf(panel, link); }
};

// A command the user performed.
struct Mark {
    Tick tick = 0;
    std::uint16_t command = 0;  // its place in commands()
    Moment step = 0;
    std::uint64_t event = 0;
};

// A link broken from `from` until `to` (kOpen while it still is).
struct Cut {
    static constexpr Tick kOpen = -1;
    Tick from = 0;
    Tick to = kOpen;
    std::int8_t link = 0;
    [[nodiscard]] Tick until(Tick end) const { return to == kOpen ? end : to; }
};

// A copy gone without arriving: lost on the token or in a queue of a link that broke, or
// discarded by Clear.
struct Loss {
    Tick tick = 0;
    Message msg{};
    std::int8_t link = -1;  // the link it was lost with, or -1
    std::int8_t port = -1;  // the port whose queue held it, or -1 (on a token)
    Removal why = Removal::LostWithLink;
    bool reflected = false;
    Moment step = 0;
    std::uint64_t event = 0;
    [[nodiscard]] int column() const;  // where it is drawn
};

// Where the builder's findings go, in the order the run makes them.
class Sink {
public:
    Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    virtual ~Sink() = default;
    virtual void hop(const Hop& h) = 0;
    virtual void mark(const Mark& m) = 0;
    // A break, once it is over (or, at the end of a run, still open).
    virtual void cut(const Cut& c) = 0;
    virtual void loss(const Loss& l) = 0;
};

// Turns the run's events into the chart's items, one event at a time.
class Builder {
public:
    explicit Builder(Sink& sink) : sink_(sink) {}
    // Event number n of the run (its place since the start); n only labels what it makes.
    void add(const RunEvent& e, std::uint64_t n = 0);
    // The run is over at tick end: the breaks still open go to the sink, open until end.
    void finish();
    // Starts afresh, as if the run began at tick: what a token carries then left at that tick.
    void reset(Tick tick = 0);
    // The breaks still open, by link: their start, or Cut::kOpen.
    [[nodiscard]] const std::array<Tick, kLinks>& openCuts() const { return broken_; }

private:
    Sink& sink_;
    std::array<Tick, kLinks> departed_{};  // when each token took what it carries
    std::array<Tick, kLinks> broken_ = openNone();
    static constexpr std::array<Tick, kLinks> openNone() {
        std::array<Tick, kLinks> a{};
        a.fill(Cut::kOpen);
        return a;
    }
};

// The whole chart of the run kept, in memory, following the History's events: new items at the
// end, and built afresh when the store was cut (the run went on from the past) or cleared.
class Chart final : private Sink {
public:
    Chart() : builder_(*this) {}
    // Takes in what the store gained since the last call; true when anything changed.
    bool follow(const EventStore& events);
    // Builds everything afresh from the store.
    void rebuild(const EventStore& events);

    [[nodiscard]] const Items<Hop>& hops() const { return hops_; }
    [[nodiscard]] const Items<Mark>& marks() const { return marks_; }
    // The breaks that are over, in the order they ended; openCut(link) for the rest.
    [[nodiscard]] const Items<Cut>& cuts() const { return cuts_; }
    [[nodiscard]] Tick openCut(int link) const { return builder_.openCuts()[static_cast<std::size_t>(link)]; }
    // Every break, those still open ending at end.
    [[nodiscard]] std::vector<Cut> allCuts() const;
    [[nodiscard]] const Items<Loss>& losses() const { return losses_; }
    // The first tick kept, and the last one any event was seen at.
    [[nodiscard]] Tick firstTick() const { return first_; }
    [[nodiscard]] Tick lastTick() const { return last_; }
    // The most ticks any hop took (a token waits at a link end while its queue is empty there).
    [[nodiscard]] Tick longestHop() const { return longest_; }
    // Grows whenever the items were built afresh: a picture of them starts over too.
    [[nodiscard]] std::uint64_t generation() const { return generation_; }

private:
    void hop(const Hop& h) override;
    void mark(const Mark& m) override { marks_.push_back(m); }
    void cut(const Cut& c) override { cuts_.push_back(c); }
    void loss(const Loss& l) override { losses_.push_back(l); }
    void clear();
    // Forgets the items of events before number first; true when any went.
    bool trim(std::uint64_t first);

    Builder builder_;
    Items<Hop> hops_;
    Items<Mark> marks_;
    Items<Cut> cuts_;
    Items<Loss> losses_;
    std::uint64_t seen_ = 0;  // events taken in, by number
    std::uint64_t cuts_seen_ = 0;
    Tick first_ = 0;
    Tick last_ = 0;
    Tick longest_ = 0;
    std::uint64_t generation_ = 0;
};

// Where things are drawn: columns across from left, `perTick` down per tick from tick `from` at top.
struct Layout {
    double left = 180;
    double columnWidth = 110;
    double top = 50;
    double perTick = 1;
    Tick from = 0;
    [[nodiscard]] double x(int column) const { return left + column * columnWidth; }
    [[nodiscard]] double y(Tick t) const { return top + static_cast<double>(t - from) * perTick; }
    // The tick at height y (rounded down), and the nearest column to x.
    [[nodiscard]] Tick tickAt(double y) const;
    [[nodiscard]] int columnAt(double x) const;
};

// The hop nearest to the point (x, y) of layout within `reach` (in the same units), or -1: its
// index in hops. hops are in the order they arrived, none longer than `longest` ticks.
int hopNear(const Items<Hop>& hops, const Layout& layout, double x, double y, double reach, Tick longest);
// The first hop (index) whose arrival is event number n or later; hops.size() when none is.
std::size_t hopOfEvent(const Items<Hop>& hops, std::uint64_t n);

// The chart's key: the kinds in the tokens' colours, in the Legend's words, then its marks.
struct KeyEntry {
    Colour colour = 0;  // a kind's colour, or 0 for a mark (drawn as its shape)
    std::string words;
};
std::vector<KeyEntry> key();

// The number of the last event at or before tick t, the first kept when t is before them all:
// what a click on the chart at that tick goes to.
std::uint64_t eventAt(const EventStore& events, Tick t);

// "P1" ... "P6" for panel 0 ... 5.
void appendPanel(std::string& out, int panel);
const char* receiptWord(Receipt r);
const char* onwardWord(Onward o);
// The trace tool's line for the arrival: "<tick> L<link> <A|B> P<panel> "<message>" <receipt> <onward>".
std::string hopLine(const Hop& h);

}  // namespace kelvara::chart
