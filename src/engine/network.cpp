#include "engine/network.hpp"

#include "engine/topology.hpp"

#include <algorithm>
#include <cassert>

namespace kelvara {
namespace {

// With pings on, a pair goes out every 500 ticks (12.5 s of the link clock), panel by panel, so
// each panel pings every 3000 ticks. Switching pings on sends the first pair sooner: on the 25th
// tick.
constexpr i16 kPingIntervalTicks = 500;
constexpr i16 kFirstPingTicks = 25;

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
}

void Network::attach(Host* host, PanelActions* panels) {
    host_ = host;
    panels_ = panels;
    tmrLinks_.arm(host);
}

void Network::buildGeometry() {
    // The end-port and next-link tables are compile-time constants; only the geometry is built.
    geom_ = computeTokenGeometry();
}

void Network::start() {
    // The link clock needs no start here: tmrLinks_ is made enabled and starts ticking when it is
    // attached to the host, and start() runs once, on a network just made.
    buildGeometry();
    for (auto& port : queues_) {
        for (auto& q : port) q.clear();
    }
    for (auto& token : linkMessage_) token.reset();
    // No message exists yet.
    receipts_.forgetAll();
    for (int i = 0; i < kPanels; ++i) {
        PanelSequence[i] = 1;
        LinkDirection[i] = 1;
        TokenStep[i] = kSlowSpeed;
    }
    TokenSpeed = kSlowSpeed;
    constexpr std::array<i16, kLinks> kStartPos{3, 51, 90, 15, 45, 81};
    for (int l = 0; l < kLinks; ++l) TokenPos[l] = kStartPos[l];
    PingPanel = 0;
    PingCountdown = 100;
}

// --- storing ---------------------------------------------------------------------------------

MessageId Network::storeAt(i16 port, Family f, const Message& m, Colour c, MessageId id) {
    // A closed port belongs to a broken link; nothing is queued there.
    auto& q = queues_[port][idx(f)];
    if (closed_[port] || q.full()) {
        tellRefused(port, f, m, closed_[port] ? Refusal::PortClosed : Refusal::QueueFull, id);
        return id;
    }
    // A message gets its identity with its first copy.
    if (id == kNewMessage) {
        id = receipts_.newMessage(restores_);
    } else {
        receipts_.addCopy(id);
    }
    q.push(Copy{m, false, id});
    countColour_[port][idx(f)] = c;
    if (events_.listened()) {
        RunEvent e = eventAt(EventKind::Created, port, m, id);
        e.family = f;
        events_.tell(e);
    }
    return id;
}

MessageId Network::storeHigh(i16 Index, i16 Sequence, i16 Source, i16 Dest, i16 Cond, MessageId id) {
    return storeAt(Index, Family::HiPanel, Message{Source, Sequence, Dest, Cond}, colour::kRed, id);
}

MessageId Network::storeLow(i16 Index, i16 Sequence, i16 Source, i16 Dest, i16 Cond, MessageId id) {
    return storeAt(Index, Family::LowPanel, Message{Source, Sequence, Dest, Cond}, colour::kYellow, id);
}

MessageId Network::storePing(i16 Index, i16 Sequence, i16 Source, MessageId id) {
    // A ping starts in the network queue its kind travels on.
    constexpr const MessageKind& ping = *kindOf(cond::kPing);
    return storeAt(Index, ping.onward, Message{Source, Sequence, kEveryPanel, ping.cond}, ping.countColour, id);
}

MessageId Network::storeNew(i16 port, const MessageKind& kind, i16 source, MessageId id) {
    const i16 sequence = PanelSequence[source];
    if (kind.fromCard) return storePing(port, sequence, source, id);
    if (highPriority(kind)) return storeHigh(port, sequence, source, kEveryPanel, kind.cond, id);
    return storeLow(port, sequence, source, kEveryPanel, kind.cond, id);
}

MessageId Network::send(i16 panel, i16 kind) {
    const MessageKind* k = kindOf(kind);
    assert(k != nullptr);
    // Both copies are one message: the second store takes the first one's identity.
    MessageId id = storeNew(static_cast<i16>(2 * panel), *k, panel, kNewMessage);
    id = storeNew(static_cast<i16>(2 * panel + 1), *k, panel, id);
    advanceSequence(panel);
    return id;
}

MessageId Network::sendOn(i16 port, i16 kind) {
    const MessageKind* k = kindOf(kind);
    assert(k != nullptr);
    const auto panel = static_cast<i16>(panelOfPort(port));
    const MessageId id = storeNew(port, *k, panel, kNewMessage);
    advanceSequence(panel);
    return id;
}

// --- the clock -------------------------------------------------------------------------------

// A tick leaves the clock as it is: the clock runs exactly while Step is disabled (the run
// control switches the two together), so there is never a stopped clock to start again here.
void Network::linkTick() {
    ++tickCount_;
    for (i16 L = 0; L < kLinks; ++L) {
        // At an end the token delivers towards that panel's other port, then loads from the port
        // on the link (end codes 3 and 2 at end B, 1 and 0 at end A).
        if (LinkDirection[L] > 0 && TokenPos[L] >= 100) {
            unloadToken(L, 3);
            loadToken(L, 2);
            LinkDirection[L] = -1;
            TokenStep[L] = static_cast<i16>(-TokenStep[L]);
            TokenPos[L] = 100;
        } else if (LinkDirection[L] <= 0 && TokenPos[L] <= 0) {
            unloadToken(L, 1);
            loadToken(L, 0);
            LinkDirection[L] = 1;
            TokenPos[L] = 0;
        }
        TokenPos[L] = add16(TokenPos[L], TokenStep[L]);
        tokenLeft_[L] = add16(mul16(geom_.leftStep[L], TokenPos[L]), geom_.leftStart[L]);
        tokenTop_[L] = add16(mul16(geom_.topStep[L], TokenPos[L]), geom_.topStart[L]);
    }

    if (pingsOn_) {
        // The countdown counts the ticks to wait, this one included: a pair goes out on the tick
        // that finds it at 1 or less, and it stays there while a full queue holds the pair back.
        if (PingCountdown > 1) {
            --PingCountdown;
        } else {
            // A full queue on either port postpones the pair; the same panel tries next tick.
            if (fullPortFor(PingPanel, cond::kPing) < 0) {
                send(PingPanel, cond::kPing);
                PingPanel = PingPanel >= 5 ? i16{0} : static_cast<i16>(PingPanel + 1);
                PingCountdown = kPingIntervalTicks;
            }
        }
    }
}

void Network::togglePings() {
    if (pingsOn_) {
        pingsOn_ = false;
    } else {
        pingsOn_ = true;
        PingCountdown = kFirstPingTicks;
    }
}

// --- loading ---------------------------------------------------------------------------------

void Network::loadToken(i16 Link, i16 End) {
    const int q = LinkEndPort[Link][End];
    // The copy just delivered at this end leaves the token: it goes on, if at all, from a queue.
    endTokenCopy(Link, OnLast::Resend);
    // A loaded token moves at a third of the speed, so that at Slow a message can be followed
    // along its link: a step of 4 (12 / 3) reaches the far end in 25 ticks, an empty token in 9.
    // At Normal every token crosses in one tick, loaded or not. The step is set before loading
    // and put back to the full speed below if nothing was waiting.
    TokenStep[Link] = TokenSpeed;
    if (TokenSpeed != kNormalSpeed) TokenStep[Link] = roundHalfEven(static_cast<double>(TokenSpeed) / 3.0);

    // Messages in transit before the panel's own, every high-priority one before any low one.
    constexpr std::array<Family, 4> kOrder{Family::HiNet, Family::HiPanel, Family::LowNet, Family::LowPanel};
    for (Family f : kOrder) {
        auto& queue = queues_[q][idx(f)];
        if (queue.empty()) continue;
        linkMessage_[Link] = queue.front();
        queue.pop();
        if (events_.listened()) tellLoaded(Link, End, f, *linkMessage_[Link]);
        if (queue.empty()) countColour_[q][idx(f)] = colour::kGrey;
        return;
    }
    TokenStep[Link] = TokenSpeed;
}

// --- unloading -------------------------------------------------------------------------------

void Network::unloadToken(i16 Link, i16 End) {
    if (!linkMessage_[Link]) return;
    const Copy& arrived = *linkMessage_[Link];
    const Message& m = arrived.msg;

    const auto p = static_cast<i16>(LinkEndPort[Link][End]);
    const auto r = static_cast<i16>(panelOfPort(p));
    const auto report = [&](Receipt receipt, Onward onward) {
        if (events_.listened()) tellDelivered(Link, End, arrived, receipt, onward);
    };

    if (m.source == r) {
        report(Receipt::Home, Onward::Ended);
        return;
    }

    const MessageKind* kind = kindOf(m.cond);
    const int n = LinkDirection[Link] > 0 ? NextLink[Link][1] : NextLink[Link][0];
    const bool atBreak = TokenStep[n] == 0;
    const Receipt receipt = receive(arrived, kind, r, atBreak);

    auto target = p;
    Onward onward = Onward::Forwarded;
    bool reflected = arrived.reflected;
    if (atBreak) {
        // The onward port sits on the broken link and is already empty and closed.
        assert(closed_[p] && queues_[p][idx(Family::LowNet)].empty() && queues_[p][idx(Family::HiNet)].empty());
        if (reflected) {
            // Turned back once already: the copy is cut off from its sender between two breaks.
            report(receipt, Onward::Ended);
            return;
        }
        target = static_cast<i16>(LinkEndPort[Link][End - 1]);
        reflected = true;
        onward = Onward::Bounced;
    }

    if (kind == nullptr) {
        report(receipt, Onward::Ended);
        return;
    }
    auto& q = queues_[target][idx(kind->onward)];
    if (q.full()) {
        onward = Onward::Dropped;
    } else {
        q.push(Copy{m, reflected, arrived.id});
        receipts_.addCopy(arrived.id);
        countColour_[target][idx(kind->onward)] = kind->countColour;
    }
    report(receipt, onward);
}

Receipt Network::receive(const Copy& arrived, const MessageKind* kind, i16 r, bool atBreak) {
    using Held = ReceiptBook::Held;
    // Beside a break the panel gets this copy only, for it goes back towards its sender from here.
    const Held before = receipts_.receive(arrived.id, r, arrived.reflected || atBreak);
    // Every panel on a turned-back copy's way had that very copy on its way out.
    if (arrived.reflected) return Receipt::Reflected;
    if (before == Held::Half) return Receipt::Second;
    // A copy after the whole message (a link restored while the copies travelled lets one
    // through) is passed on like any later copy.
    if (before == Held::Whole) return Receipt::Passed;
    const Message& m = arrived.msg;
    if (kind == nullptr || kind->act == nullptr || (m.dest != r && m.dest != kEveryPanel)) return Receipt::Passed;
    kind->act(*panels_, r, m.source);
    return Receipt::Acted;
}

// --- reading ---------------------------------------------------------------------------------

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

std::string Network::check() const {
    const auto at = [](const char* what, int n) { return std::string(what) + " " + std::to_string(n) + ": "; };
    for (int p = 0; p < kPorts; ++p) {
        for (int f = 0; f < kFamilies; ++f) {
            const PortQueue& q = queues_[p][f];
            if (q.size() > PortQueue::capacity()) return at("port", p) + "a queue holds more than it can";
            if (closed_[p] && !q.empty()) return at("port", p) + "a closed port holds copies";
            if (q.empty() != (countColour_[p][f] == colour::kGrey))
                return at("port", p) + "a count is grey while its queue holds copies, or not grey while it is empty";
        }
    }
    for (int l = 0; l < kLinks; ++l) {
        const bool closedA = closed_[LinkEndPort[l][0]];
        if (closedA != closed_[LinkEndPort[l][2]]) return at("link", l) + "one end's port is closed, the other open";
        const i16 step = TokenStep[l];
        if (closedA != (step == 0)) return at("link", l) + "the token moves on a closed link, or stands on an open one";
        if (step == 0) {
            if (TokenPos[l] != 50 || linkMessage_[l]) return at("link", l) + "the stopped token is not parked empty";
            continue;
        }
        const int s = step < 0 ? -step : step;
        if ((step > 0) != (LinkDirection[l] > 0) || s > kNormalSpeed)
            return at("link", l) + "the token steps against its direction, or too far";
        if (TokenPos[l] < 1 - s || TokenPos[l] > 99 + s) return at("link", l) + "the token is off its link";
        if (restoredAt_[l] > restores_) return at("link", l) + "restored after the last restore";
    }
    for (int p = 0; p < kPanels; ++p) {
        if (PanelSequence[p] < 0 || PanelSequence[p] >= kSequences) return at("panel", p) + "sequence out of range";
    }
    if (PingPanel < 0 || PingPanel >= kPanels) return "the next ping's panel is out of range";
    // Every copy that exists, counted by identity against the book.
    std::array<MessageId, ReceiptBook::kCapacity> ids{};
    std::size_t n = 0;
    const auto validMessage = [](const Message& m) {
        return m.source >= 0 && m.source < kPanels && m.sequence >= 0 && m.sequence < kSequences &&
               (m.dest == kEveryPanel || (m.dest >= 0 && m.dest < kPanels)) && kindOf(m.cond) != nullptr;
    };
    for (int l = 0; l < kLinks; ++l) {
        if (!linkMessage_[l]) continue;
        if (!validMessage(linkMessage_[l]->msg)) return at("link", l) + "the token carries a message that cannot be";
        ids[n++] = linkMessage_[l]->id;
    }
    for (int p = 0; p < kPorts; ++p) {
        for (const PortQueue& q : queues_[p]) {
            for (std::size_t i = 0; i < q.size(); ++i) {
                if (!validMessage(q.at(i).msg)) return at("port", p) + "a queue holds a message that cannot be";
                ids[n++] = q.at(i).id;
            }
        }
    }
    std::sort(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n));
    int messages = 0;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j < n && ids[j] == ids[i]) ++j;
        if (receipts_.copies(ids[i]) != static_cast<int>(j - i)) {
            return at("message", static_cast<int>(ids[i])) + "the receipt book counts " +
                   std::to_string(receipts_.copies(ids[i])) + " copies, the network holds " + std::to_string(j - i);
        }
        ++messages;
        i = j;
    }
    if (messages != receipts_.messages()) {
        return "the receipt book remembers " + std::to_string(receipts_.messages()) + " messages, the network holds " +
               std::to_string(messages);
    }
    return {};
}

// --- changes from the link and run-control subsystems ----------------------------------------

void Network::stopToken(int link) {
    TokenStep[link] = 0;
    TokenPos[link] = 50;
    if (linkMessage_[link]) tellRemoved(*linkMessage_[link], Removal::LostWithLink, link, -1);
    endTokenCopy(link, OnLast::Resend);
}

void Network::restartToken(int link) {
    TokenStep[link] = TokenSpeed;
    LinkDirection[link] = 1;
    TokenPos[link] = 0;
    restoredAt_[link] = ++restores_;
}

void Network::closePort(int port) {
    constexpr std::array<Family, 4> kOrder{Family::LowPanel, Family::LowNet, Family::HiPanel, Family::HiNet};
    closed_[port] = true;
    for (Family f : kOrder) {
        countColour_[port][idx(f)] = colour::kGrey;
        discard(queues_[port][idx(f)], Removal::LostWithLink, port);
    }
}

void Network::openPort(int port) { closed_[port] = false; }

void Network::resetQueue(int port, Family f) {
    discard(queues_[port][idx(f)], Removal::Cleared, port);
    countColour_[port][idx(f)] = colour::kGrey;
}

// --- copies that end ----------------------------------------------------------------------------

void Network::endTokenCopy(int link, OnLast onLast) {
    if (!linkMessage_[link]) return;
    endCopy(*linkMessage_[link], onLast);
    linkMessage_[link].reset();
}

void Network::discard(PortQueue& q, Removal why, int port) {
    // Front first; a copy sent once more goes to a port of a link in service, never to this one.
    const OnLast onLast = why == Removal::Cleared ? OnLast::Forget : OnLast::Resend;
    for (std::size_t i = 0; i < q.size(); ++i) {
        tellRemoved(q.at(i), why, -1, port);
        endCopy(q.at(i), onLast);
    }
    q.clear();
}

void Network::endCopy(const Copy& c, OnLast onLast) {
    if (onLast == OnLast::Forget) {
        receipts_.forgetCopy(c.id);
        return;
    }
    if (!receipts_.endCopy(c.id)) return;
    // The last copy: only a link restored after the message was created can call for a new one.
    if (receipts_.restoresBefore(c.id) != restores_) resend(c);
    receipts_.forgetUnlessCopied(c.id);
}

// The last copy of a message is ending. Its copies set out along the ring as it stood then, so a
// link restored since may join a panel that never had the message to one that has: over every
// such link in service, L0 to L5, the panel at the end that holds the message sends a new copy
// towards the end that holds nothing of it. The message lives on with those copies, and the end
// of the last of them looks again. Pings and demonstration messages are not sent again.
void Network::resend(const Copy& last) {
    const MessageKind* kind = kindOf(last.msg.cond);
    if (kind == nullptr || kind->act == nullptr) return;
    const std::uint32_t created = receipts_.restoresBefore(last.id);
    for (int L = 0; L < kLinks; ++L) {
        if (TokenStep[L] == 0 || restoredAt_[L] <= created) continue;
        const int a = panelOfPort(LinkEndPort[L][0]);
        const int b = panelOfPort(LinkEndPort[L][2]);
        const bool aHolds = holds(last, a);
        if (aHolds == holds(last, b)) continue;
        const auto end = static_cast<i16>(aHolds ? 0 : 2);
        const int port = LinkEndPort[L][end];
        auto& q = queues_[port][idx(kind->onward)];
        Onward onward = Onward::Forwarded;
        if (q.full()) {
            onward = Onward::Dropped;
        } else {
            q.push(Copy{last.msg, false, last.id});
            receipts_.addCopy(last.id);
            countColour_[port][idx(kind->onward)] = kind->countColour;
        }
        // The sender is the holder, the panel of the port it queues at.
        if (events_.listened()) {
            RunEvent e = eventAt(EventKind::Resent, port, last.msg, last.id);
            e.link = static_cast<std::int8_t>(L);
            e.end = static_cast<std::int8_t>(end);
            e.onward = static_cast<std::uint8_t>(onward);
            e.family = kind->onward;
            events_.tell(e);
        }
    }
}

RunEvent Network::eventAt(EventKind kind, int port, const Message& m, MessageId id) const {
    RunEvent e;
    e.kind = kind;
    e.msg = m;
    e.id = id;
    e.tick = tickCount_;
    e.port = static_cast<std::int8_t>(port);
    e.panel = static_cast<std::int8_t>(port < 0 ? -1 : panelOfPort(port));
    return e;
}

void Network::tellLoaded(int link, int end, Family f, const Copy& c) {
    RunEvent e = eventAt(EventKind::Loaded, LinkEndPort[link][end], c.msg, c.id);
    e.link = static_cast<std::int8_t>(link);
    e.end = static_cast<std::int8_t>(end);
    e.family = f;
    e.reflected = c.reflected;
    events_.tell(e);
}

void Network::tellDelivered(int link, int end, const Copy& arrived, Receipt receipt, Onward onward) {
    // With the queue family a copy of its kind goes on in, and whether its way on is closed.
    const int p = LinkEndPort[link][end];
    RunEvent e = eventAt(EventKind::Delivered, p, arrived.msg, arrived.id);
    e.link = static_cast<std::int8_t>(link);
    e.end = static_cast<std::int8_t>(end);
    e.reflected = arrived.reflected;
    e.detail = static_cast<std::uint8_t>(receipt);
    e.onward = static_cast<std::uint8_t>(onward);
    e.atBreak = closed_[p];
    if (const MessageKind* k = kindOf(arrived.msg.cond)) e.family = k->onward;
    events_.tell(e);
}

void Network::tellRefused(int port, Family f, const Message& m, Refusal why, MessageId id) {
    if (!events_.listened()) return;
    RunEvent e = eventAt(EventKind::Refused, port, m, id);
    e.family = f;
    e.detail = static_cast<std::uint8_t>(why);
    events_.tell(e);
}

void Network::tellRemoved(const Copy& c, Removal why, int link, int port) {
    if (!events_.listened()) return;
    RunEvent e = eventAt(EventKind::Removed, port, c.msg, c.id);
    e.link = static_cast<std::int8_t>(link);
    e.detail = static_cast<std::uint8_t>(why);
    e.reflected = c.reflected;
    events_.tell(e);
}

bool Network::holds(const Copy& c, int panel) const {
    return c.msg.source == panel || receipts_.held(c.id, panel) != ReceiptBook::Held::Nothing;
}

}  // namespace kelvara
