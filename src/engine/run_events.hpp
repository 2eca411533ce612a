#pragma once
// The run's events, one model for every front end: each step of each message as the network takes
// it, and what the simulation adds (the user's commands, the links, pings, speed and clock, a
// lesson's checks), as one small fixed record; and the stream that hands every event, as it
// happens, to each of its listeners (the History's store, the trace tool's printers, its --log,
// a test's log).

#include "engine/host.hpp"
#include "engine/message.hpp"
#include "engine/types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kelvara {

// What a token arriving at a link end did with its copy, and where the copy went from there.
enum class Receipt : std::uint8_t { Acted, Passed, Second, Reflected, Home };
enum class Onward : std::uint8_t { Forwarded, Bounced, Dropped, Ended };

// Why a store put no copy in a queue, and why a copy ended before it arrived anywhere.
enum class Refusal : std::uint8_t { PortClosed, QueueFull };
enum class Removal : std::uint8_t { LostWithLink, Cleared };

// The network tells Created to Removed and Resent; the simulation the rest.
enum class EventKind : std::uint8_t {
    Command,       // the user performed a command (command: its place in commands())
    Created,       // a copy of a new message was queued at panel (port, family)
    Refused,       // a new message found no room (detail: a Refusal)
    Loaded,        // a token took a copy from a queue (link, port, family)
    Delivered,     // a token brought a copy to a panel (detail: Receipt, onward: Onward)
    Removed,       // a copy was lost with a breaking link or discarded by Clear (detail: Removal)
    LinkBroken,    // link
    LinkRestored,  // link
    PingsOn,
    PingsOff,
    Speed,     // speed: the token speed now
    Paused,    // the link clock stopped
    Resumed,   // the link clock runs again
    Resent,    // a panel sent a message again over a restored link (onward: queued or dropped)
    Branched,  // a command in the past went on from here; the run it replaced is kept as the run left
    Exercise,  // a lesson's check, the learner's answer, a hint or a task's end (detail: ExerciseStep;
               // onward: 1 right or held; command: the lesson's line; panel, link or port: the answer)
};

struct RunEvent {
    std::uint64_t step = 0;  // the moment it led to (the journal's Moment: the state after the input it happened in)
    Ms time = 0;             // its simulated time
    std::int64_t tick = 0;   // the link-clock tick it happened in
    Message msg{};           // the message concerned
    MessageId id = kNewMessage;  // that message's identity (kNewMessage: a store refused before it had one)
    EventKind kind = EventKind::Command;
    std::uint8_t detail = 0;  // Receipt, Refusal or Removal; a command's kByUser or kByLesson
    std::uint8_t onward = 0;  // Onward of a delivery
    std::int8_t panel = -1;   // the panel it happened at
    std::int8_t link = -1;
    std::int8_t port = -1;
    std::int8_t end = -1;  // a delivery's end code (1 at end A, 3 at end B), a load's (0 or 2)
    Family family = Family::HiPanel;
    bool reflected = false;
    bool atBreak = false;  // a delivery beside a broken link: its onward port is closed
    std::int16_t speed = 0;
    std::uint16_t command = 0;
};

static_assert(std::is_trivially_copyable_v<RunEvent> && std::is_trivially_destructible_v<RunEvent>);

// A Delivered event read as an arrival: what the network's tests and the trace's lines look at.
struct Delivery {
    i16 link = 0;
    i16 end = 0;    // end code of the port the copy goes on from: 1 at end A, 3 at end B
    i16 panel = 0;  // the receiving panel
    Copy copy;      // as it arrived, with the identity of its message
    Receipt receipt = Receipt::Passed;
    Onward onward = Onward::Forwarded;

    static Delivery of(const RunEvent& e) {
        return Delivery{e.link,
                        e.end,
                        e.panel,
                        Copy{e.msg, e.reflected, e.id},
                        static_cast<Receipt>(e.detail),
                        static_cast<Onward>(e.onward)};
    }
};

// A Resent event read as the copy a panel sent once more when the last copy of its message ended
// (see Network::resend): queued (Forwarded) or refused by a full queue (Dropped).
struct Resend {
    i16 link = 0;
    i16 end = 0;    // the holder's end of the link: 0 at end A, 2 at end B
    i16 panel = 0;  // the panel that holds the message and sends the copy
    Copy copy;      // as queued, with the identity of its message
    Onward onward = Onward::Forwarded;

    static Resend of(const RunEvent& e) {
        return Resend{e.link, e.end, e.panel, Copy{e.msg, false, e.id}, static_cast<Onward>(e.onward)};
    }
};

// Tells each event, as it happens, to every listener in the order they began to listen. The
// listeners are a short fixed list of plain function references (a function and the object it
// is for), so telling allocates nothing and costs one call per listener; with none, the network
// does not build its events at all. A listener is called in the middle of the handler that made
// the event, so it only records: it never changes the run. Listeners are added and removed
// between events, never while one is told.
class EventStream {
public:
    using Call = void (*)(void* listener, const RunEvent& e);
    static constexpr std::size_t kMaxListeners = 8;

    // From now on `call(to, e)` hears every event; false, and nothing changes, when the list is full.
    bool listen(void* to, Call call) {
        if (count_ == kMaxListeners) return false;
        listeners_[count_++] = Listener{to, call};
        return true;
    }
    // The same with a member function of T: listen<&T::heard>(t).
    template <auto Method, class T>
    bool listen(T& to) {
        return listen(&to, [](void* p, const RunEvent& e) { (static_cast<T*>(p)->*Method)(e); });
    }
    // `to` hears no more; the others keep their order.
    void stop(const void* to) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            if (listeners_[i].to != to) listeners_[kept++] = listeners_[i];
        }
        count_ = kept;
    }
    [[nodiscard]] bool listened() const { return count_ > 0; }
    [[nodiscard]] std::size_t listeners() const { return count_; }

    // The input the run is taking: its moment and simulated time, stamped on every event told
    // until the next (the History sets them as it journals each input; left alone, both stay 0).
    void setInput(std::uint64_t step, Ms time) {
        step_ = step;
        time_ = time;
    }

    // Stamps e with the input it happened in and tells it to every listener.
    void tell(RunEvent& e) const {
        e.step = step_;
        e.time = time_;
        for (std::size_t i = 0; i < count_; ++i) listeners_[i].call(listeners_[i].to, e);
    }

private:
    struct Listener {
        void* to = nullptr;
        Call call = nullptr;
    };
    std::array<Listener, kMaxListeners> listeners_{};
    std::size_t count_ = 0;
    std::uint64_t step_ = 0;
    Ms time_ = 0;
};

}  // namespace kelvara
