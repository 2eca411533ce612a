#pragma once
// Conversion of the layout's twips to device-independent pixels, in one place.

#include "engine/geometry.hpp"

#include <QRect>

namespace kelvara::ui {

inline constexpr int kTwipsPerPixel = 15;

// A rectangle by its pixel edges: x1 and y1 are one past the last pixel.
struct PixelEdges {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    friend constexpr bool operator==(const PixelEdges&, const PixelEdges&) = default;
};

// Nearest pixel to a twip coordinate, halves away from zero.
constexpr int twipsToPixel(int tw) {
    return tw >= 0 ? (tw + kTwipsPerPixel / 2) / kTwipsPerPixel : -((-tw + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

// Each edge is rounded on its own, so controls that touch in twips touch on the screen and a
// row of equal controls does not drift by accumulated rounding of their widths.
constexpr PixelEdges toPixelEdges(const RectTw& r) {
    return {twipsToPixel(r.left), twipsToPixel(r.top), twipsToPixel(r.left + r.width), twipsToPixel(r.top + r.height)};
}

inline QRect toPixels(const RectTw& r) {
    const PixelEdges e = toPixelEdges(r);
    return {e.x0, e.y0, e.x1 - e.x0, e.y1 - e.y0};
}

}  // namespace kelvara::ui
