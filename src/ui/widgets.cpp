#include "ui/widgets.hpp"

#include <QCache>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QStringBuilder>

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

// A pixmap of a widget's size at the screen's pixel ratio, filled with its background.
QPixmap canvas(QSize size, qreal dpr, QColor background) {
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(background);
    return pm;
}

bool fits(const QPixmap& pm, const QWidget* w, qreal dpr) {
    return !pm.isNull() && pm.devicePixelRatio() == dpr && pm.size() == w->size() * dpr;
}

// Pictures of the boxes and lamps by their look, so widgets that look alike share one and a look
// that comes back is not drawn again. Bounded, because the counters keep showing new numbers:
// the looks used longest ago make room. Emptied before the application's pixmaps go.
QCache<QString, QPixmap>& looks() {
    constexpr qsizetype kBytes = 1024 * 1024;
    static auto* cache = [] {
        auto* c = new QCache<QString, QPixmap>(kBytes);
        qAddPostRoutine([] { looks().clear(); });
        return c;
    }();
    return *cache;
}

bool findLook(const QString& key, QPixmap* pm) {
    const QPixmap* found = looks().object(key);
    if (found == nullptr) return false;
    *pm = *found;
    return true;
}

void keepLook(const QString& key, const QPixmap& pm) {
    looks().insert(key, new QPixmap(pm), static_cast<qsizetype>(pm.width()) * pm.height() * 4);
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
    picture_ = {};
    update();
}

void TextBox::setBackground(QColor c) {
    if (c == background_) return;
    background_ = c;
    picture_ = {};
    update();
}

void TextBox::moveTo(const QRect& geometry) {
    if (geometry == this->geometry()) return;
    // Only an opaque widget is scrolled; between the two calls Qt takes it for a transparent
    // one, which it moves by repainting the two places, and it is painted opaque again after.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setGeometry(geometry);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TextBox::setWordWrap(bool on) {
    wrap_ = on;
    restyle();
}

void TextBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) restyle();
    QWidget::changeEvent(event);
}

void TextBox::resizeEvent(QResizeEvent* event) {
    restyle();
    QWidget::resizeEvent(event);
}

void TextBox::restyle() {
    style_ = QStringLiteral("kelvara-text|%1|%2|%3|%4x%5|")
                 .arg(font().key())
                 .arg(int(border_) * 2 + int(wrap_))
                 .arg(textColour_.rgba(), 0, 16)
                 .arg(width())
                 .arg(height());
    picture_ = {};
    update();
}

QPixmap TextBox::draw(qreal dpr) const {
    QPixmap pm = canvas(size(), dpr, background_);
    QPainter p(&pm);
    QRect inner = rect();
    if (border_ == Border::Sunken) {
        drawSunken(p, rect());
        inner.adjust(2, 2, -2, -2);
    }
    if (!text_.isEmpty()) {
        p.setFont(font());
        p.setPen(textColour_);
        if (wrap_) {
            p.drawText(inner.adjusted(2, 1, -2, -1), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text_);
        } else {
            p.drawText(inner, Qt::AlignCenter, text_);
        }
    }
    return pm;
}

void TextBox::paintEvent(QPaintEvent* /*event*/) {
    const qreal dpr = devicePixelRatioF();
    if (!fits(picture_, this, dpr)) {
        // The colour goes into the key as two raw UTF-16 units: nothing to format per look.
        const QRgb back = background_.rgba();
        const QString key = style_ % QString::number(dpr) % QChar(char16_t(back >> 16)) %
                            QChar(char16_t(back & 0xFFFF)) % text_;
        if (!findLook(key, &picture_) || !fits(picture_, this, dpr)) {
            picture_ = draw(dpr);
            keepLook(key, picture_);
        }
    }
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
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

QPixmap Indicator::draw(qreal dpr) const {
    QPixmap pm = canvas(size(), dpr, background_);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(192, 192, 192), 1.0));
    p.setBrush(lit_ ? QBrush(fill_) : Qt::NoBrush);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    return pm;
}

void Indicator::paintEvent(QPaintEvent* /*event*/) {
    // 72 lamps in a few looks: each look is drawn once.
    const qreal dpr = devicePixelRatioF();
    const QString key = QStringLiteral("kelvara-lamp|%1x%2|%3|%4|%5|%6")
                            .arg(width())
                            .arg(height())
                            .arg(dpr)
                            .arg(fill_.rgba(), 0, 16)
                            .arg(background_.rgba(), 0, 16)
                            .arg(int(lit_));
    QPixmap pm;
    if (!findLook(key, &pm)) {
        pm = draw(dpr);
        keepLook(key, pm);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, pm);
}

Outline::Outline(QWidget* parent, QColor line) : QWidget(parent), line_(line) {}

void Outline::paintOutline(QPainter& p, QPoint at) const {
    p.setPen(line_);
    p.setBrush(Qt::NoBrush);
    if (height() <= 1) {
        p.drawLine(at.x(), at.y(), at.x() + width() - 1, at.y());
    } else {
        p.drawRect(QRect(at, size()).adjusted(0, 0, -1, -1));
    }
}

void Outline::paintEvent(QPaintEvent* /*event*/) {
    if (drawnByParent_) return;
    QPainter p(this);
    paintOutline(p, {0, 0});
}

Surface::Surface(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void Surface::drawOutline(Outline* o) {
    o->drawnByParent_ = true;
    outlines_.push_back(o);
    update(o->geometry());
}

void Surface::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    for (const Outline* o : outlines_) {
        if (o->isVisibleTo(this) && o->geometry().intersects(event->rect())) o->paintOutline(p, o->pos());
    }
}

Frame::Frame(QWidget* parent, QColor background, QColor caption, const QFont& font, bool border)
    : QWidget(parent), background_(background), captionColour_(caption), border_(border) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    captionText_.setTextFormat(Qt::PlainText);
    setFont(font);
    layOut();
}

void Frame::setCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    layOut();
    update();
}

void Frame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) layOut();
    QWidget::changeEvent(event);
}

void Frame::layOut() {
    const QFontMetrics fm(font());
    captionHeight_ = fm.height();
    captionWidth_ = fm.horizontalAdvance(caption_);
    captionText_.setText(caption_);
    captionText_.prepare(QTransform(), font());
}

void Frame::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    if (!border_) {
        p.setPen(QColor(128, 128, 128));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    const int top = caption_.isEmpty() ? 0 : captionHeight_ / 2;
    const QRect edge = rect().adjusted(0, top, -1, -1);
    // Etched: a shadow line with a highlight one pixel down and right.
    p.setPen(QColor(128, 128, 128));
    p.drawRect(edge.adjusted(0, 0, -1, -1));
    p.setPen(QColor(255, 255, 255));
    p.drawRect(edge.adjusted(1, 1, 0, 0));
    if (caption_.isEmpty()) return;
    const QRect captionRect(6, 0, captionWidth_ + 4, captionHeight_);
    // Most repaints are a token's strip along the lower edge, far from the caption.
    if (!event->rect().intersects(captionRect)) return;
    p.fillRect(captionRect, background_);
    p.setFont(font());
    p.setPen(captionColour_);
    // Centred in its box as the box is sized to it: two pixels in from the left, at the top.
    p.drawStaticText(captionRect.left() + 2, captionRect.top(), captionText_);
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
