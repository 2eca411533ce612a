#pragma once
// How the window's menus draw a check mark: a classic menu shows a tick beside a checked entry
// and nothing beside an unchecked one, where the toolkit's style draws a check box for both.

#include <QProxyStyle>

namespace kelvara::ui {

// The application's style, but with a bare check mark in the menus' check column.
class MenuStyle : public QProxyStyle {
public:
    MenuStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

}  // namespace kelvara::ui
