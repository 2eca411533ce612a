#pragma once
// A line of plain text laid out once from its font's glyphs, so that drawing it shapes nothing and
// it lands exactly where the toolkit's own layout of the same text would. The History's list draws
// its rows so: under load each row is drawn once, and shaping its text cost as much as drawing it.

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <vector>

class QPainter;

namespace kelvara::ui {

// A font's glyphs, and how far the toolkit's shaping sets each pair of characters apart (the first
// one's advance with the pair's kerning), shaped once for each pair met; Latin text is shaped pair
// by pair, so these steps add up to the places of a whole line's glyphs.
class GlyphFont {
public:
    GlyphFont() = default;
    explicit GlyphFont(const QFont& font);

    [[nodiscard]] const QRawFont& raw() const { return raw_; }
    // Where b's glyph starts after a's, or false when the two make one glyph (a ligature).
    [[nodiscard]] bool step(QChar a, QChar b, qreal& x);
    // Takes the steps of a line's pairs from the line shaped whole, where it has many new ones.
    void learn(const QString& text);
    // The picture of a word in black, its first glyph `phase` 64ths of a pixel right of a whole
    // pixel: only its ink, and where that lies from the glyph's origin pixel. Made once and kept
    // (the most recent few hundred).
    struct Word {
        QImage ink;
        QPoint at;
    };
    [[nodiscard]] const Word& word(QStringView text, const quint32* glyphs, const QPointF* places, int n, int phase);

private:
    static quint32 key(QChar a, QChar b) { return (quint32{a.unicode()} << 16) | b.unicode(); }

    QFont font_;
    QRawFont raw_;
    int pad_ = 0;                  // room round the glyphs' outlines for their ink
    QHash<quint32, qreal> steps_;  // a << 16 | b; a negative step: the pair is one glyph
    QHash<QString, Word> words_;   // the phase as a character, then the word
};

class GlyphLine {
public:
    GlyphLine() = default;
    GlyphLine(GlyphFont& font, const QString& text);

    // False where the text needs more than its font's glyphs side by side (a glyph the font lacks,
    // a ligature, a combining mark, a right-to-left script): the toolkit's layout must draw it.
    [[nodiscard]] bool valid() const { return valid_; }
    // Draws the line with the top of its font's ascent at `at`, as QPainter::drawStaticText
    // places a text's top left; glyphs that start at or past x `right` are left out. Given its
    // font's kept words, black text on whole pixels is drawn word by word from their pictures:
    // the same pixels, at a quarter of the cost of blending each glyph afresh.
    void draw(QPainter& p, QPointF at, qreal right, GlyphFont* words = nullptr) const;

private:
    struct Word {
        int first = 0;  // its glyphs: [first, end)
        int end = 0;
    };
    QRawFont font_;
    QString text_;
    std::vector<quint32> glyphs_;
    std::vector<QPointF> places_;
    std::vector<Word> words_;
    bool valid_ = false;
};

}  // namespace kelvara::ui
