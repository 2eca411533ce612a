#pragma once
// The network engine: ports and their queues, the six tokens, the link clock with its pings,
// and the loading and unloading of tokens at the link ends.

#include "engine/bounded_queue.hpp"
#include "engine/geometry.hpp"
#include "engine/host.hpp"
#include "engine/message.hpp"
#include "engine/message_kinds.hpp"
#include "engine/panel_actions.hpp"
#include "engine/receipt_book.hpp"
#include "engine/run_events.hpp"
#include "engine/types.hpp"

#include <array>
#include <optional>
#include <string>

namespace kelvara {
namespace test {
struct Store;
}

using PortQueue = BoundedQueue<Copy, kQueueCapacity>;

// Everything the network holds, as a plain value: a checkpoint is a copy of it, and two runs are
// in the same place exactly when their states are equal. The network's wiring is kept apart.
struct NetworkState {
    // The link clock's interval: one tick of every token.
    static constexpr int kLinkClockMs = 25;
    // The token speeds of the Slow and Normal entries: how far an empty token moves in a tick, in
    // hundredths of its link.
    static constexpr i16 kSlowSpeed = 12;
    static constexpr i16 kNormalSpeed = 100;

    // Engine variables; per-link and per-panel arrays hold 0..6, of which 0..5 are used.
    std::array<std::optional<Copy>, 7> linkMessage_{};
    std::array<i16, 7> PanelSequence{};
    i16 PingPanel = 0;
    i16 PingCountdown = 100;
    i16 TokenSpeed = kSlowSpeed;
    std::array<i16, 7> LinkDirection{};
    std::array<i16, 7> TokenPos{};
    std::array<i16, 7> TokenStep{};
    TokenGeometry geom_{};

    std::array<std::array<PortQueue, kFamilies>, kPorts> queues_{};
    std::array<std::array<Colour, kFamilies>, kPorts> countColour_{};
    std::array<bool, kPorts> closed_{};

    std::array<i16, kLinks> tokenLeft_{};
    std::array<i16, kLinks> tokenTop_{};

    std::int64_t tickCount_ = 0;
    bool pingsOn_ = false;
    Timer tmrLinks_{TimerId::Links, kLinkClockMs, true};

    ReceiptBook receipts_;

    // Link restores carried out so far, and the count as each link was last restored (0: never).
    std::uint32_t restores_ = 0;
    std::array<std::uint32_t, kLinks> restoredAt_{};

    friend bool operator==(const NetworkState&, const NetworkState&) = default;
};

class Network : private NetworkState {
public:
    using State = NetworkState;
    using State::kLinkClockMs;
    using State::kNormalSpeed;
    using State::kSlowSpeed;

    Network();
    // The wiring points back at this network's owner: a copy is made of the state alone.
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;
    ~Network() = default;

    // Wiring made once by the owner before start().
    void attach(Host* host, PanelActions* panels);
    // Where every step of every message is told, with what the simulation adds: the run's one
    // stream of events (wiring, not state: a copy of the state carries no listeners).
    [[nodiscard]] EventStream& events() { return events_; }
    [[nodiscard]] const EventStream& events() const { return events_; }
    [[nodiscard]] const State& state() const { return *this; }
    // Takes over a whole state; the wiring (host, panels, events) stays, and the host is told
    // nothing (whoever copies a whole simulation re-arms its host's timers).
    void setState(const State& s) { static_cast<State&>(*this) = s; }

    // Start-up of the window: tables, empty queues, start values, the clock on.
    void start();
    void buildGeometry();

    // A new message of this kind (a Cond) from panel to every panel: one copy on each of the
    // panel's two ports, with its current sequence number, in the queue the kinds table names
    // (startFamily); then the sequence number moves on. A copy refused by a closed port or a full
    // queue is told to the events and not retried: a caller that must not lose one checks first.
    // Returns the message's identity, kNewMessage when neither port took a copy.
    MessageId send(i16 panel, i16 kind);
    // The same with a single copy, on port only, from the port's panel.
    MessageId sendOn(i16 port, i16 kind);
    // The first of panel's two ports whose queue for a new message of this kind is full, -1 when
    // both have room (a closed port's queues are empty).
    [[nodiscard]] int fullPortFor(i16 panel, i16 kind) const {
        const Family f = startFamily(*kindOf(kind));
        for (const int port : {2 * panel, 2 * panel + 1}) {
            if (queues_[port][idx(f)].full()) return port;
        }
        return -1;
    }

    void linkTick();
    void togglePings();
    // End is an end code (LinkEndPort): loadToken loads from the port on the link (0 at end A,
    // 2 at end B), unloadToken delivers to the panel's other port (1 at end A, 3 at end B). The
    // way a token travels is LinkDirection, +1 towards end B and -1 towards end A.
    void loadToken(i16 Link, i16 End);
    void unloadToken(i16 Link, i16 End);

    // --- reading the state -------------------------------------------------------------
    [[nodiscard]] const PortQueue& queue(int port, Family f) const { return queues_[port][idx(f)]; }
    [[nodiscard]] int queueSize(int port, Family f) const { return static_cast<int>(queue(port, f).size()); }
    [[nodiscard]] bool portClosed(int port) const { return closed_[port]; }
    [[nodiscard]] Colour countColour(int port, Family f) const { return countColour_[port][idx(f)]; }

    [[nodiscard]] const std::optional<Copy>& linkMessage(int link) const { return linkMessage_[link]; }
    [[nodiscard]] i16 tokenLeft(int link) const { return tokenLeft_[link]; }
    [[nodiscard]] i16 tokenTop(int link) const { return tokenTop_[link]; }

    [[nodiscard]] i16 tokenPos(int link) const { return TokenPos[link]; }
    [[nodiscard]] i16 tokenStep(int link) const { return TokenStep[link]; }
    [[nodiscard]] i16 linkDirection(int link) const { return LinkDirection[link]; }
    [[nodiscard]] i16 tokenSpeed() const { return TokenSpeed; }
    // Ticks of the link clock since start-up, by the timer or the Step button.
    [[nodiscard]] std::int64_t tickCount() const { return tickCount_; }
    [[nodiscard]] i16 panelSequence(int panel) const { return PanelSequence[panel]; }
    [[nodiscard]] i16 pingPanel() const { return PingPanel; }
    [[nodiscard]] i16 pingCountdown() const { return PingCountdown; }
    [[nodiscard]] bool pingsOn() const { return pingsOn_; }
    // What every panel holds of each message that still has a copy about.
    [[nodiscard]] const ReceiptBook& receipts() const { return receipts_; }
    [[nodiscard]] const TokenGeometry& geometry() const { return geom_; }
    [[nodiscard]] const Timer& linksTimer() const { return tmrLinks_; }
    // True when no message waits in any queue and no token carries one.
    [[nodiscard]] bool quiet() const;
    // What the state breaks of the rules every handler keeps, told in a sentence; "" when it
    // keeps them all. Between two handlers: a closed port's queues empty and its counts grey, and
    // the two ports of a link closed together exactly while its token stands parked (empty, at
    // the middle, not moving); a moving token heading the way it steps, within a step of its
    // link; a queue's count grey exactly while it is empty; numbers in range and messages of
    // known kinds; and the receipt book counting exactly the copies in the queues and on the tokens.
    [[nodiscard]] std::string check() const;

    // --- changes made by the other subsystems --------------------------------------------
    void advanceSequence(int panel) { PanelSequence[panel] = nextSequence(PanelSequence[panel]); }
    // A broken link's token: stopped in the middle, its message lost.
    void stopToken(int link);
    // A restored link's token: empty at end A, moving towards end B at the current speed.
    void restartToken(int link);
    // Empties a port's four queues and closes it, in the order panel-low, net-low, panel-high, net-high.
    void closePort(int port);
    void openPort(int port);
    // Empties one queue and shows "0" on grey (the Clear command).
    void resetQueue(int port, Family f);
    // Drops the message on a token; it keeps moving (the Clear command).
    void emptyToken(int link) {
        if (linkMessage_[link]) tellRemoved(*linkMessage_[link], Removal::Cleared, link, -1);
        endTokenCopy(link, OnLast::Forget);
    }
    void setTokenSpeed(i16 speed) { TokenSpeed = speed; }
    // Stops or starts the link clock (RunControl, as the run is paused or restarted).
    void setLinksTimerEnabled(bool on) { tmrLinks_.setEnabled(host_, on); }
    void setPingsOn(bool on) { pingsOn_ = on; }
    void setPingCountdown(i16 v) { PingCountdown = v; }
    // A press that stores nothing because a queue of the panel is full, told to the events.
    void reportRefused(int port, Family f, const Message& m, Refusal why) { tellRefused(port, f, m, why, kNewMessage); }

    static constexpr int idx(Family f) { return static_cast<int>(f); }

private:
    // The tests' way to put a copy of any message in a queue (tests/support/store.hpp).
    friend struct test::Store;

    // The store procedures of a panel's high and low queues and of a ping. Each returns the
    // identity of the message it stores: `id` when one is given, else a new one. A message gets
    // its identity with its first copy: a store into a closed port or a full queue stores nothing
    // and returns `id` as it was. A caller that sends one message in two copies passes the first
    // store's result to the second.
    MessageId storeHigh(i16 Index, i16 Sequence, i16 Source, i16 Dest, i16 Cond, MessageId id = kNewMessage);
    MessageId storeLow(i16 Index, i16 Sequence, i16 Source, i16 Dest, i16 Cond, MessageId id = kNewMessage);
    MessageId storePing(i16 Index, i16 Sequence, i16 Source, MessageId id = kNewMessage);
    MessageId storeAt(i16 port, Family f, const Message& m, Colour c, MessageId id);
    // One copy of a new message from source at port, by the store procedure of its kind.
    MessageId storeNew(i16 port, const MessageKind& kind, i16 source, MessageId id);
    // What panel r makes of an arriving copy of a message of this kind (nullptr: none known),
    // and its action on the first copy.
    Receipt receive(const Copy& arrived, const MessageKind* kind, i16 r, bool atBreak);
    // The copy on a token, or every copy in a queue, is gone: at a link end or with a breaking
    // link (OnLast::Resend: the last copy of a message may be sent once more), or discarded by
    // Clear (OnLast::Forget).
    enum class OnLast : std::uint8_t { Resend, Forget };
    void endTokenCopy(int link, OnLast onLast);
    void discard(PortQueue& q, Removal why, int port);
    void endCopy(const Copy& c, OnLast onLast);
    // Seldom called: kept out of the tick's hot path.
    [[gnu::cold]] void resend(const Copy& last);
    // Panel holds the message of c: it sent it, or a copy of it arrived there.
    [[nodiscard]] bool holds(const Copy& c, int panel) const;

    // Each event is built only when someone listens: otherwise a tick pays one test per step.
    // An event of message m (with identity id) at port (-1: none), in this tick.
    [[nodiscard]] RunEvent eventAt(EventKind kind, int port, const Message& m, MessageId id) const;
    // Kept out of the tick's own code, which pays only the test of listened() where none listens.
    [[gnu::noinline]] void tellLoaded(int link, int end, Family f, const Copy& c);
    [[gnu::noinline]] void tellDelivered(int link, int end, const Copy& arrived, Receipt receipt, Onward onward);
    void tellRefused(int port, Family f, const Message& m, Refusal why, MessageId id);
    void tellRemoved(const Copy& c, Removal why, int link, int port);

    Host* host_ = nullptr;
    PanelActions* panels_ = nullptr;
    EventStream events_;
};

}  // namespace kelvara
