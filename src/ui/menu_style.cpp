/*
 * Adapts the application's style so that menus show a plain tick and the room around their text
 * follows one scale factor. The size overrides take the base style's answer and scale only
 * menu-related values; whatever else is asked passes through unchanged. The factor is read at each
 * query and setting it triggers no layout, so a new scale shows only once the menus are measured
 * again.
 */
#include "ui/menu_style.hpp"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace kelvara::ui {

MenuStyle::MenuStyle() : QProxyStyle(nullptr) {}

int MenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
        case PM_MenuBarPanelWidth:
        case PM_MenuBarItemSpacing:
        case PM_MenuBarVMargin:
        case PM_MenuBarHMargin:
        case PM_MenuPanelWidth:
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuDesktopFrameWidth:
        // Rounded to whole pixels, halves away from zero: a base of 3 at scale 1.5 gives 4.5, so
        // 5.
        case PM_MenuScrollerHeight: return static_cast<int>(std::lround(base * scale_));
        default: return base;
    }
}

int MenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const {
    if (hint == SH_MenuBar_AltKeyNavigation) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QSize MenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                  const QWidget* widget) const {
    const QSize base = QProxyStyle::sizeFromContents(type, option, contents, widget);
    if (type != CT_MenuBarItem && type != CT_MenuItem) return base;
    // The text is already at the scaled font's size; what the style puts round it scales too.
    const QSize room = base - contents;
    // With contents 40x16, a base of 60x24 and scale 1.5, the room of 20x8 becomes 30x12 and the
    // result is 70x28. Scaling the whole base would enlarge the text's share twice.
    return contents + QSize(static_cast<int>(std::lround(room.width() * scale_)),
                            static_cast<int>(std::lround(room.height() * scale_)));
}

void MenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    // A menu draws its check column with the check-box primitive; every other check box keeps
    // the base style's look.
    const bool menuCheck = (element == PE_IndicatorCheckBox || element == PE_IndicatorMenuCheckMark) &&
                           qobject_cast<const QMenu*>(widget) != nullptr;
    if (!menuCheck) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // An unchecked entry leaves the column blank, without an empty box.
    if (!option->state.testFlag(State_On)) return;
    const QPalette::ColorGroup group = option->state.testFlag(State_Enabled) ? QPalette::Active : QPalette::Disabled;
    const QPalette::ColorRole role =
        option->state.testFlag(State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    // A tick in the middle of the check column: short stroke down, long stroke up.
    const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // The shorter side sets the size, so the tick stays square: a 21x17 rect shrinks to 20x16 and
    // gives 11.2.
    const qreal side = std::min(r.width(), r.height()) * 0.7;
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    QPainterPath tick;
    // y grows downwards, so 0.88 is the tick's lowest point.
    tick.moveTo(box.left(), box.top() + side * 0.55);
    tick.lineTo(box.left() + side * 0.35, box.top() + side * 0.88);
    tick.lineTo(box.right(), box.top() + side * 0.12);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The pen grows with the tick but never gets thinner than 1.5, which holds for sides up to 9.
    painter->setPen(QPen(option->palette.color(group, role), std::max<qreal>(1.5, side / 6), Qt::SolidLine,
                         Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tick);
    painter->restore();
}

}  // namespace kelvara::ui
