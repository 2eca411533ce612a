/*
 * Draws a run's events as a scrolling sequence chart, with panels side by side and link ticks
 * running downwards. render() takes new events from the history into chart_, moves the cursor and
 * the scroll position, and marks for repaint the parts that changed; paintEvent() then draws them.
 * Painting and pointer handling share the mapping that layout() builds from top_, perTick_ and the
 * widget's size, so a change to one of these needs a repaint and an updated bar. While follow_ is
 * set and the history is live, the newest tick stays in view; scrolling away from the end clears
 * it. Clicks and drags are turned into event numbers and handed to seek_.
 */
#include "ui/chart_view.hpp"

#include "engine/message_kinds.hpp"
#include "history/words.hpp"
#include "ui/steady_scroll_bar.hpp"
#include "ui/widgets.hpp"
#include "view/chart_svg.hpp"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace kelvara::ui {
namespace {

constexpr int kHeader = 24;  // the column names
constexpr int kFooter = 24;  // the key and the zoom buttons
constexpr int kSide = 12;    // room left and right of the outer columns
constexpr double kZoomStep = 1.25;
// mostPerTick() divides by this, which makes one second of ticks fill the plot at the closest
// zoom.
constexpr double kTicksPerSecond = 1000.0 / Network::kLinkClockMs;
constexpr double kReach = 5;  // how near a hop the pointer must be to pick it
constexpr int kDot = 4;       // half the side of a dot's picture (the dot is 6 pixels across)

const QColor kBack = toQColor(chart::kLook.back);
const QColor kColumn = toQColor(chart::kLook.column);
const QColor kNames = toQColor(chart::kLook.names);
const QColor kMarkLine = toQColor(chart::kLook.mark);
const QColor kCut = toQColor(chart::kLook.cut);
const QColor kCursor = toQColor(chart::kLook.cursor);

}  // namespace

ChartView::ChartView(const History& history, Seek seek, QWidget* parent)
    : QWidget(parent), history_(history), seek_(std::move(seek)) {
    // Qt then clears nothing before a paint, so the plot, the header and the footer must each fill
    // their own background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // A picture: Tab passes it by and stops at its zoom buttons only.
    setFocusPolicy(Qt::NoFocus);
    bar_ = new SteadyScrollBar(Qt::Vertical, this);
    bar_->setObjectName(QStringLiteral("sbrHistoryChart"));
    bar_->setAccessibleName(QStringLiteral("Scroll the sequence chart"));
    bar_->setFocusPolicy(Qt::NoFocus);
    // settingBar_ tells the bar's own updates from the user's. Without the test, updateBar() would
    // come back here with top_ rounded to a whole pixel and could change follow_. A user who
    // reaches the bottom turns following on again.
    connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
        if (settingBar_) return;
        scrollTo(v);
        follow_ = v >= bar_->maximum();
    });
    auto makeButton = [this](const char* name, const char* text, const char* tip, int steps) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(tip));
        b->setAccessibleName(QString::fromUtf8(tip));
        b->setFocusPolicy(Qt::TabFocus);
        // Held down, a button keeps zooming one step at a time until zoom() meets its limit.
        b->setAutoRepeat(true);
        connect(b, &QToolButton::clicked, this, [this, steps] { zoom(steps); });
        return b;
    };
    key_ = chart::key();
    QString marks = QStringLiteral("Sequence chart of the run: panels across, time downwards.");
    for (const chart::KeyEntry& k : key_) marks += QStringLiteral("\n") + QString::fromStdString(k.words);
    // Its tooltip away from any hop; the window's description names it.
    keyText_ = marks;
    setAccessibleDescription(QStringLiteral("The History list's events drawn as a sequence chart"));
    out_ = makeButton("cmdHistoryChartOut", "\u2212", "Zoom out: more of the run", -1);
    in_ = makeButton("cmdHistoryChartIn", "+", "Zoom in: less of the run, more room for each hop", 1);
}

// --- geometry ------------------------------------------------------------------------------------

QRect ChartView::plot() const {
    // The height is kept at 1 or more, however small the window, because the zoom limits are
    // worked out from it.
    return {0, kHeader, width() - bar_->width(), std::max(1, height() - kHeader - kFooter)};
}

// Maps columns and ticks to widget pixels for the current scroll and zoom. The top is where the
// first tick lies, often above the plot: with a header of 24 and top_ at 100 it is -76, so 100
// pixels of chart are scrolled out of sight. It is built anew for each call, so a result kept
// across a scroll or zoom is stale.
chart::Layout ChartView::layout() const {
    const QRect r = plot();
    chart::Layout l;
    l.left = kSide;
    l.columnWidth = std::max(1.0, static_cast<double>(r.width() - 2 * kSide) / kLinks);
    l.top = r.top() - top_;
    l.perTick = perTick_;
    l.from = chart_.firstTick();
    return l;
}

// The cursor may stand later than the last event, and the chart must reach down to it. The 8
// pixels leave room below the last tick.
double ChartView::contentHeight() const {
    const chart::Tick end = std::max(chart_.lastTick(), cursor_);
    return static_cast<double>(end - chart_.firstTick()) * perTick_ + 8;
}

// The scale at which the whole run just fits: a plot 408 pixels high and a run of 4000 ticks give
// 400 / 4000 = 0.1 pixels a tick. The span counts as at least one tick, which avoids dividing by
// zero, and a short run is held to the closest zoom.
double ChartView::fewestPerTick() const {
    const auto span = static_cast<double>(std::max<chart::Tick>(chart_.lastTick() - chart_.firstTick(), 1));
    return std::min(mostPerTick(), (plot().height() - 8) / span);
}

double ChartView::mostPerTick() const { return std::max(0.01, plot().height() / kTicksPerSecond); }

chart::Tick ChartView::tickAt(double y) const { return layout().tickAt(y); }
double ChartView::yOf(chart::Tick t) const { return layout().y(t); }

// The strip to repaint when the cursor leaves or reaches a tick: 13 rows, so 94 to 106 for a
// cursor at 100. It must cover the arrow, which reaches 5 pixels above and below the line.
QRect ChartView::cursorBand(chart::Tick t) const {
    const int y = static_cast<int>(std::floor(yOf(t)));
    return QRect(0, y - 6, plot().width(), 13).intersected(plot());
}

// Hops run either way across the columns, hence the min and max. The margin of 8 pixels takes in
// the thick highlight, the dot and the cross, which reach past the line's ends; a wider mark in
// paintInto() would need a wider margin here.
QRect ChartView::hopBounds(const chart::Hop& h) const {
    const chart::Layout l = layout();
    const double x1 = l.x(std::min(h.fromColumn(), h.toColumn()));
    const double x2 = l.x(std::max(h.fromColumn(), h.toColumn()));
    return QRectF(QPointF(x1 - 8, l.y(h.departed) - 8), QPointF(x2 + 8, l.y(h.arrived) + 8)).toAlignedRect();
}

void ChartView::updateBar() {
    const int most = std::max(0, static_cast<int>(std::ceil(contentHeight() - plot().height())));
    // The flag covers the range as well as the value, because a smaller range can change the bar's
    // value and send the signal too.
    settingBar_ = true;
    bar_->setRange(0, most);
    bar_->setPageStep(plot().height());
    bar_->setSingleStep(std::max(4, plot().height() / 20));
    bar_->setValue(static_cast<int>(std::lround(top_)));
    settingBar_ = false;
}

// Takes a position outside the range and clamps it, so callers may pass contentHeight() to mean
// the end.
void ChartView::scrollTo(double top) {
    const double most = std::max(0.0, contentHeight() - plot().height());
    top = std::clamp(top, 0.0, most);
    // The shift is the difference of the two rounded positions, while top_ keeps its fraction, so
    // small moves add up without drift: from 10.4 to 10.6 shifts by one pixel, from 10.6 to 11.4
    // by none.
    const int dy = static_cast<int>(std::lround(top_)) - static_cast<int>(std::lround(top));
    top_ = top;
    if (dy != 0) {
        // Moves what is drawn and repaints only the strip uncovered.
        if (std::abs(dy) < plot().height()) {
            // Limited to the plot, so the header and the footer stay where they are.
            scroll(0, dy, plot());
        } else {
            update(plot());
        }
    }
    // Needed even when nothing moved, as the content may have grown and the bar's range with it.
    updateBar();
}

void ChartView::resizeEvent(QResizeEvent* /*event*/) {
    const int w = bar_->sizeHint().width();
    bar_->setGeometry(width() - w, kHeader, w, plot().height());
    out_->setGeometry(width() - 2 * (kFooter + 2), height() - kFooter + 1, kFooter, kFooter - 2);
    in_->setGeometry(width() - (kFooter + 2), height() - kFooter + 1, kFooter, kFooter - 2);
    // The closest zoom allowed depends on the plot's height, so a lower window may have to give up
    // some scale. This comes before the scroll position, which is worked out from the scale.
    perTick_ = std::min(perTick_, mostPerTick());
    if (follow_) top_ = std::max(0.0, contentHeight() - plot().height());
    updateBar();
    update();
}

void ChartView::showEvent(QShowEvent* /*event*/) {
    // Hidden, it followed nothing: catch up now.
    render();
    update();
}

// --- following the run ---------------------------------------------------------------------------

void ChartView::render() {
    if (!isVisible()) return;
    const bool changed = chart_.follow(history_.events());
    // Kept so that the old cursor line can be wiped as well as the new one drawn.
    const chart::Tick oldCursor = cursor_;
    // Live, the moment shown is the newest: the cursor stands at the last event.
    cursor_ = history_.inPast() ? history_.shownTick() : chart_.lastTick();
    // A new generation means that what was drawn no longer counts: drawnTo_ goes back to the first
    // tick and the whole widget is repainted.
    if (chart_.generation() != generation_) {
        generation_ = chart_.generation();
        drawnTo_ = chart_.firstTick();
        perTick_ = std::min(perTick_, mostPerTick());
        update();
    }
    // Scrolling comes before the repaint areas below, because those are worked out from top_. The
    // pixels already drawn are shifted along with it, so even the old cursor's band is right at
    // the new position.
    if (follow_ && !history_.inPast()) {
        scrollTo(contentHeight() - plot().height());
    } else if (history_.inPast() && !dragging_) {
        // The moment gone to stays in view.
        const double y = yOf(cursor_);
        // Brings the cursor to mid-height. With the plot's top at 24, a height of 400, top_ at
        // 1000 and the cursor at y 600, the new top is 1000 + 600 - 24 - 200 = 1376, which puts
        // the cursor at 224. During a drag this is skipped, or the chart would move under the
        // pointer.
        if (y < plot().top() || y > plot().bottom()) scrollTo(top_ + y - plot().top() - plot().height() / 2.0);
    }
    if (changed) {
        // Hops reach up to their departure: repaint from the earliest of those that arrived since.
        chart::Tick from = drawnTo_;
        // Hops are in order of arrival, so the walk back from the end can stop at the first older
        // one. The tick drawnTo_ itself is included, since more hops may have arrived in it. With
        // drawnTo_ at 100, a hop that left at 90 and arrived at 105 moves the start up to 90.
        for (auto it = chart_.hops().rbegin(); it != chart_.hops().rend() && it->arrived >= drawnTo_; ++it) {
            from = std::min(from, it->departed);
        }
        // The rectangle is taller than needed and cut to the plot on the next line; the 8 pixels
        // above leave room for marks around a hop's start.
        const QRect fresh(0, static_cast<int>(std::floor(yOf(from))) - 8, plot().width(), height());
        update(fresh.intersected(plot()));
        drawnTo_ = chart_.lastTick();
    }
    if (oldCursor != cursor_) {
        update(cursorBand(oldCursor));
        update(cursorBand(cursor_));
    }
    updateBar();
}

// Moves the highlight and repaints the bounds of the old hop and the new one.
void ChartView::selectEvent(std::uint64_t n) {
    if (n == selected_) return;
    const auto& hops = chart_.hops();
    auto boundsOf = [&](std::uint64_t e) -> QRect {
        const std::size_t i = chart::hopOfEvent(hops, e);
        // The index found may belong to a hop of another event, so the event is compared too. An
        // event with no hop of its own gives an empty rectangle, and nothing is repainted for it.
        return i < hops.size() && hops[i].event == e ? hopBounds(hops[i]) : QRect();
    };
    update(boundsOf(selected_));
    selected_ = n;
    update(boundsOf(selected_));
}

// Zooms while holding the tick at y in place. A negative y stands for the cursor, or the nearest
// edge of the plot when the cursor is out of view. With y 100 pixels into the plot, top_ at 300
// and 2 pixels a tick, tick 200 is held; one step in gives 2.5 pixels a tick and top_ becomes 200
// * 2.5 - 100 = 400.
void ChartView::zoom(int steps, double y) {
    if (y < 0) y = std::clamp(yOf(cursor_), static_cast<double>(plot().top()), static_cast<double>(plot().bottom()));
    const double before = (y - plot().top() + top_) / perTick_;  // ticks from the first, at y
    const double want = perTick_ * std::pow(kZoomStep, steps);
    // A run that has grown since may be zoomed out further than its whole now is: it stays so.
    const double next = std::clamp(want, std::min(fewestPerTick(), perTick_), mostPerTick());
    // At a limit nothing changes, and following is left as it was.
    if (std::abs(next - perTick_) < 1e-9) return;
    perTick_ = next;
    top_ = before * perTick_ - (y - plot().top());
    follow_ = follow_ && !history_.inPast();
    // While following, the end of the run is held instead of the tick at y; scrollTo() cuts the
    // height down to the last valid position.
    scrollTo(follow_ ? contentHeight() : top_);
    // A changed scale cannot be had by shifting pixels, so everything is drawn again.
    update();
}

// --- the picture ---------------------------------------------------------------------------------

void ChartView::paintInto(QPainter& p, const QRect& area, const chart::Layout& l, chart::Tick cursor) const {
    // Draws for both the widget and picture(), so positions must come from the area and layout
    // passed in and not from the widget's own scroll state. Later steps lie over earlier ones:
    // columns, breaks, commands, hops, losses, cursor.
    p.fillRect(area, kBack);
    // One tick more at each end, so that items on the edge of the area are not missed through
    // rounding.
    const chart::Tick t0 = l.tickAt(area.top()) - 1;
    const chart::Tick t1 = l.tickAt(area.bottom()) + 1;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kColumn, 1));
    for (int c = 0; c < chart::kColumns; ++c) {
        const int x = static_cast<int>(std::lround(l.x(c)));
        p.drawLine(x, area.top(), x, area.bottom());
    }
    // The breaks: a band across the link's span for as long as it lasts.
    for (const chart::Cut& cut : chart_.allCuts()) {
        // A break still open has no end yet, so its band runs to the last event or the cursor,
        // whichever is later.
        const chart::Tick until = cut.to == chart::Cut::kOpen ? std::max(chart_.lastTick(), cursor) : cut.to;
        if (until < t0 || cut.from > t1) continue;
        // Links need not lie across the chart in the order of their numbers, so the span that
        // shows this link is searched for.
        int column = 0;
        while (column < kLinks && chart::linkOfSpan(column) != cut.link) ++column;
        const QRectF band(QPointF(l.x(column) + 3, l.y(cut.from)), QPointF(l.x(column + 1) - 3, l.y(until)));
        QColor fill = kCut;
        fill.setAlpha(46);
        p.fillRect(band, fill);
        p.setPen(QPen(kCut, 1, Qt::DashLine));
        p.drawLine(band.topLeft(), band.topRight());
        // The lower edge marks the end of the break, so an open one is drawn without it.
        if (cut.to != chart::Cut::kOpen) p.drawLine(band.bottomLeft(), band.bottomRight());
    }
    // The commands: a dotted line with the command's words.
    const auto& marks = chart_.marks();
    auto m = std::lower_bound(marks.begin(), marks.end(), t0,
                              [](const chart::Mark& k, chart::Tick t) { return k.tick < t; });
    p.setFont(font());
    for (chart::Tick lastLabel = -1; m != marks.end() && m->tick <= t1; ++m) {
        const double y = l.y(m->tick);
        p.setPen(QPen(kMarkLine, 1, Qt::DotLine));
        p.drawLine(QPointF(area.left(), y), QPointF(l.x(kLinks), y));
        // Commands given in the same tick share one line, and their words would be printed over
        // each other: the first one's are shown.
        if (m->tick == lastLabel) continue;
        lastLabel = m->tick;
        p.setPen(kNames);
        p.drawText(QPointF(l.x(0) + 3, y - 3), QString::fromUtf8(chart::commandWords(m->command).data()));
    }
    const bool zoomedOut = l.perTick < 1;
    // Hops are drawn without antialiasing: stroking a slanted line antialiased cost ten times as
    // much, and under load the chart draws hundreds of new ones a second; at 1.5 pixels they look
    // the same.
    p.setRenderHint(QPainter::Antialiasing, false);
    const auto& hops = chart_.hops();
    auto h = std::lower_bound(hops.begin(), hops.end(), t0,
                              [](const chart::Hop& k, chart::Tick t) { return k.arrived < t; });
    // With no selection this is hops.size(), an index the loop below never reaches.
    const std::size_t chosen = selected_ == kNone ? hops.size() : chart::hopOfEvent(hops, selected_);
    // The hops gathered by colour and dash, each kind then drawn at once: zoomed out to a long run,
    // a pane holds tens of thousands of them.
    struct Batch {
        Colour colour = 0;
        bool dashed = false;
        std::vector<QLineF> lines;
        std::vector<QPointF> dots;
        std::unordered_set<std::uint64_t> drawn;  // lines that cover the same pixels, zoomed out
    };
    std::vector<Batch> batches;
    std::vector<QLineF> crosses;
    // The list is searched from the front, as there are few kinds of hop. The reference holds only
    // until the next kind is added, so each hop asks for its own.
    auto batchOf = [&batches](Colour c, bool dashed) -> Batch& {
        for (Batch& b : batches) {
            if (b.colour == c && b.dashed == dashed) return b;
        }
        batches.push_back(Batch{c, dashed, {}, {}, {}});
        return batches.back();
    };
    // Hops are ordered by arrival, not departure, so one that crosses the bottom edge may arrive
    // after t1. With t1 at 1000 and a longest hop of 40 ticks, one that arrives after 1040 must
    // have left after 1000 and cannot be in view.
    for (; h != hops.end() && h->arrived <= t1 + chart_.longestHop(); ++h) {
        if (h->departed > t1) continue;
        const QPointF a(l.x(h->fromColumn()), l.y(h->departed));
        const QPointF b(l.x(h->toColumn()), l.y(h->arrived));
        // Drawn at once, while the hops' own lines wait until after the loop, so the highlight
        // lies beneath them as a wide border.
        if (static_cast<std::size_t>(h - hops.begin()) == chosen && h->event == selected_) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(kCursor, 5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(a, b);
            p.setRenderHint(QPainter::Antialiasing, false);
        }
        Batch& batch = batchOf(tokenColour(h->msg.cond), h->reflected);
        if (zoomedOut) {
            // Squeezed to less than a pixel a tick, many hops fall on the same pixels: one of them is drawn.
            const auto key = (static_cast<std::uint64_t>(h->fromColumn() * 8 + h->toColumn()) << 48) |
                             (static_cast<std::uint64_t>(std::lround(a.y()) & 0xFFFFFF) << 24) |
                             static_cast<std::uint64_t>(std::lround(b.y()) & 0xFFFFFF);
            if (!batch.drawn.insert(key).second) continue;
        }
        batch.lines.emplace_back(a, b);
        if (h->receipt == Receipt::Acted) {
            batch.dots.push_back(b);
        } else if (h->onward == Onward::Dropped) {
            crosses.emplace_back(b + QPointF(-4, -4), b + QPointF(4, 4));
            crosses.emplace_back(b + QPointF(-4, 4), b + QPointF(4, -4));
        }
    }
    for (const Batch& b : batches) {
        const QColor colour = toQColor(b.colour);
        p.setPen(QPen(colour, 1.5, b.dashed ? Qt::DashLine : Qt::SolidLine));
        p.drawLines(b.lines.data(), static_cast<int>(b.lines.size()));
        const QImage& dot = dotOf(colour, p.device()->devicePixelRatioF());
        // Whole positions keep the small picture from being smeared across pixels; subtracting
        // kDot puts its middle on the hop's end.
        for (const QPointF& d : b.dots) p.drawImage(QPointF(std::round(d.x()) - kDot, std::round(d.y()) - kDot), dot);
    }
    if (!crosses.empty()) {
        p.setPen(QPen(kCut, 1.5));
        p.drawLines(crosses.data(), static_cast<int>(crosses.size()));
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    // Copies lost: a ring where they were.
    const auto& losses = chart_.losses();
    auto s = std::lower_bound(losses.begin(), losses.end(), t0,
                              [](const chart::Loss& k, chart::Tick t) { return k.tick < t; });
    for (; s != losses.end() && s->tick <= t1; ++s) {
        // A loss tied to a link but to no port is ringed halfway between two columns, the others
        // on their column.
        const double x = s->port < 0 && s->link >= 0 ? l.x(s->column()) + l.columnWidth / 2 : l.x(s->column());
        p.setPen(QPen(toQColor(tokenColour(s->msg.cond)), 1.5));
        p.drawEllipse(QPointF(x, l.y(s->tick)), 4, 4);
    }
    // The moment shown.
    p.setRenderHint(QPainter::Antialiasing, false);
    const double y = l.y(cursor);
    // The 6 pixels let the arrow's half be drawn when the cursor's line is just outside the area
    // being repainted.
    if (y >= area.top() - 6 && y <= area.bottom() + 6) {
        p.setPen(QPen(kCursor, 1));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        QPainterPath arrow;
        arrow.moveTo(area.left(), y - 5);
        arrow.lineTo(area.left() + 7, y);
        arrow.lineTo(area.left(), y + 5);
        arrow.closeSubpath();
        p.fillPath(arrow, kCursor);
    }
}

// Keeps one picture for each pair of colour and pixel ratio, drawn on first use. Use the reference
// before the next call, which may add to dots_.
const QImage& ChartView::dotOf(const QColor& colour, qreal ratio) const {
    for (const auto& [rgb, dpr, image] : dots_) {
        if (rgb == colour.rgb() && dpr == ratio) return image;
    }
    // The side is in device pixels: at a ratio of 1.5 the 8 logical pixels become 12.
    const int side = static_cast<int>(std::ceil(2 * kDot * ratio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A single point drawn with a round pen 6 wide comes out as a disc 6 pixels across.
    p.setPen(QPen(colour, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawPoint(QPointF(kDot, kDot));
    // The painter must let go of the image before it is moved into the store.
    p.end();
    dots_.emplace_back(colour.rgb(), ratio, std::move(image));
    return std::get<2>(dots_.back());
}

void ChartView::paintEvent(QPaintEvent* event) {
    ++paints_;
    QPainter p(this);
    const QRect area = event->rect().intersected(plot());
    if (!area.isEmpty()) {
        p.setClipRect(area);
        paintInto(p, area, layout(), cursor_);
        // The header and the key lie outside the plot and would be cut away by its clip.
        p.setClipping(false);
    }
    if (event->rect().bottom() >= height() - kFooter) paintKey(p);
    if (event->rect().top() < kHeader) {
        const QRect header(0, 0, width(), kHeader);
        p.fillRect(header, kBack.darker(120));
        p.setPen(kNames);
        const chart::Layout l = layout();
        for (int c = 0; c < chart::kColumns; ++c) {
            std::string name;
            chart::appendPanel(name, chart::columnPanel(c));
            const QRectF cell(l.x(c) - 20, 0, 40, kHeader);
            p.drawText(cell, Qt::AlignCenter, QString::fromStdString(name));
        }
    }
}

std::pair<chart::Tick, chart::Tick> ChartView::wholeSpan() const {
    // Time goes on when nothing happens, so the live network's tick count can be past the last
    // event.
    return {chart_.firstTick(), std::max(chart_.lastTick(), history_.live().net.tickCount())};
}

std::pair<chart::Tick, chart::Tick> ChartView::spanInView() const {
    const auto [first, last] = wholeSpan();
    const chart::Tick from = std::clamp(tickAt(plot().top()), first, last);
    // The lower bound is the start just found, so the span cannot come out reversed. The extra
    // tick takes in the one that the bottom edge cuts through.
    return {from, std::clamp(tickAt(plot().bottom()) + 1, from, last)};
}

std::string ChartView::svg(chart::Tick from, chart::Tick to) const { return chart::svgOf(chart_, from, to); }

void ChartView::paintKey(QPainter& p) const {
    const QRect footer(0, height() - kFooter, width(), kFooter);
    p.fillRect(footer, kBack.darker(120));
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont small = font();
    // Qt fonts are sized in points or in pixels, and the measure not in use reads as -1, so the
    // one that is set gets scaled.
    if (small.pointSizeF() > 0) {
        small.setPointSizeF(small.pointSizeF() * 0.85);
    } else if (small.pixelSize() > 0) {
        small.setPixelSize(std::max(1, small.pixelSize() * 85 / 100));
    }
    p.setFont(small);
    // The kinds' colours, in the Legend's words; the marks are told by the tooltip.
    int x = 6;
    // The key ends before the zoom buttons, whose place resizeEvent() sets.
    const int right = out_->x() - 6;
    for (const chart::KeyEntry& k : key_) {
        if (k.colour == 0) continue;
        // Keeps what follows the colon and its space: "a: b" gives "b".
        const QString words = QString::fromStdString(k.words.substr(k.words.find(':') + 2));
        const int w = p.fontMetrics().horizontalAdvance(words);
        // An entry that does not fit whole ends the key, so no words are cut off.
        if (x + 14 + w > right) break;
        p.fillRect(QRect(x, footer.top() + 8, 10, 10), toQColor(k.colour));
        p.setPen(kNames);
        p.drawText(QRect(x + 13, footer.top(), w + 2, kFooter), Qt::AlignVCenter, words);
        x += 13 + w + 8;
    }
    // The header's names are drawn after the key with the same painter, and would come out small
    // without this.
    p.setFont(font());
}

QImage ChartView::picture(chart::Tick from, chart::Tick to, int maxHeight) const {
    const int w = plot().width();
    chart::Layout l = layout();
    const auto span = static_cast<double>(std::max<chart::Tick>(to - from, 1));
    // Uses the scale on screen unless the span would then be too tall. For 2000 ticks and a limit
    // of 1040 pixels, (1040 - 24 - 16) / 2000 gives at most 0.5 pixels a tick, and the image is
    // then 24 + 16 + 1000 = 1040 high.
    l.perTick = std::min(perTick_, (maxHeight - kHeader - 16) / span);
    l.top = kHeader + 8;
    l.from = from;
    const int h = kHeader + 16 + static_cast<int>(std::ceil(span * l.perTick));
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setFont(font());
    // The cursor only where the past is shown: live, the moment shown is the end.
    paintInto(p, QRect(0, kHeader, w, h - kHeader), l, history_.inPast() ? cursor_ : from - 1000000);
    p.fillRect(QRect(0, 0, w, kHeader), kBack.darker(120));
    p.setPen(kNames);
    for (int c = 0; c < chart::kColumns; ++c) {
        std::string name;
        chart::appendPanel(name, chart::columnPanel(c));
        p.drawText(QRectF(l.x(c) - 20, 0, 40, kHeader), Qt::AlignCenter, QString::fromStdString(name));
    }
    return image;
}

// --- the pointer ---------------------------------------------------------------------------------

int ChartView::hopAt(const QPoint& at) const {
    // Gives an index into the chart's hops, or a negative number when none is within reach.
    return chart::hopNear(chart_.hops(), layout(), at.x(), at.y(), kReach, chart_.longestHop());
}

// A hop near the pointer wins and is selected; elsewhere the height alone decides which event is
// gone to.
void ChartView::seekAt(const QPoint& at) {
    const int hop = hopAt(at);
    if (hop >= 0) {
        const chart::Hop& h = chart_.hops()[static_cast<std::size_t>(hop)];
        selectEvent(h.event);
        seek_(h.event);
        return;
    }
    const chart::Tick t = tickAt(std::clamp(at.y(), plot().top(), plot().bottom()));
    // With no events there is nothing to go to, and seek_ is not called.
    if (history_.events().size() > 0) seek_(chart::eventAt(history_.events(), t));
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !plot().contains(event->position().toPoint())) return;
    // Set before seeking, so that a render() during the drag does not scroll the chart to the
    // cursor.
    dragging_ = true;
    moving_ = false;
    pressedAt_ = event->position().toPoint();
    seekAt(pressedAt_);
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragging_ && event->buttons().testFlag(Qt::LeftButton)) {
        // A click that shakes a little is no drag: a hop picked stays picked.
        if (!moving_ && std::abs(at.y() - pressedAt_.y()) < QApplication::startDragDistance()) return;
        moving_ = true;
        // A drag goes by time alone and picks no hops. Beyond the plot's edges it stays at the
        // first or last tick in view.
        const chart::Tick t = tickAt(std::clamp(at.y(), plot().top(), plot().bottom()));
        if (history_.events().size() > 0) seek_(chart::eventAt(history_.events(), t));
    }
}

// From here on render() may scroll again to keep a past moment in view.
void ChartView::mouseReleaseEvent(QMouseEvent* /*event*/) { dragging_ = false; }

void ChartView::leaveEvent(QEvent* /*event*/) { QToolTip::hideText(); }

bool ChartView::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // The hop under the pointer, in the History's words.
        auto* help = static_cast<QHelpEvent*>(e);
        const int hop = hopAt(help->pos());
        const EventStore& ev = history_.events();
        if (hop >= 0) {
            const std::uint64_t n = chart_.hops()[static_cast<std::size_t>(hop)].event;
            // Event numbers count from the start of the run, while the store has let go of its
            // oldest. With 100 dropped and 50 kept, event 120 is at index 20, and 99 or 150 gets
            // the general tooltip. The first test also keeps the unsigned subtraction from
            // wrapping round.
            if (n >= ev.dropped() && n - ev.dropped() < ev.size()) {
                const RunEvent& r = ev[static_cast<std::size_t>(n - ev.dropped())];
                QToolTip::showText(help->globalPos(), QString::fromStdString(words::line(r, r.time)), this);
                return true;
            }
        }
        // Elsewhere: what the chart's lines and marks mean.
        QToolTip::showText(help->globalPos(), keyText_, this);
        return true;
    }
    return QWidget::event(e);
}

void ChartView::wheelEvent(QWheelEvent* event) {
    // One notch of a common wheel is 120. Smaller movements divide to zero, so they do not zoom.
    const int steps = event->angleDelta().y() / 120;
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        if (steps != 0) zoom(steps, event->position().y());
    } else {
        // A notch upwards moves the view 60 pixels towards the start of the run.
        scrollTo(top_ - event->angleDelta().y() / 2.0);
        // Read after scrollTo() has updated the bar. The bar's own handler ignores that update, so
        // following has to be settled here.
        follow_ = bar_->value() >= bar_->maximum();
    }
    event->accept();
}

}  // namespace kelvara::ui
