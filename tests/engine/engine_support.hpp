#pragma once
// A network on its own, wired to recording panels, and ways to put it into a given state through
// the engine's own procedures. Shared by the engine tests and the benchmarks; no test framework here.

#include "delivery_log.hpp"
#include "engine/message.hpp"
#include "engine/network.hpp"
#include "engine/panel_actions.hpp"
#include "engine/topology.hpp"
#include "engine/types.hpp"
#include "store.hpp"

#include <array>

namespace kelvara::test {

// Counts what the engine asks the panels to do, in fixed arrays so that recording never allocates.
struct RecordingPanels final : PanelActions {
    std::array<std::array<int, 7>, kPanels> fires{};
    std::array<std::array<int, 7>, kPanels> faults{};
    std::array<int, kPanels> resets{};
    std::array<int, kPanels> faultLabels{};

    void showFire(i16 index, i16 panel) override { ++fires[index][panel]; }
    void showFault(i16 index, i16 panel) override { ++faults[index][panel]; }
    void resetPanel(i16 index) override { ++resets[index]; }
    void showFaultLabel(i16 index) override { ++faultLabels[index]; }

    [[nodiscard]] int actionsAt(int r) const {
        int n = resets[r] + faultLabels[r];
        for (int s = 0; s < 7; ++s) n += fires[r][s] + faults[r][s];
        return n;
    }
    void clear() {
        for (auto& r : fires) r.fill(0);
        for (auto& r : faults) r.fill(0);
        resets.fill(0);
        faultLabels.fill(0);
    }
};

// A turned-back copy that ended away from its sender (beside a second break).
inline bool endedAwayFromHome(const Delivery& d) {
    return d.copy.reflected && d.onward == Onward::Ended && d.receipt != Receipt::Home;
}

// A started network driven tick by tick, without a host.
struct Engine {
    RecordingPanels panels;
    Network net;

    Engine() {
        net.attach(nullptr, &panels);
        net.start();
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) net.linkTick();
    }
    // Ticks until nothing is queued or carried; false if that did not happen within maxTicks.
    bool runUntilQuiet(int maxTicks = 20000) {
        for (int i = 0; i < maxTicks; ++i) {
            if (net.quiet()) return true;
            net.linkTick();
        }
        return net.quiet();
    }
    // A message stored at both ports of its source panel, as a panel's button does it: two
    // copies of one message. Returns its identity.
    MessageId storeAtBothPorts(const Message& m) {
        MessageId id = kNewMessage;
        for (int k = 0; k < 2; ++k) {
            const auto port = static_cast<i16>(2 * m.source + k);
            if (m.cond == cond::kFire || m.cond == cond::kReset) {
                id = Store::high(net, port, m.sequence, m.source, m.dest, m.cond, id);
            } else {
                id = Store::low(net, port, m.sequence, m.source, m.dest, m.cond, id);
            }
        }
        return id;
    }
};

// The link end through whose arrivals a message reaches the network queues of `port`:
// the link, the end code of the arrival (1 or 3) and the port that loads the token there.
struct FeedingEnd {
    int link;
    i16 direction;
    i16 loader;
};
constexpr FeedingEnd feedingEnd(int port) {
    for (int l = 0; l < kLinks; ++l) {
        if (LinkEndPort[l][1] == port) return {l, 1, static_cast<i16>(LinkEndPort[l][2])};
        if (LinkEndPort[l][3] == port) return {l, 3, static_cast<i16>(LinkEndPort[l][0])};
    }
    return {-1, 0, 0};
}

// Puts `times` copies of m into the network queue of `port` that its kind travels on, the way
// the engine does: a token loaded at the far end of the feeding link delivers it. The loading
// port must hold nothing, the message must not come from the receiving panel, and no link may be
// stopped. The feeding token is left empty with its normal step.
inline void injectNet(Network& net, int port, const Message& m, int times = 1) {
    const FeedingEnd f = feedingEnd(port);
    if (m.cond == cond::kFire || m.cond == cond::kReset) {
        Store::high(net, f.loader, m.sequence, m.source, m.dest, m.cond);
    } else {
        Store::low(net, f.loader, m.sequence, m.source, m.dest, m.cond);
    }
    const auto link = static_cast<i16>(f.link);
    const auto loadCode = static_cast<i16>(f.direction == 1 ? 2 : 0);
    net.loadToken(link, loadCode);
    for (int i = 0; i < times; ++i) net.unloadToken(link, f.direction);
    net.loadToken(link, loadCode);
}

// Every one of the 48 queues full and every token loaded, built from a started network:
// each token takes a fire from a panel at neither of its ends and delivers it ten times at
// each end, which fills every network high-priority queue; then the stores fill the rest.
inline void fillEveryQueue(Network& net) {
    for (int l = 0; l < kLinks; ++l) {
        const int a = panelOfPort(LinkEndPort[l][0]);
        const int b = panelOfPort(LinkEndPort[l][2]);
        auto s = static_cast<i16>(0);
        while (s == a || s == b) ++s;
        const auto port = static_cast<i16>(LinkEndPort[l][0]);
        Store::high(net, port, static_cast<i16>(l), s, kEveryPanel, cond::kFire);
        net.loadToken(static_cast<i16>(l), 0);
    }
    for (int l = 0; l < kLinks; ++l) {
        for (int i = 0; i < kQueueCapacity; ++i) {
            net.unloadToken(static_cast<i16>(l), 1);
            net.unloadToken(static_cast<i16>(l), 3);
        }
    }
    for (int p = 0; p < kPorts; ++p) {
        const auto port = static_cast<i16>(p);
        const auto panel = static_cast<i16>(p / 2);
        for (int i = 0; i < kQueueCapacity; ++i) {
            const auto seq = static_cast<i16>(i);
            Store::high(net, port, seq, panel, kEveryPanel, cond::kFire);
            Store::low(net, port, seq, panel, kEveryPanel, cond::kFault);
            Store::ping(net, port, seq, panel);
        }
    }
}

// True when all 48 queues hold their limit and every token carries a message.
inline bool everythingFull(const Network& net) {
    for (int p = 0; p < kPorts; ++p) {
        for (int f = 0; f < kFamilies; ++f) {
            if (!net.queue(p, static_cast<Family>(f)).full()) return false;
        }
    }
    for (int l = 0; l < kLinks; ++l) {
        if (!net.linkMessage(l)) return false;
    }
    return true;
}

}  // namespace kelvara::test
