#include "ui/glyph_line.hpp"

#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace kelvara::ui {
namespace {

// Characters that a font draws one glyph each, left to right, adjusted only pair by pair: Latin
// and its punctuation, symbols and arrows. Anything else is left to the toolkit's shaping.
bool plain(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x20 && u < 0x300) || (u >= 0x2000 && u < 0x2400 && !c.isMark());
}

}  // namespace

GlyphFont::GlyphFont(const QFont& font) : font_(font), raw_(QRawFont::fromFont(font)) {}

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

GlyphLine::GlyphLine(GlyphFont& font, const QString& text) : font_(font.raw()) {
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
    valid_ = true;
}

void GlyphLine::draw(QPainter& p, QPointF at, qreal right) const {
    if (!valid_) return;
    const qreal limit = right - at.x();
    const auto end = std::lower_bound(places_.begin(), places_.end(), limit,
                                      [](const QPointF& place, qreal x) { return place.x() < x; });
    const auto n = static_cast<int>(end - places_.begin());
    if (n == 0) return;
    QGlyphRun run;
    run.setRawFont(font_);
    run.setRawData(glyphs_.data(), places_.data(), n);
    p.drawGlyphRun(QPointF(at.x(), at.y() + font_.ascent()), run);
}

}  // namespace kelvara::ui
