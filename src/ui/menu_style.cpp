#include "ui/menu_style.hpp"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>

namespace kelvara::ui {

MenuStyle::MenuStyle() : QProxyStyle(nullptr) {}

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
    if (!option->state.testFlag(State_On)) return;
    const QPalette::ColorGroup group = option->state.testFlag(State_Enabled) ? QPalette::Active : QPalette::Disabled;
    const QPalette::ColorRole role =
        option->state.testFlag(State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    // A tick in the middle of the check column: short stroke down, long stroke up.
    const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal side = std::min(r.width(), r.height()) * 0.7;
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    QPainterPath tick;
    tick.moveTo(box.left(), box.top() + side * 0.55);
    tick.lineTo(box.left() + side * 0.35, box.top() + side * 0.88);
    tick.lineTo(box.right(), box.top() + side * 0.12);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option->palette.color(group, role), std::max<qreal>(1.5, side / 6), Qt::SolidLine,
                         Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tick);
    painter->restore();
}

}  // namespace kelvara::ui
