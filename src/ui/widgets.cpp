#include "ui/widgets.hpp"

#include <QPainter>
#include <QPalette>

#include <utility>

namespace kelvara::ui {

namespace {
// The two-pixel sunken edge of a classic text box.
void drawSunken(QPainter& p, const QRect& r) {
    const int x0 = r.left();
    const int y0 = r.top();
    const int x1 = r.right();
    const int y1 = r.bottom();
    p.setPen(QColor(128, 128, 128));
    p.drawLine(x0, y0, x1 - 1, y0);
    p.drawLine(x0, y0, x0, y1 - 1);
    p.setPen(QColor(255, 255, 255));
    p.drawLine(x0, y1, x1, y1);
    p.drawLine(x1, y0, x1, y1);
    p.setPen(QColor(64, 64, 64));
    p.drawLine(x0 + 1, y0 + 1, x1 - 2, y0 + 1);
    p.drawLine(x0 + 1, y0 + 1, x0 + 1, y1 - 2);
    p.setPen(QColor(212, 208, 200));
    p.drawLine(x0 + 1, y1 - 1, x1 - 1, y1 - 1);
    p.drawLine(x1 - 1, y0 + 1, x1 - 1, y1 - 1);
}
}  // namespace

TextBox::TextBox(QWidget* parent, Border border, QColor background, QColor text)
    : QWidget(parent), border_(border), background_(background), textColour_(text) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void TextBox::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    update();
}

void TextBox::setBackground(QColor c) {
    if (c == background_) return;
    background_ = c;
    update();
}

void TextBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    QRect inner = rect();
    if (border_ == Border::Sunken) {
        drawSunken(p, rect());
        inner.adjust(2, 2, -2, -2);
    }
    if (text_.isEmpty()) return;
    p.setFont(font());
    p.setPen(dimmed_ ? palette().color(QPalette::Disabled, QPalette::WindowText) : textColour_);
    if (wrap_) {
        p.drawText(inner.adjusted(2, 1, -2, -1), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text_);
    } else {
        p.drawText(inner, Qt::AlignCenter, text_);
    }
}

Indicator::Indicator(QWidget* parent, QColor fill, QColor frameBackground)
    : QWidget(parent), fill_(fill), background_(frameBackground) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Indicator::setLit(bool on) {
    if (on == lit_) return;
    lit_ = on;
    update();
}

void Indicator::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(192, 192, 192), 1.0));
    p.setBrush(lit_ ? QBrush(fill_) : Qt::NoBrush);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

Outline::Outline(QWidget* parent, QColor line) : QWidget(parent), line_(line) {}

void Outline::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.setPen(line_);
    p.setBrush(Qt::NoBrush);
    if (height() <= 1) {
        p.drawLine(0, 0, width() - 1, 0);
    } else {
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

Frame::Frame(QWidget* parent, QColor background, QColor caption, const QFont& font, bool border)
    : QWidget(parent), background_(background), captionColour_(caption), border_(border) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(font);
}

void Frame::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    update();
}

void Frame::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    if (!border_) {
        p.setPen(QColor(128, 128, 128));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    const QFontMetrics fm(font());
    const int top = caption_.isEmpty() ? 0 : fm.height() / 2;
    const QRect edge = rect().adjusted(0, top, -1, -1);
    // Etched: a shadow line with a highlight one pixel down and right.
    p.setPen(QColor(128, 128, 128));
    p.drawRect(edge.adjusted(0, 0, -1, -1));
    p.setPen(QColor(255, 255, 255));
    p.drawRect(edge.adjusted(1, 1, 0, 0));
    if (caption_.isEmpty()) return;
    const int textWidth = fm.horizontalAdvance(caption_);
    const QRect captionRect(6, 0, textWidth + 4, fm.height());
    p.fillRect(captionRect, background_);
    p.setFont(font());
    p.setPen(captionColour_);
    p.drawText(captionRect, Qt::AlignCenter, caption_);
}

Picture::Picture(QWidget* parent, QColor background, QPixmap picture)
    : QWidget(parent), background_(background), picture_(std::move(picture)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Picture::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    if (picture_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), picture_);
}

}  // namespace kelvara::ui
