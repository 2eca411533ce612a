#pragma once
// Where the links and tokens sit on the window, and the token geometry derived from it.

#include "engine/types.hpp"

#include <array>

namespace kelvara {

// A control's outer rectangle in twips, relative to its container.
struct RectTw {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend constexpr bool operator==(const RectTw&, const RectTw&) = default;
};

// The link bars and tokens, shared with the window so both use one set of numbers.
inline constexpr std::array<RectTw, kLinks> kLinkBar{{
    {2280, 2640, 2535, 135},
    {6720, 2640, 2655, 135},
    {10200, 2880, 135, 2655},
    {6720, 7800, 2655, 135},
    {2160, 7800, 2775, 135},
    {1200, 2880, 135, 2655},
}};
inline constexpr int kTokenSize = 400;
// Where each token stands before the first tick moves it.
inline constexpr std::array<std::array<int, 2>, kLinks> kTokenDesignPos{{
    {2760, 2520},
    {8520, 2520},
    {10080, 3720},
    {7200, 7680},
    {3960, 7680},
    {1080, 3720},
}};

// Rounds to the nearest integer with halves going to the even neighbour, then to 16 bits.
i16 roundHalfEven(double v);

struct TokenGeometry {
    std::array<i16, 7> leftStart{};
    std::array<i16, 7> topStart{};
    std::array<i16, 7> leftStep{};
    std::array<i16, 7> topStep{};
    friend bool operator==(const TokenGeometry&, const TokenGeometry&) = default;
};

// Token Left/Top at position 0 and per unit of position, from the bar and token rectangles.
TokenGeometry computeTokenGeometry();

}  // namespace kelvara
