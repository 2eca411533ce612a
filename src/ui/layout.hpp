#pragma once
// Where every control of the window sits, in twips relative to its container, one table per kind.

#include "engine/geometry.hpp"
#include "engine/types.hpp"

#include <array>
#include <string_view>

namespace kelvara::ui {

// One control of a control array (index -1 for a single control) and its outer rectangle.
struct Placed {
    std::string_view name;
    int index = -1;
    RectTw rect;
};

inline constexpr RectTw kClientArea{0, 0, 11595, 8385};

// --- panel frames --------------------------------------------------------------------------
inline constexpr int kFrameWidth = 2055;
inline constexpr int kFrameHeight = 2760;
inline constexpr std::array<Placed, kPanels> kFrames{{
    {"fmPanel", 0, {240, 240, kFrameWidth, kFrameHeight}},
    {"fmPanel", 1, {4744, 240, kFrameWidth, kFrameHeight}},
    {"fmPanel", 2, {9240, 240, kFrameWidth, kFrameHeight}},
    {"fmPanel", 3, {240, 5400, kFrameWidth, kFrameHeight}},
    {"fmPanel", 4, {4740, 5400, kFrameWidth, kFrameHeight}},
    {"fmPanel", 5, {9240, 5400, kFrameWidth, kFrameHeight}},
}};

// --- inside each frame (relative to the frame) -------------------------------------------------
// A button of a panel; the same three in every frame.
struct PanelButton {
    std::string_view name;
    RectTw rect;
    std::string_view caption;
    double pointSize;
};
inline constexpr std::array<PanelButton, 3> kPanelButtons{{
    {"cmdFire", {120, 900, 950, 350}, "FIRE", 9.75},
    {"cmdFault", {120, 1300, 950, 350}, "FAULT", 9.75},
    {"cmdReset", {1100, 1300, 825, 350}, "RESET", 8.25},
}};

inline constexpr RectTw kFireCounter{1440, 255, 495, 285};
inline constexpr RectTw kFaultCounter{1440, 590, 495, 285};
inline constexpr RectTw kFaultLabel{1200, 960, 735, 255};
// The divider runs from (50, 2020) to (2040, 2020): one pixel high.
inline constexpr RectTw kDivider{50, 2020, 1990, 15};

// Indicator j of each row stands for Panel j + 1; frame 1's fire row is spaced slightly differently.
inline constexpr std::array<int, kPanels> kFireLeft{120, 345, 555, 765, 990, 1200};
inline constexpr std::array<int, kPanels> kFireLeftFrame1{120, 336, 552, 768, 984, 1200};
inline constexpr std::array<int, kPanels> kFaultLeft{120, 340, 555, 770, 985, 1200};
inline constexpr int kIndicators = kPanels * kPanels;

constexpr RectTw fireIndicator(int i) {
    const int p = i / kPanels;
    const int j = i % kPanels;
    return {(p == 1 ? kFireLeftFrame1 : kFireLeft)[j], 345, 195, 195};
}
constexpr RectTw faultIndicator(int i) {
    const int j = i % kPanels;
    const int size = j == 0 ? 200 : 195;
    return {kFaultLeft[j], i == 6 ? 597 : 600, size, size};
}

// The count box of a port's queue: even ports on the left, odd ports mirrored on the right.
constexpr RectTw countBox(int port, Family f) {
    const bool odd = port % 2 == 1;
    switch (f) {
        case Family::HiPanel: return {odd ? 1500 : 120, 1680, 420, 285};
        case Family::LowPanel: return {odd ? (port == 1 || port == 3 ? 1080 : 1050) : 570, 1680, 420, 285};
        case Family::LowNet: return {odd ? 1050 : 120, 2100, 870, 285};
        case Family::HiNet: return {odd ? 1050 : 120, 2400, 870, 285};
    }
    return {};
}
inline constexpr std::array<std::string_view, kFamilies> kCountBoxName{"txtHiPanel", "txtLowPanel", "txtHiNet",
                                                                       "txtLowNet"};

// --- links (on the window) -------------------------------------------------------------------
constexpr RectTw tokenStart(int link) {
    return {kTokenDesignPos[link][0], kTokenDesignPos[link][1], kTokenSize, kTokenSize};
}
inline constexpr std::array<RectTw, kLinks> kBreakButton{{
    {2977, 2040, 1095, 375},
    {7471, 2040, 1095, 375},
    {10560, 3960, 735, 495},
    {7470, 7200, 1095, 375},
    {2970, 7200, 1095, 375},
    {240, 3945, 735, 495},
}};
inline constexpr std::array<RectTw, kLinks> kRestoreButton{{
    {2977, 2520, 1095, 375},
    {7472, 2520, 1095, 375},
    {9960, 3960, 855, 495},
    {7470, 7680, 1095, 375},
    {2970, 7680, 1095, 375},
    {840, 3945, 855, 495},
}};

// --- run control (on the window) ---------------------------------------------------------------
struct CaptionedControl {
    std::string_view name;
    RectTw rect;
    std::string_view caption;
};
inline constexpr std::array<CaptionedControl, 4> kRunButtons{{
    {"cmdPause", {2857, 3240, 1335, 495}, "Pause"},
    {"cmdStep", {2857, 3720, 1335, 495}, "Step"},
    {"cmdRestart", {2857, 4200, 1335, 495}, "Restart"},
    {"cmdClear", {2857, 4680, 1335, 495}, "Clear"},
}};

// --- demonstration panel -----------------------------------------------------------------------
inline constexpr RectTw kDemoFrame{4320, 3050, 5055, 2295};
// Relative to the demonstration frame; the backing is wider than the frame and clipped by it.
inline constexpr RectTw kLogoBacking{0, 0, 5100, 615};
inline constexpr RectTw kLogo{2280, 0, 2655, 615};
inline constexpr RectTw kDemoText{120, 720, 4815, 1455};
// Relative to the logo backing.
inline constexpr std::array<CaptionedControl, 4> kDemoButtons{{
    {"cmdDemoBack", {120, 120, 495, 375}, "Previous"},
    {"cmdDemoRepeat", {600, 120, 495, 375}, "Replay"},
    {"cmdDemoNext", {1080, 120, 495, 375}, "Next"},
    {"cmdEndDemo", {1560, 120, 615, 375}, "Exit Demo Sequence"},
}};

// --- event timer panel ---------------------------------------------------------------------------
inline constexpr RectTw kTimeFrame{6480, 240, 2655, 1815};
// Relative to the event timer frame.
inline constexpr std::array<CaptionedControl, 3> kTimeButtons{{
    {"cmdTimeStart", {120, 360, 975, 375}, "Start"},
    {"cmdTimeStop", {120, 720, 975, 375}, "Stop"},
    {"cmdTimeSave", {120, 1215, 975, 375}, "Save"},
}};
inline constexpr RectTw kTimeText{1080, 600, 1335, 405};
inline constexpr RectTw kTimeLastText{1080, 1200, 1335, 405};

}  // namespace kelvara::ui
