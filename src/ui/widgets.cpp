#include "ui/widgets.hpp"

#include "view/caption.hpp"
#include "view/description.hpp"

#include <QCache>
#include <QCoreApplication>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QStringBuilder>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <utility>

namespace kelvara::ui {

namespace {
// The two-pixel sunken edge of a classic text box. At one device pixel a pixel each line is the
// row or column of pixels a one-pixel pen draws, filled: a quarter of the cost of drawing it.
void drawSunken(QPainter& p, const QRect& r, qreal dpr) {
    const int x0 = r.left();
    const int y0 = r.top();
    const int x1 = r.right();
    const int y1 = r.bottom();
    struct Line {
        QPoint from, to;
        QColor colour;
    };
    const std::array<Line, 8> lines{Line{{x0, y0}, {x1 - 1, y0}, QColor(128, 128, 128)},
                                    Line{{x0, y0}, {x0, y1 - 1}, QColor(128, 128, 128)},
                                    Line{{x0, y1}, {x1, y1}, QColor(255, 255, 255)},
                                    Line{{x1, y0}, {x1, y1}, QColor(255, 255, 255)},
                                    Line{{x0 + 1, y0 + 1}, {x1 - 2, y0 + 1}, QColor(64, 64, 64)},
                                    Line{{x0 + 1, y0 + 1}, {x0 + 1, y1 - 2}, QColor(64, 64, 64)},
                                    Line{{x0 + 1, y1 - 1}, {x1 - 1, y1 - 1}, QColor(212, 208, 200)},
                                    Line{{x1 - 1, y0 + 1}, {x1 - 1, y1 - 1}, QColor(212, 208, 200)}};
    for (const Line& l : lines) {
        if (dpr == 1.0) {
            p.fillRect(QRect(l.from, l.to), l.colour);
        } else {
            p.setPen(l.colour);
            p.drawLine(l.from, l.to);
        }
    }
}

// A pixmap of a widget's size at the screen's pixel ratio, filled with its background.
QPixmap canvas(QSize size, qreal dpr, QColor background) {
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(background);
    return pm;
}

// A picture once drawn, to be kept: a copy of its pixels alone. Drawing on a pixmap leaves the
// toolkit's paint engine attached to it for as long as the pixmap lives, about 1.7 kB for each of
// the hundreds of looks kept, more than many of the pictures themselves.
QPixmap finished(QPainter& p, const QPixmap& pm) {
    p.end();
    return pm.copy();
}

bool fits(const QPixmap& pm, QSize size, qreal dpr) {
    return !pm.isNull() && pm.devicePixelRatio() == dpr && pm.size() == size * dpr;
}

bool fits(const QPixmap& pm, const QWidget* w, qreal dpr) { return fits(pm, w->size(), dpr); }

// Pictures of the boxes and lamps by their look, so widgets that look alike share one and a look
// that comes back is not drawn again. Bounded, because the counters keep showing new numbers:
// the looks used longest ago make room. 256 kB holds the queue boxes' and lamps' looks that keep
// coming back; under load, twice that drew 189 looks in 10 s instead of 213 and held 170 kB
// more. Emptied before the application's pixmaps go.
QCache<QString, QPixmap>& looks() {
    constexpr qsizetype kBytes = qsizetype{256} * 1024;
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

Digits::Digits(const QFont& font) : raw_(QRawFont::fromFont(font)) {
    if (!raw_.isValid()) return;
    const QList<quint32> glyphs = raw_.glyphIndexesForString(QStringLiteral("0123456789"));
    if (glyphs.size() != 10 || glyphs.contains(0)) return;
    const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs);
    for (int d = 0; d < 10; ++d) {
        glyph_[static_cast<std::size_t>(d)] = glyphs[d];
        advance_[static_cast<std::size_t>(d)] = advances[d];
    }
    valid_ = true;
}

bool Digits::canDraw(const QString& text) const {
    if (!valid_ || text.isEmpty() || text.size() > 16) return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

void Digits::draw(QPainter& p, const QRectF& r, const QString& text) const {
    std::array<quint32, 16> glyphs{};
    std::array<QPointF, 16> positions{};
    qreal x = 0;
    const auto n = static_cast<std::size_t>(text.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto d = static_cast<std::size_t>(text[static_cast<qsizetype>(i)].unicode() - u'0');
        glyphs[i] = glyph_[d];
        positions[i] = QPointF(x, 0);
        x += advance_[d].x();
    }
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setRawData(glyphs.data(), positions.data(), static_cast<int>(n));
    // As the centred layout: the line's width and height halved off the rectangle's.
    const qreal height = raw_.ascent() + raw_.descent();
    const QRectF bounds(r.left() + (r.width() - x) / 2, r.top() + (r.height() - height) / 2, x, height);
    // A number wider than the box is cut at its edges, as the toolkit's text is.
    const bool clip = !r.contains(bounds);
    if (clip) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
    }
    p.drawGlyphRun(QPointF(bounds.left(), bounds.top() + raw_.ascent()), run);
    if (clip) p.restore();
}

TextBox::TextBox(QWidget* parent, Border border, QColor background, QColor text)
    : QWidget(parent), border_(border), background_(background), textColour_(text) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void TextBox::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    scroll_ = 0;
    picture_ = {};
    changed();
}

void TextBox::setBackground(QColor c) {
    if (c == background_) return;
    background_ = c;
    picture_ = {};
    changed();
}

void TextBox::setTextColour(QColor c) {
    if (c == textColour_) return;
    textColour_ = c;
    restyle();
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

void TextBox::wheelEvent(QWheelEvent* event) {
    if (!wrap_ || overflow_ == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    const int line = QFontMetrics(font()).lineSpacing();
    const int to = std::clamp(scroll_ - event->angleDelta().y() * line / 120, 0, overflow_);
    event->accept();
    if (to == scroll_) return;
    scroll_ = to;
    picture_ = {};
    update();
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
    // Worked out when next painted: a box is restyled several times as it is built (its font,
    // wrapping, size), and looking up its font's digits would load the font before the window is
    // even shown.
    styled_ = false;
    picture_ = {};
    changed();
}

void TextBox::refreshStyle() {
    styled_ = true;
    const QFont f = font();
    if (!digitsReady_ || f != digitsFont_) {
        digits_ = Digits(f);
        digitsFont_ = f;
        digitsReady_ = true;
    }
    style_ = QStringLiteral("kelvara-text|%1|%2|%3|%4x%5|")
                 .arg(f.key())
                 .arg(int(border_) * 2 + int(wrap_))
                 .arg(textColour_.rgba(), 0, 16)
                 .arg(width())
                 .arg(height());
}

QPixmap TextBox::draw(qreal dpr) const {
    QPixmap pm = canvas(size(), dpr, background_);
    QPainter p(&pm);
    QRect inner = rect();
    if (border_ == Border::Sunken) {
        drawSunken(p, rect(), dpr);
        inner.adjust(2, 2, -2, -2);
    }
    if (!text_.isEmpty()) {
        p.setFont(font());
        p.setPen(textColour_);
        if (wrap_) {
            // A caption too long for the box is drawn smaller, down to a floor, and then scrolls
            // (the wheel moves it; overflow_ is how far).
            const QRect box = inner.adjusted(2, 1, -2, -1);
            constexpr int kFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
            QFont f = font();
            const auto tall = [&](const QFont& at) {
                return QFontMetrics(at).boundingRect(box.left(), 0, box.width(), 1 << 20, kFlags, text_).height();
            };
            const bool pixels = f.pixelSize() > 0;
            const double full = pixels ? f.pixelSize() : f.pointSizeF();
            const double floor = full * view::kCaptionFloor;
            for (double size = full; tall(f) > box.height() && size > floor;) {
                size = std::max(floor, size - (pixels ? 1.0 : 0.5));
                if (pixels) {
                    f.setPixelSize(std::max(1, int(size)));
                } else {
                    f.setPointSizeF(size);
                }
            }
            overflow_ = std::max(0, tall(f) - box.height());
            p.setFont(f);
            p.setClipRect(box);
            p.drawText(box.translated(0, -std::min(scroll_, overflow_)).adjusted(0, 0, 0, overflow_), kFlags, text_);
        } else if (digits_.canDraw(text_)) {
            digits_.draw(p, inner, text_);
        } else {
            p.drawText(inner, Qt::AlignCenter, text_);
        }
    }
    return finished(p, pm);
}

void TextBox::changed() {
    if (!drawnByParent_) {
        update();
    } else if (QWidget* frame = parentWidget(); frame != nullptr && !isHidden()) {
        frame->update(geometry());
    }
}

void TextBox::setVisible(bool visible) {
    const bool was = !isHidden();
    QWidget::setVisible(visible);
    if (drawnByParent_ && was != visible && parentWidget() != nullptr) parentWidget()->update(geometry());
}

void TextBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.drawPixmap(0, 0, look(devicePixelRatioF()));
}

const QPixmap& TextBox::look(qreal dpr) {
    if (!styled_) refreshStyle();
    if (!fits(picture_, this, dpr)) {
        // The colour goes into the key as two raw UTF-16 units: nothing to format per look.
        const QRgb back = background_.rgba();
        if (dpr != keyDpr_) {
            keyDpr_ = dpr;
            dprText_ = QString::number(dpr);
        }
        const QString key = style_ % dprText_ % QChar(char16_t(back >> 16)) % QChar(char16_t(back & 0xFFFF)) %
                            QChar(char16_t(scroll_)) % text_;
        if (!findLook(key, &picture_) || !fits(picture_, this, dpr)) {
            picture_ = draw(dpr);
            keepLook(key, picture_);
        }
    }
    return picture_;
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
    p.setPen(QPen(toQColor(view::kLampRim), 1.0));
    p.setBrush(lit_ ? QBrush(fill_) : Qt::NoBrush);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    return finished(p, pm);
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

void Outline::paintEvent(QPaintEvent* /*event*/) {
    if (drawnByParent_) return;
    QPainter p(this);
    p.setPen(line_);
    p.setBrush(Qt::NoBrush);
    if (height() <= 1) {
        p.drawLine(0, 0, width() - 1, 0);
    } else {
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

Surface::Surface(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void Outline::setVisible(bool visible) {
    const bool was = !isHidden();
    QWidget::setVisible(visible);
    if (drawnByParent_ && was != visible && parentWidget() != nullptr) parentWidget()->update(geometry());
}

void Surface::drawOutline(Outline* o) {
    // Not painted as a widget of its own: a token moving along a bar would give the bar a paint
    // event of its own at every move.
    o->drawnByParent_ = true;
    o->setUpdatesEnabled(false);
    outlines_.push_back(o);
    update(o->geometry());
}

void Surface::paintEvent(QPaintEvent* event) {
    // Piece by piece of what needs it, and each bar as its four one-pixel edges cut to the
    // piece: no clipping of lines, no painting of the bars elsewhere on the area.
    QPainter p(this);
    const QColor back = palette().color(QPalette::Window);
    for (const QRect& r : event->region()) {
        p.fillRect(r, back);
        for (const Outline* o : outlines_) {
            const QRect g = o->geometry();
            if (o->isHidden() || !g.intersects(r)) continue;
            const std::array<QRect, 4> edges{
                QRect(g.left(), g.top(), g.width(), 1), QRect(g.left(), g.bottom(), g.width(), 1),
                QRect(g.left(), g.top(), 1, g.height()), QRect(g.right(), g.top(), 1, g.height())};
            for (const QRect& e : edges) {
                const QRect piece = e & r;
                if (!piece.isEmpty()) p.fillRect(piece, o->line_);
            }
        }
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
    captionRect_ = {};
    top_ = {};
    update();
}

void Frame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        captionRect_ = {};
        top_ = {};
    }
    QWidget::changeEvent(event);
}

void Frame::resizeEvent(QResizeEvent* event) {
    captionRect_ = {};
    top_ = {};
    QWidget::resizeEvent(event);
}

QRect Frame::captionRect() {
    if (!border_ || caption_.isEmpty()) return {};
    if (captionRect_.isNull()) {
        const QFontMetrics fm(font());
        captionRect_ = QRect(6, 0, fm.horizontalAdvance(caption_) + 4, fm.height());
    }
    return captionRect_;
}

QRect Frame::edge(const QRect& caption) const {
    return rect().adjusted(0, caption.isNull() ? 0 : caption.height() / 2, -1, -1);
}

void Frame::drawLines(QPainter& p, const QRect& edge, const QRect& piece) const {
    // Etched: a shadow line with a highlight one pixel down and right; plain: a grey line.
    const std::array<std::pair<QRect, QColor>, 2> lines{
        std::pair{border_ ? edge.adjusted(0, 0, -1, -1) : edge, QColor(128, 128, 128)},
        std::pair{edge.adjusted(1, 1, 0, 0), QColor(255, 255, 255)}};
    const int count = border_ ? 2 : 1;
    if (piece.isNull()) {
        for (int k = 0; k < count; ++k) {
            p.setPen(lines[k].second);
            p.drawRect(lines[k].first);
        }
        return;
    }
    // What drawRect draws with a one-pixel pen at one device pixel a pixel, cut to the piece.
    for (int k = 0; k < count; ++k) {
        const QRect& r = lines[k].first;
        const std::array<QRect, 4> sides{
            QRect(r.left(), r.top(), r.width() + 1, 1), QRect(r.left(), r.bottom() + 1, r.width() + 1, 1),
            QRect(r.left(), r.top(), 1, r.height() + 1), QRect(r.right() + 1, r.top(), 1, r.height() + 1)};
        for (const QRect& side : sides) {
            const QRect cut = side & piece;
            if (!cut.isEmpty()) p.fillRect(cut, lines[k].second);
        }
    }
}

void Frame::paintEvent(QPaintEvent* event) {
    // Drawn where it is needed, with no picture of the whole frame kept (100 kB each): a piece
    // inside the border's lines is its background colour, a piece of the band along the top (the
    // caption, cut into the top line) is copied from that band's picture, drawn once, and the
    // other lines are drawn only into pieces they cross.
    const qreal dpr = devicePixelRatioF();
    const QRect caption = captionRect();
    const QRect edge = this->edge(caption);
    const QRect inside = edge.adjusted(2, 2, -2, -2);
    const QRect band = caption.isNull() ? QRect() : QRect(0, 0, width(), caption.bottom() + 1);
    if (!band.isNull() && !fits(top_, band.size(), dpr)) {
        top_ = canvas(band.size(), dpr, background_);
        QPainter pp(&top_);
        drawLines(pp, edge, {});
        pp.fillRect(caption, background_);
        pp.setFont(font());
        pp.setPen(captionColour_);
        pp.drawText(caption, Qt::AlignCenter, caption_);
        top_ = finished(pp, top_);
    }
    QPainter p(this);
    const QRegion& region = event->region();
    // A piece that lies within a box is covered by the box's picture (the box is opaque).
    const auto covered = [this](const QRect& r) {
        return std::any_of(boxes_.begin(), boxes_.end(),
                           [&](const TextBox* b) { return !b->isHidden() && b->geometry().contains(r); });
    };
    bool lines = false;
    for (const QRect& piece : region) {
        if (covered(piece)) continue;
        const QRect up = piece & band;
        if (!up.isEmpty()) p.drawPixmap(up, top_, QRectF(QPointF(up.topLeft()) * dpr, QSizeF(up.size()) * dpr));
        const QRect r = band.isNull() ? piece : piece.adjusted(0, std::max(0, band.bottom() + 1 - piece.top()), 0, 0);
        if (r.isEmpty()) continue;
        p.fillRect(r, background_);
        if (inside.contains(r)) continue;
        // At one device pixel a pixel the lines are cut to the piece; at another ratio they are
        // drawn whole, once, and the painter keeps them to the region below the band.
        if (dpr == 1.0) drawLines(p, edge, r);
        lines = true;
    }
    if (lines && dpr != 1.0) {
        p.save();
        p.setClipRect(rect().adjusted(0, band.height(), 0, 0), Qt::IntersectClip);
        drawLines(p, edge, {});
        p.restore();
    }
    for (TextBox* b : boxes_) {
        if (!b->isHidden() && region.intersects(b->geometry())) p.drawPixmap(b->pos(), b->look(dpr));
    }
}

void Frame::drawBox(TextBox* b) {
    // The box stays a widget (its name, tooltip and place are its own) but is not painted as one:
    // it is not opaque, so the frame paints beneath it, and it takes no paint events.
    b->drawnByParent_ = true;
    b->setAttribute(Qt::WA_OpaquePaintEvent, false);
    b->setUpdatesEnabled(false);
    boxes_.push_back(b);
    update(b->geometry());
}

Picture::Picture(QWidget* parent, QColor background, QString file)
    : QWidget(parent), background_(background), file_(std::move(file)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Picture::paintEvent(QPaintEvent* /*event*/) {
    // The logo is shown only with the demonstration: not decoded before it is.
    if (!file_.isEmpty()) {
        picture_ = QPixmap(file_);
        file_.clear();
    }
    QPainter p(this);
    p.fillRect(rect(), background_);
    if (picture_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), picture_);
}

void Button::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    // As the style does: shown once the keyboard has moved the focus in this window, so the focus
    // the window starts with on Panel 1's FIRE shows after the first Tab.
    if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange)) return;
    QPainter p(this);
    constexpr int kInset = 3;
    constexpr int kWidth = 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    const QRect r = rect().adjusted(kInset, kInset, -kInset, -kInset);
    p.drawRect(r.left(), r.top(), r.width(), kWidth);
    p.drawRect(r.left(), r.bottom() - kWidth + 1, r.width(), kWidth);
    p.drawRect(r.left(), r.top(), kWidth, r.height());
    p.drawRect(r.right() - kWidth + 1, r.top(), kWidth, r.height());
}

}  // namespace kelvara::ui
