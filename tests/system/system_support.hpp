#pragma once
// Helpers for the tests that drive the whole simulation: who is connected to whom across broken
// links, and an observer that counts what every panel acted on.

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

// Counts, per (receiver, source, sequence), how often a panel acted on a message, and when the
// last action happened (in calls of tick()).
struct ActLog final : NetworkObserver {
    std::array<std::array<std::array<int, kSequences>, kPanels>, kPanels> acts{};
    std::vector<Message> stored;
    long long now = 0;
    long long lastAct = -1;
    int deliveries = 0;

    void onDelivery(const Delivery& d) override {
        ++deliveries;
        if (d.receipt != Receipt::Acted) return;
        ++acts[d.panel][d.copy.msg.source][d.copy.msg.sequence];
        lastAct = now;
    }
    void onStored(int /*port*/, Family /*family*/, const Message& m, MessageId /*id*/) override { stored.push_back(m); }
    [[nodiscard]] int actsOn(int r, const Message& m) const { return acts[r][m.source][m.sequence]; }
};

}  // namespace kelvara::test
