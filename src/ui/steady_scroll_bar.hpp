#pragma once
// A scroll bar that repaints only when what it shows moves. The History's list and chart grow at
// every take, twice a second while the run is live, and a grown range repainted Qt's scroll bar
// each time although its handle, already as short as the style makes it, stood where it was.

#include <QMetaObject>
#include <QPaintEvent>
#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace kelvara::ui {

class SteadyScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

    // The number of paint passes so far (the tests' count of repaints).
    [[nodiscard]] int paints() const { return paints_; }

protected:
    void sliderChange(SliderChange change) override {
        if (change == SliderOrientationChange) {
            QScrollBar::sliderChange(change);
            return;
        }
        // A range and a value are set one after the other, the handle moving in between: what is
        // shown is compared once both are.
        if (checking_) return;
        checking_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                checking_ = false;
                if (look() != shown_) update();
            },
            Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent* event) override {
        ++paints_;
        shown_ = look();
        QScrollBar::paintEvent(event);
    }

private:
    // What the picture depends on besides the widget's own state: the handle's place and whether
    // the value stands at either end (where a style may grey an arrow).
    struct Look {
        QRect handle;
        bool atStart = false;
        bool atEnd = false;
        bool operator==(const Look&) const = default;
    };
    [[nodiscard]] Look look() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }

    Look shown_{QRect(-1, -1, 0, 0), false, false};
    int paints_ = 0;
    bool checking_ = false;
};

}  // namespace kelvara::ui
