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
    // Room for a glyph's ink beyond its advance and its font's ascent and descent.
    pad_ = raw_.isValid() ? std::max(2, static_cast<int>(std::ceil((raw_.ascent() + raw_.descent()) / 2))) : 0;
}

const GlyphFont::Word& GlyphFont::word(QStringView text, const quint32* glyphs, const QPointF* places, int n,
                                       int phase) {
    QString key;
    key.reserve(text.size() + 1);
    key.append(QChar(static_cast<char16_t>(phase))).append(text);
    auto it = words_.constFind(key);
    if (it != words_.constEnd()) return *it;
    // A bound on the pictures kept: a few hundred words cover the rows in sight many times over.
    if (words_.size() >= 512) words_.clear();
    const qreal span = places[n - 1].x() - places[0].x() + raw_.averageCharWidth() * 2;
    QImage image(static_cast<int>(std::ceil(span)) + 2 * pad_,
                 static_cast<int>(std::ceil(raw_.ascent() + raw_.descent())) + 2 * pad_,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::vector<QPointF> from(places, places + n);
    for (QPointF& at : from) at.rx() -= places[0].x();
    QPainter p(&image);
    p.setPen(Qt::black);
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setRawData(glyphs, from.data(), n);
    p.drawGlyphRun(QPointF(pad_ + phase / 64.0, pad_ + raw_.ascent()), run);
    p.end();
    // Only the ink is kept: blending the picture costs by its pixels.
    const int width = image.width();
    const int height = image.height();
    int left = width;
    int right = -1;
    int top = height;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    Word w;
    if (right >= 0) {
        w.ink = image.copy(left, top, right - left + 1, bottom - top + 1);
        w.at = QPoint(left - pad_, top - pad_);
    }
    return *words_.insert(key, w);
}

bool GlyphFont::step(QChar a, QChar b, qreal& x) {
    const quint32 key = (quint32{a.unicode()} << 16) | b.unicode();
    auto it = steps_.constFind(key);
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
        it = steps_.insert(key, at);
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
