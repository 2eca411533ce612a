#pragma once
// The fixed shape of the ring: which port and which neighbouring link sit at each end of a link.

#include "engine/types.hpp"

#include <array>
#include <cstdint>

namespace kelvara {

// End codes: 0 = port on the link at end A, 1 = the other port of end A's panel,
// 2 = port on the link at end B, 3 = the other port of end B's panel. Row 6 and code 4 stay 0.
inline constexpr std::array<std::array<std::uint8_t, 5>, 7> LinkEndPort{{
    {1, 0, 2, 3, 0},
    {3, 2, 4, 5, 0},
    {5, 4, 11, 10, 0},
    {9, 8, 10, 11, 0},
    {7, 6, 8, 9, 0},
    {0, 1, 6, 7, 0},
    {0, 0, 0, 0, 0},
}};

// Side 0: the other link of end A's panel; side 1: the other link of end B's panel.
inline constexpr std::array<std::array<std::uint8_t, 2>, 7> NextLink{{
    {5, 1},
    {0, 2},
    {1, 3},
    {4, 2},
    {5, 3},
    {0, 4},
    {0, 0},
}};

// Links 0, 1, 3 and 4 lie horizontally on the screen, 2 and 5 vertically.
constexpr bool isHorizontal(int link) { return link != 2 && link != 5; }
constexpr int panelOfPort(int port) { return port / 2; }

// One link as the ring passes it: panel 0 onto link 0, then on round the ring back to panel 0.
struct RingHop {
    int link = 0;
    int from = 0;  // panel the walk comes from
    int to = 0;    // panel it reaches
};

// The ring walked once, link by link: 1-2, 2-3, 3-6, 6-5, 5-4, 4-1 in the panels' own numbers.
constexpr std::array<RingHop, kLinks> ringWalk() {
    std::array<RingHop, kLinks> out{};
    int link = 0;
    int end = 0;  // 0: the walk enters the link at end A, 1: at end B
    for (int k = 0; k < kLinks; ++k) {
        const int from = LinkEndPort[link][end == 0 ? 0 : 2] / 2;
        const int far = 1 - end;
        const int to = LinkEndPort[link][far == 0 ? 0 : 2] / 2;
        out[k] = RingHop{link, from, to};
        const int next = NextLink[link][far];
        end = LinkEndPort[next][0] / 2 == to ? 0 : 1;
        link = next;
    }
    return out;
}
inline constexpr std::array<RingHop, kLinks> kRing = ringWalk();

// The link a port feeds: the one whose code-0 or code-2 entry is that port.
constexpr int linkOfPort(int port) {
    for (int l = 0; l < kLinks; ++l) {
        if (LinkEndPort[l][0] == port || LinkEndPort[l][2] == port) return l;
    }
    return -1;
}

// The panel at the far end of the link a port sits on; -1 for a number that is no port.
constexpr int panelAcross(int port) {
    const int l = linkOfPort(port);
    if (l < 0) return -1;
    const int a = LinkEndPort[l][0];
    return panelOfPort(a == port ? LinkEndPort[l][2] : a);
}

}  // namespace kelvara
