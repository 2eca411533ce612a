#include "ui/glyph_line.hpp"

#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kelvara::ui {
namespace {

// Characters that a font draws one glyph each, left to right, adjusted only pair by pair: Latin
// and its punctuation, symbols and arrows. Anything else is left to the toolkit's shaping.
bool plain(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x20 && u < 0x300) || (u >= 0x2000 && u < 0x2400 && !c.isMark());
}

}  // namespace

GlyphFont::GlyphFont(const QFont& font) : font_(font), raw_(QRawFont::fromFont(font)) {
    // Room round a glyph's outline for what antialiasing and hinting add to its ink.
    pad_ = 2;
}

const GlyphFont::Word& GlyphFont::word(QStringView text, const quint32* glyphs, const QPointF* places, int n,
                                       int phase) {
    QString name;
    name.reserve(text.size() + 1);
    name.append(QChar(static_cast<char16_t>(phase))).append(text);
    auto it = words_.constFind(name);
    if (it != words_.constEnd()) return *it;
    // A bound on the pictures kept: a few hundred words cover the rows in sight many times over.
    if (words_.size() >= 512) words_.clear();
    // Only the ink is kept, blending a picture costing by its pixels: the glyphs' outlines with
    // room for what antialiasing and hinting add round them.
    std::vector<QPointF> from(places, places + n);
    QRectF outline;
    for (int k = 0; k < n; ++k) {
        from[static_cast<std::size_t>(k)].rx() -= places[0].x();
        outline |= raw_.boundingRect(glyphs[k]).translated(from[static_cast<std::size_t>(k)].x() + phase / 64.0,
                                                           raw_.ascent());
    }
    Word w;
    if (outline.isEmpty()) return *words_.insert(name, w);
    const QRect box = outline.toAlignedRect().adjusted(-pad_, -pad_, pad_, pad_);
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::black);
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setRawData(glyphs, from.data(), n);
    p.drawGlyphRun(QPointF(phase / 64.0 - box.left(), raw_.ascent() - box.top()), run);
    p.end();
    w.ink = std::move(image);
    w.at = box.topLeft();
    return *words_.insert(name, w);
}

void GlyphFont::learn(const QString& text) {
    int unknown = 0;
    for (qsizetype i = 1; i < text.size(); ++i) unknown += steps_.contains(key(text[i - 1], text[i])) ? 0 : 1;
    // A few new pairs are cheaper shaped one by one; many, as the line they are in.
    if (unknown < 8) return;
    QTextLayout layout(text, font_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // A line that joins letters somewhere leaves its pairs to be shaped one by one, which finds
    // the ones that join.
    if (runs.size() != 1 || runs[0].glyphIndexes().size() != text.size()) return;
    const QList<QPointF> at = runs[0].positions();
    for (qsizetype i = 1; i < text.size(); ++i) steps_.insert(key(text[i - 1], text[i]), at[i].x() - at[i - 1].x());
}

bool GlyphFont::step(QChar a, QChar b, qreal& x) {
    auto it = steps_.constFind(key(a, b));
    if (it == steps_.constEnd()) {
        const QString pair = QString(a) + b;
        QTextLayout layout(pair, font_);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        qreal at = -1;
        if (runs.size() == 1 && runs[0].glyphIndexes().size() == 2)
            at = runs[0].positions()[1].x() - runs[0].positions()[0].x();
        it = steps_.insert(key(a, b), at);
    }
    if (*it < 0) return false;
    x = *it;
    return true;
}

GlyphLine::GlyphLine(GlyphFont& font, const QString& text) : font_(font.raw()), text_(text) {
    if (!font_.isValid() || text.isEmpty() || !std::all_of(text.begin(), text.end(), plain)) return;
    const QList<quint32> glyphs = font_.glyphIndexesForString(text);
    if (glyphs.size() != text.size() || glyphs.contains(0)) return;
    glyphs_.assign(glyphs.begin(), glyphs.end());
    font.learn(text);
    places_.reserve(glyphs_.size());
    places_.emplace_back(0, 0);
    qreal x = 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        qreal step = 0;
        if (!font.step(text[i - 1], text[i], step)) return;
        x += step;
        places_.emplace_back(x, 0);
    }
    for (int i = 0; i < static_cast<int>(text.size());) {
        if (text[i] == u' ') {
            ++i;
            continue;
        }
        Word w{i, i};
        while (w.end < static_cast<int>(text.size()) && text[w.end] != u' ') ++w.end;
        words_.push_back(w);
        i = w.end;
    }
    valid_ = true;
}

void GlyphLine::draw(QPainter& p, QPointF at, qreal right, GlyphFont* words) const {
    if (!valid_) return;
    const qreal limit = right - at.x();
    const auto end = std::lower_bound(places_.begin(), places_.end(), limit,
                                      [](const QPointF& place, qreal x) { return place.x() < x; });
    const auto n = static_cast<int>(end - places_.begin());
    if (n == 0) return;
    const auto glyphs = [&](int first, int last) {
        QGlyphRun run;
        run.setRawFont(font_);
        run.setRawData(glyphs_.data() + first, places_.data() + first, last - first);
        p.drawGlyphRun(QPointF(at.x(), at.y() + font_.ascent()), run);
    };
    // A word's picture lands on the same pixels only where the painter moves by whole pixels and
    // the text is opaque black (other colours round differently where the picture is blended).
    const QTransform& t = p.deviceTransform();
    const bool onPixels = [&] {
        return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy()) &&
               at.x() == std::floor(at.x()) && at.y() == std::floor(at.y()) && p.device()->devicePixelRatio() == 1;
    }();
    if (words == nullptr || !onPixels || p.pen().color().rgba() != qRgb(0, 0, 0) || p.pen().style() != Qt::SolidLine) {
        glyphs(0, n);
        return;
    }
    for (const Word& w : words_) {
        if (w.first >= n) break;
        if (w.end > n) {
            // The word the right edge cuts: its glyphs up to there.
            glyphs(w.first, n);
            break;
        }
        const qreal x = at.x() + places_[static_cast<std::size_t>(w.first)].x();
        auto pixel = static_cast<int>(std::floor(x));
        auto phase = static_cast<int>(std::lround((x - pixel) * 64));
        if (phase == 64) {
            ++pixel;
            phase = 0;
        }
        const GlyphFont::Word& picture =
            words->word(QStringView(text_).mid(w.first, w.end - w.first), glyphs_.data() + w.first,
                        places_.data() + w.first, w.end - w.first, phase);
        if (!picture.ink.isNull()) p.drawImage(QPoint(pixel, static_cast<int>(at.y())) + picture.at, picture.ink);
    }
}

}  // namespace kelvara::ui
