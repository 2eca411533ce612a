#include "engine/network.hpp"

#include "engine/topology.hpp"

#include <cassert>

namespace kelvara {
namespace {

constexpr i16 kSlow = 12;
constexpr i16 kNormal = 100;

// i16 arithmetic as the window's integers do it: wrap on overflow rather than widen.
constexpr i16 mul16(i16 a, i16 b) { return static_cast<i16>(static_cast<int>(a) * static_cast<int>(b)); }
constexpr i16 add16(i16 a, i16 b) { return static_cast<i16>(static_cast<int>(a) + static_cast<int>(b)); }

}  // namespace

Network::Network() {
    for (int l = 0; l < kLinks; ++l) {
        tokenLeft_[l] = static_cast<i16>(kTokenDesignPos[l][0]);
        tokenTop_[l] = static_cast<i16>(kTokenDesignPos[l][1]);
    }
    for (auto& port : countColour_) port.fill(colour::kGrey);
    panelCaption_.fill("Panel");
}

void Network::attach(Host* host, PanelActions* panels) {
    host_ = host;
    panels_ = panels;
    tmrLinks_.attach(host);
}

void Network::Setup_Links() {
    // The end-port and next-link tables are compile-time constants; only the geometry is built.
    geom_ = computeTokenGeometry();
}

void Network::Form_Load() {
    Setup_Links();
    for (auto& port : queues_) {
        for (auto& q : port) q.clear();
    }
    for (int i = 0; i < kPanels; ++i) {
        panelCaption_[i] = "Panel " + std::to_string(i + 1);
        PanelSequence[i] = 1;
        LinkDirection[i] = 1;
        TokenStep[i] = kSlow;
        tmrLinks_.setEnabled(true);
    }
    TokenSpeed = kSlow;
    constexpr std::array<i16, kLinks> kStartPos{3, 51, 90, 15, 45, 81};
    for (int l = 0; l < kLinks; ++l) TokenPos[l] = kStartPos[l];
    PingPanel = 0;
    PingCountdown = 100;
}

// --- storing ---------------------------------------------------------------------------------

bool Network::storeAt(i16 port, Family f, const Message& m, Colour c) {
    // A closed port belongs to a broken link; nothing is queued there.
    auto& q = queues_[port][idx(f)];
    if (closed_[port] || q.full()) return false;
    forgetLostCopies(m.source, m.sequence);
    // A new message with this number: every panel may act on it again.
    for (auto& receiver : acted_) receiver[m.source][m.sequence] = false;
    q.push(Copy{m, false});
    countColour_[port][idx(f)] = c;
    if (observer_ != nullptr) observer_->onStored(port, f, m);
    return true;
}

bool Network::inFlight(i16 source, i16 sequence) const {
    const auto same = [&](const Copy& c) { return c.msg.source == source && c.msg.sequence == sequence; };
    for (int l = 0; l < kLinks; ++l) {
        if (linkMessage_[l] && same(*linkMessage_[l])) return true;
    }
    for (const auto& port : queues_) {
        for (const auto& q : port) {
            for (std::size_t i = 0; i < q.size(); ++i) {
                if (same(q.at(i))) return true;
            }
        }
    }
    return false;
}

void Network::forgetLostCopies(i16 source, i16 sequence) {
    // A sender reuses a sequence number 21 messages later. A panel still at -1 for the old
    // message then waits for a copy that was lost (with a broken link's token or queues, or at a
    // full queue) and would take the new message for that copy and never act on it. When no copy
    // of the old message is left anywhere, nothing can still arrive: forget the wait.
    bool waiting = false;
    for (const auto& receiver : MessageSeen) waiting = waiting || receiver[source][sequence] == -1;
    if (!waiting || inFlight(source, sequence)) return;
    for (auto& receiver : MessageSeen) receiver[source][sequence] = 0;
}

void Network::Store_Hi_Message(i16 Index, i16 Sequence, i16 Source, i16 Dest, i16 Cond) {
    storeAt(Index, Family::HiPanel, Message{Source, Sequence, Dest, Cond}, colour::kRed);
}

void Network::Store_Low_Message(i16 Index, i16 Sequence, i16 Source, i16 Dest, i16 Cond) {
    storeAt(Index, Family::LowPanel, Message{Source, Sequence, Dest, Cond}, colour::kYellow);
}

void Network::Store_Ping(i16 Index, i16 Sequence, i16 Source) {
    storeAt(Index, Family::LowNet, Message{Source, Sequence, kEveryPanel, cond::kPing}, colour::kBlue);
}

// --- the clock -------------------------------------------------------------------------------

void Network::tmrLinks_Timer() {
    if (observer_ != nullptr) observer_->onTick();
    for (i16 L = 0; L < kLinks; ++L) {
        if (LinkDirection[L] > 0 && TokenPos[L] >= 100) {
            Drop_Message(L, 3);
            Grab_Message(L, 2);
            LinkDirection[L] = -1;
            TokenStep[L] = static_cast<i16>(-TokenStep[L]);
            TokenPos[L] = 100;
        } else if (LinkDirection[L] <= 0 && TokenPos[L] <= 0) {
            Drop_Message(L, 1);
            Grab_Message(L, 0);
            LinkDirection[L] = 1;
            TokenPos[L] = 0;
        }
        TokenPos[L] = add16(TokenPos[L], TokenStep[L]);
        tokenLeft_[L] = add16(mul16(geom_.leftStep[L], TokenPos[L]), geom_.leftStart[L]);
        tokenTop_[L] = add16(mul16(geom_.topStep[L], TokenPos[L]), geom_.topStart[L]);
    }

    if (mnuPingChecked_) {
        if (PingCountdown > 1) {
            --PingCountdown;
        } else {
            const i16 p = PingPanel;
            const auto a = static_cast<i16>(2 * p);
            const auto b = static_cast<i16>(2 * p + 1);
            // A full queue on either port postpones the pair; the same panel tries next tick.
            if (!queues_[a][idx(Family::LowNet)].full() && !queues_[b][idx(Family::LowNet)].full()) {
                Store_Ping(a, PanelSequence[p], p);
                Store_Ping(b, PanelSequence[p], p);
                advanceSequence(p);
                PingPanel = PingPanel >= 5 ? i16{0} : static_cast<i16>(PingPanel + 1);
                PingCountdown = 500;
            }
        }
    }

    if (!cmdStepEnabled_) tmrLinks_.setEnabled(true);
}

void Network::mnuPing_Click() {
    if (mnuPingChecked_) {
        mnuPingChecked_ = false;
    } else {
        mnuPingChecked_ = true;
        PingCountdown = 25;
    }
}

// --- loading ---------------------------------------------------------------------------------

void Network::Grab_Message(i16 Link, i16 Direction) {
    const int q = LinkEndPort[Link][Direction];
    TokenStep[Link] = TokenSpeed;
    if (TokenSpeed != kNormal) TokenStep[Link] = roundHalfEven(static_cast<double>(TokenSpeed) / 3.0);

    // Messages in transit before the panel's own, every high-priority one before any low one.
    constexpr std::array<Family, 4> kOrder{Family::HiNet, Family::HiPanel, Family::LowNet, Family::LowPanel};
    for (Family f : kOrder) {
        auto& queue = queues_[q][idx(f)];
        if (queue.empty()) continue;
        linkMessage_[Link] = queue.front();
        queue.pop();
        if (queue.empty()) countColour_[q][idx(f)] = colour::kGrey;
        return;
    }
    TokenStep[Link] = TokenSpeed;
    linkMessage_[Link].reset();
}

// --- unloading -------------------------------------------------------------------------------

void Network::Drop_Message(i16 Link, i16 Direction) {
    if (!linkMessage_[Link]) return;
    const Copy& arrived = *linkMessage_[Link];
    const Message& m = arrived.msg;

    const auto p = static_cast<i16>(LinkEndPort[Link][Direction]);
    const auto r = static_cast<i16>(panelOfPort(p));
    // Observers hear of every arrival; the record is built only when someone listens.
    const auto report = [&](Receipt receipt, Onward onward) {
        if (observer_ != nullptr) observer_->onDelivery(Delivery{Link, Direction, r, arrived, receipt, onward});
    };

    if (m.source == r) {
        report(Receipt::Home, Onward::Ended);
        return;
    }

    Receipt receipt = Receipt::Passed;
    i16& seen = MessageSeen[r][m.source][m.sequence];
    if (arrived.reflected) {
        // Every panel on a reflected copy's way back had that very copy on its way out.
        seen = 0;
        receipt = Receipt::Reflected;
    } else if (seen == -1) {
        seen = 0;
        receipt = Receipt::Second;
    } else {
        seen = -1;
        // A restored link can let a copy through to a panel that has already finished with the
        // message (beside the break, or after the turned-back copy passed): it acts only once.
        bool& acted = acted_[r][m.source][m.sequence];
        if ((m.dest == r || m.dest == kEveryPanel) && !acted) {
            acted = true;
            receipt = Receipt::Acted;
            switch (m.cond) {
                case cond::kFire: panels_->New_Fire(r, m.source); break;
                case cond::kFault: panels_->New_Fault(r, m.source); break;
                case cond::kReset: panels_->Reset_Panel(r); break;
                case cond::kNetworkBreak: panels_->ShowFaultLabel(r); break;
                default:
                    receipt = Receipt::Passed;
                    acted = false;
                    break;
            }
        }
    }

    const int n = LinkDirection[Link] > 0 ? NextLink[Link][1] : NextLink[Link][0];
    auto target = p;
    Onward onward = Onward::Forwarded;
    bool reflected = arrived.reflected;
    if (TokenStep[n] == 0) {
        // The onward port sits on the broken link and is already empty and closed.
        assert(closed_[p] && queues_[p][idx(Family::LowNet)].empty() && queues_[p][idx(Family::HiNet)].empty());
        seen = 0;
        if (reflected) {
            // Turned back once already: the copy is cut off from its sender between two breaks.
            report(receipt, Onward::Ended);
            return;
        }
        target = static_cast<i16>(LinkEndPort[Link][Direction - 1]);
        reflected = true;
        onward = Onward::Bounced;
    }

    Family f = Family::LowNet;
    Colour c = colour::kYellow;
    switch (m.cond) {
        case cond::kFire:
            f = Family::HiNet;
            c = colour::kRed;
            break;
        case cond::kReset:
            f = Family::HiNet;
            c = colour::kGreen;
            break;
        case cond::kFault:
        case cond::kNetworkBreak: break;
        case cond::kPing: c = colour::kBlue; break;
        case cond::kDemo: c = colour::kGreen; break;
        default: report(receipt, Onward::Ended); return;
    }
    auto& q = queues_[target][idx(f)];
    if (q.full()) {
        onward = Onward::Dropped;
    } else {
        q.push(Copy{m, reflected});
        countColour_[target][idx(f)] = c;
    }
    report(receipt, onward);
}

// --- reading ---------------------------------------------------------------------------------

std::string Network::countText(int port, Family f) const {
    if (closed_[port]) return {};
    return std::to_string(queueSize(port, f));
}

std::string Network::linkMessageText(int link) const {
    return linkMessage_[link] ? linkMessage_[link]->msg.text() : std::string{};
}

Colour Network::tokenColour(int link) const {
    return linkMessage_[link] ? kelvara::tokenColour(linkMessage_[link]->msg.cond) : colour::kGrey;
}

std::string Network::tokenText(int link) const {
    return linkMessage_[link] ? std::to_string(linkMessage_[link]->msg.source + 1) : std::string{};
}

bool Network::quiet() const {
    for (int l = 0; l < kLinks; ++l) {
        if (linkMessage_[l]) return false;
    }
    for (const auto& port : queues_) {
        for (const auto& q : port) {
            if (!q.empty()) return false;
        }
    }
    return true;
}

// --- changes from the link and run-control subsystems ----------------------------------------

void Network::stopToken(int link) {
    TokenStep[link] = 0;
    TokenPos[link] = 50;
    linkMessage_[link].reset();
}

void Network::restartToken(int link) {
    TokenStep[link] = TokenSpeed;
    LinkDirection[link] = 1;
    TokenPos[link] = 0;
}

void Network::closePort(int port) {
    constexpr std::array<Family, 4> kOrder{Family::LowPanel, Family::LowNet, Family::HiPanel, Family::HiNet};
    closed_[port] = true;
    for (Family f : kOrder) {
        countColour_[port][idx(f)] = colour::kGrey;
        queues_[port][idx(f)].clear();
    }
}

void Network::openPort(int port) { closed_[port] = false; }

void Network::resetQueue(int port, Family f) {
    queues_[port][idx(f)].clear();
    countColour_[port][idx(f)] = colour::kGrey;
}

void Network::resetReceipts() {
    for (auto& r : MessageSeen) {
        for (auto& s : r) s.fill(0);
    }
    for (auto& r : acted_) {
        for (auto& s : r) s.fill(false);
    }
}

}  // namespace kelvara
