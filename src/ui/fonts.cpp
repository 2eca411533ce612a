/*
 * Builds the window's fonts in pixel sizes, so that they follow the layout's scale, and registers
 * the substitutes for the Windows faces the layout names. Both overloads end in the one taking a
 * view::Font.
 */
#include "ui/fonts.hpp"

#include <QStringList>

#include <algorithm>

namespace kelvara::ui {

namespace {
const char* familyName(Face face) { return face == Face::Arial ? "Arial" : "MS Sans Serif"; }
}  // namespace

void installFontSubstitutions() {
    const QStringList installed{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), installed);
    QFont::insertSubstitutions(QStringLiteral("Arial"), installed);
}

QFont makeFont(Face face, double pt, bool bold, bool italic) {
    return makeFont(view::Font{familyName(face), pt, bold, italic});
}

QFont makeFont(const view::Font& font, double scale) {
    QFont f(QString::fromLatin1(font.face.data(), static_cast<qsizetype>(font.face.size())));
    // At scale 1, 9.75 points give 13 pixels. The floor of 1 is there because Qt rejects a pixel
    // size of zero or less.
    f.setPixelSize(std::max(1, pointsToPixels(font.points * scale)));
    const bool bold = font.bold;
    const bool italic = font.italic;
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

}  // namespace kelvara::ui
