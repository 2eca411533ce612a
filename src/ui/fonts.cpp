#include "ui/fonts.hpp"

#include <QStringList>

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
    QFont f(QString::fromLatin1(familyName(face)));
    f.setPixelSize(pointsToPixels(pt));
    f.setBold(bold);
    f.setItalic(italic);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

}  // namespace kelvara::ui
