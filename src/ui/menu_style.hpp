#pragma once
// How the window's menus draw a check mark (a classic menu shows a tick beside a checked entry and
// nothing beside an unchecked one, where the toolkit's style draws a check box for both), and how
// the menu bar and its menus keep in step with the window when it is scaled.

#include <QProxyStyle>

namespace kelvara::ui {

// The application's style, but with a bare check mark in the menus' check column, and the menu
// bar's and the menus' margins and spacing scaled by scale() (their text scales with their font).
class MenuStyle : public QProxyStyle {
public:
    MenuStyle();
    [[nodiscard]] double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    // A lone Alt press takes the keyboard to the menu bar's first title, as on other desktops.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override;

private:
    double scale_ = 1.0;
};

}  // namespace kelvara::ui
