#pragma once
// The window's fonts: the layout names Windows faces, which are mapped to installed ones here.

#include "view/description.hpp"

#include <QFont>

namespace kelvara::ui {

enum class Face { MsSansSerif, Arial };

// Maps the Windows faces to Liberation Sans (metric-compatible with Arial, and close to the
// widths of MS Sans Serif), falling back on DejaVu Sans. Call once before any font is made.
void installFontSubstitutions();

using view::pointsToPixels;

QFont makeFont(Face face, double pt, bool bold = false, bool italic = false);
// A font of the window description; its face is one of the Windows faces above.
QFont makeFont(const view::Font& font, double scale = 1.0);

}  // namespace kelvara::ui
