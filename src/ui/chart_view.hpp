#pragma once
// The History's sequence chart: the chart model of the run kept (view/chart.hpp) drawn in the
// tokens' colours, newest at the bottom and followed while the run is live, with a cursor at the
// moment shown. A click or drag goes to that moment as choosing an event in the list does; the
// wheel scrolls, Ctrl+wheel and the two zoom buttons zoom in time from the whole run to a second
// filling the pane. It repaints only what changed, and follows nothing while it is hidden.

#include "history/history.hpp"
#include "view/chart.hpp"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class QScrollBar;
class QToolButton;

namespace kelvara::ui {

class ChartView final : public QWidget {
public:
    // Goes to the moment of event number n (the History's command).
    using Seek = std::function<void(std::uint64_t n)>;
    static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

    ChartView(const History& history, Seek seek, QWidget* parent);

    // Takes in what the run added and moves the cursor; nothing while hidden.
    void render();
    // Takes in what the run added, shown or not (before an export).
    void catchUp() { chart_.follow(history_.events()); }
    // Highlights the hop of event number n (chosen in the list), or none, and scrolls it into view.
    void selectEvent(std::uint64_t n);
    [[nodiscard]] std::uint64_t selectedEvent() const { return selected_; }
    [[nodiscard]] const chart::Chart& chart() const { return chart_; }

    // Pixels per tick now, and its bounds for the pane's height: the whole run, or a second.
    [[nodiscard]] double perTick() const { return perTick_; }
    [[nodiscard]] double fewestPerTick() const;
    [[nodiscard]] double mostPerTick() const;
    // Zooms by steps (in > 0), keeping the tick at height y (the cursor's when y < 0) in place.
    void zoom(int steps, double y = -1);
    // The ticks of the run kept (its first to the live run's last), and those in view now.
    [[nodiscard]] std::pair<chart::Tick, chart::Tick> wholeSpan() const;
    [[nodiscard]] std::pair<chart::Tick, chart::Tick> spanInView() const;
    // The chart of the ticks from..to as SVG (the trace tool's bytes for the same run), and as a
    // picture at the present zoom, squeezed to at most maxHeight pixels (Save Chart's PNG).
    [[nodiscard]] std::string svg(chart::Tick from, chart::Tick to) const;
    [[nodiscard]] QImage picture(chart::Tick from, chart::Tick to, int maxHeight = 16000) const;
    // The tick at a height in the pane, and the height of a tick.
    [[nodiscard]] chart::Tick tickAt(double y) const;
    [[nodiscard]] double yOf(chart::Tick t) const;
    [[nodiscard]] double xOf(int column) const { return layout().x(column); }
    // The number of paint passes so far (the benchmark's and the tests' count of repaints).
    [[nodiscard]] std::uint64_t paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    [[nodiscard]] chart::Layout layout() const;
    [[nodiscard]] double contentHeight() const;
    [[nodiscard]] QRect plot() const;  // where the hops are drawn (below the column names)
    void paintKey(QPainter& p) const;
    void paintInto(QPainter& p, const QRect& area, const chart::Layout& l, chart::Tick cursor) const;
    void updateBar();
    void scrollTo(double top);
    void seekAt(const QPoint& at);
    [[nodiscard]] int hopAt(const QPoint& at) const;
    [[nodiscard]] QRect cursorBand(chart::Tick t) const;
    [[nodiscard]] QRect hopBounds(const chart::Hop& h) const;
    // The dot where a copy was acted on, drawn once for each colour and copied to each place
    // (stroking each dot's round end cost more than its hop's line).
    [[nodiscard]] const QImage& dotOf(const QColor& colour, qreal ratio) const;

    const History& history_;
    Seek seek_;
    chart::Chart chart_;
    std::vector<chart::KeyEntry> key_;
    QString keyText_;
    QScrollBar* bar_ = nullptr;
    QToolButton* in_ = nullptr;
    QToolButton* out_ = nullptr;
    double perTick_ = 2.0;
    double top_ = 0;      // the content's height at the top of the plot
    bool follow_ = true;  // keeps the newest in view
    bool settingBar_ = false;
    bool dragging_ = false;
    bool moving_ = false;  // the press has become a drag
    QPoint pressedAt_;
    chart::Tick cursor_ = 0;
    chart::Tick drawnTo_ = 0;  // the last tick drawn
    std::uint64_t generation_ = 0;
    std::uint64_t selected_ = kNone;
    std::uint64_t paints_ = 0;
    mutable std::deque<std::tuple<QRgb, qreal, QImage>> dots_;  // a deque: what dotOf returned stays put
};

}  // namespace kelvara::ui
