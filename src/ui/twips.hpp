#pragma once
// The description's pixel rounding, as Qt rectangles.

#include "view/pixels.hpp"

#include <QRect>

namespace kelvara::ui {

using view::twipsToPixel;

inline QRect toPixels(const RectTw& r) {
    const view::PixelRect p = view::toPixels(r);
    return {p.x, p.y, p.width, p.height};
}

// A token keeps its one size wherever it stands.
inline QRect tokenToPixels(const RectTw& r) {
    const view::PixelRect p = view::tokenPixels(r);
    return {p.x, p.y, p.width, p.height};
}

}  // namespace kelvara::ui
