#pragma once
// The description's pixel rounding, as Qt rectangles.

#include "view/pixels.hpp"

#include <QRect>

namespace kelvara::ui {

using view::twipsToPixel;

inline QRect toQRect(const view::PixelRect& p) { return {p.x, p.y, p.width, p.height}; }
inline QRect toPixels(const RectTw& r) { return toQRect(view::toPixels(r)); }
inline QRect toPixels(const RectTw& r, double scale) { return toQRect(view::toPixels(r, scale)); }
// A token keeps its one size wherever it stands.
inline QRect tokenToPixels(const RectTw& r) { return toQRect(view::tokenPixels(r)); }
inline QRect tokenToPixels(const RectTw& r, double scale) { return toQRect(view::tokenPixels(r, scale)); }

}  // namespace kelvara::ui
