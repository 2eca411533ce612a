#pragma once
// Twips to device-independent pixels, in one place for every front end: 15 twips to a pixel; and
// a font's points to pixels.

#include "engine/geometry.hpp"

namespace kelvara::view {

inline constexpr int kTwipsPerPixel = 15;

// A font's pixel size for its point size at 96 dots per inch, so that text scales with the
// twip-based layout.
constexpr int pointsToPixels(double pt) { return static_cast<int>(pt * 96.0 / 72.0 + 0.5); }

// A rectangle in whole pixels: left, top, width, height.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Nearest pixel to a twip coordinate, halves away from zero.
constexpr int twipsToPixel(int tw) {
    return tw >= 0 ? (tw + kTwipsPerPixel / 2) / kTwipsPerPixel : -((-tw + kTwipsPerPixel / 2) / kTwipsPerPixel);
}

// Each edge is rounded on its own, so controls that touch in twips touch on the screen and a
// row of equal controls does not drift by accumulated rounding of their widths.
constexpr PixelRect toPixels(const RectTw& r) {
    const int x0 = twipsToPixel(r.left);
    const int y0 = twipsToPixel(r.top);
    return {x0, y0, twipsToPixel(r.left + r.width) - x0, twipsToPixel(r.top + r.height) - y0};
}

// A token moves while it keeps its size, so its position and its size are rounded each on its
// own: rounding its edges would make it 26 or 27 pixels wide depending on where it stands.
constexpr PixelRect tokenPixels(const RectTw& r) {
    return {twipsToPixel(r.left), twipsToPixel(r.top), twipsToPixel(r.width), twipsToPixel(r.height)};
}

// The same roundings for a window drawn larger or smaller than its design size (fitted to a small
// screen, or to a projector's): every twip scaled first, so at a scale of 1 they are the ones above.
constexpr int twipsToPixel(int tw, double scale) {
    const double v = tw * scale / kTwipsPerPixel;
    return v >= 0 ? static_cast<int>(v + 0.5) : -static_cast<int>(-v + 0.5);
}
constexpr PixelRect toPixels(const RectTw& r, double scale) {
    const int x0 = twipsToPixel(r.left, scale);
    const int y0 = twipsToPixel(r.top, scale);
    return {x0, y0, twipsToPixel(r.left + r.width, scale) - x0, twipsToPixel(r.top + r.height, scale) - y0};
}
constexpr PixelRect tokenPixels(const RectTw& r, double scale) {
    return {twipsToPixel(r.left, scale), twipsToPixel(r.top, scale), twipsToPixel(r.width, scale),
            twipsToPixel(r.height, scale)};
}

}  // namespace kelvara::view
