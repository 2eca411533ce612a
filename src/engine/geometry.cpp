#include "engine/geometry.hpp"

#include "engine/topology.hpp"

#include <cmath>

namespace kelvara {

i16 roundHalfEven(double v) {
    // nearbyint uses the current rounding mode, which is round-to-nearest-even by default.
    return static_cast<i16>(std::nearbyint(v));
}

TokenGeometry computeTokenGeometry() {
    TokenGeometry g;
    // The rectangle values are single precision; each expression is evaluated in floating
    // point and rounded once at the end, as the visible steps depend on it (21.35 -> 21).
    const auto tok = static_cast<float>(kTokenSize);
    for (int i = 0; i < kLinks; ++i) {
        const RectTw& bar = kLinkBar[i];
        const auto bl = static_cast<float>(bar.left);
        const auto bt = static_cast<float>(bar.top);
        const auto bw = static_cast<float>(bar.width);
        const auto bh = static_cast<float>(bar.height);
        if (isHorizontal(i)) {
            g.topStart[i] = roundHalfEven(bt - (tok - bh) / 2.0);
            g.leftStart[i] = roundHalfEven(bl);
            g.leftStep[i] = roundHalfEven((bw - tok) / 100.0);
            g.topStep[i] = 0;
        } else {
            g.topStart[i] = roundHalfEven(bt);
            g.leftStart[i] = roundHalfEven(bl - (tok - bw) / 2.0);
            g.leftStep[i] = 0;
            g.topStep[i] = roundHalfEven((bh - tok) / 100.0);
        }
    }
    return g;
}

}  // namespace kelvara
