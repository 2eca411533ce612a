#pragma once
// Helpers for the tests that drive the whole simulation: who is connected to whom across broken
// links, and a listener of the network's events that counts what every panel acted on.

#include "delivery_log.hpp"
#include "engine/message.hpp"
#include "engine/network.hpp"
#include "engine/topology.hpp"
#include "engine/types.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace kelvara::test {

// Set of broken links, bit l for link l.
using LinkMask = unsigned;

constexpr int panelAtEnd(int link, int end) { return panelOfPort(LinkEndPort[link][end == 0 ? 0 : 2]); }

// Panels still joined to `from` by links in service.
inline std::array<bool, kPanels> reachable(int from, LinkMask broken) {
    std::array<bool, kPanels> seen{};
    seen[from] = true;
    for (bool grew = true; grew;) {
        grew = false;
        for (int l = 0; l < kLinks; ++l) {
            if ((broken >> l) & 1U) continue;
            const int a = panelAtEnd(l, 0);
            const int b = panelAtEnd(l, 1);
            if (seen[a] != seen[b]) {
                seen[a] = seen[b] = true;
                grew = true;
            }
        }
    }
    return seen;
}

}  // namespace kelvara::test
