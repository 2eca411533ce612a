#pragma once
// The receipt book: how much of each message every panel has received, kept for exactly as long
// as a copy of the message exists.

#include "engine/message.hpp"
#include "engine/types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvara {

// What every panel holds of every message that still has a copy in a queue or on a token. It is
// keyed by the message's identity, so two messages are never taken for each other whatever
// their numbers, and it forgets a message when the message's last copy ends (home, beside a
// second break, dropped at a full queue, lost at a break, discarded by Clear) and at no other
// time. Its storage is fixed: it never allocates.
class ReceiptBook {
public:
    // Nothing yet; half (one copy, another still to come); or whole (all the panel will get).
    enum class Held : std::uint8_t { Nothing, Half, Whole };

    // At most one message per queue entry and per token has a copy.
    static constexpr int kCapacity = kPorts * kFamilies * kQueueCapacity + kLinks;

    // A copy of message id came into being: stored by its sender, or appended to a queue on its way.
    void addCopy(MessageId id);
    // A copy of message id arrived at panel, which now holds one copy more, or the whole message
    // when `completes` (a turned-back copy, or one at a panel beside a break, which gets no other).
    // Returns what the panel held before.
    Held receive(MessageId id, int panel, bool completes);
    // A copy of message id ended; with the last one the book forgets the message.
    void forgetCopy(MessageId id);
    // No copy of any message is left.
    void forgetAll();

    [[nodiscard]] Held held(MessageId id, int panel) const;
    [[nodiscard]] bool remembers(MessageId id) const { return find(id) != kSlots; }
    // How many messages the book remembers: those with a copy somewhere.
    [[nodiscard]] int messages() const { return count_; }
    [[nodiscard]] bool empty() const { return count_ == 0; }

private:
    struct Entry {
        MessageId id = kNewMessage;  // kNewMessage marks a free slot
        std::uint16_t copies = 0;
        std::uint16_t held = 0;  // two bits per panel
    };

    // Open addressing on the identity; twice the capacity keeps the probe runs short, and the
    // identities count up, so the live ones spread over the slots almost evenly.
    static constexpr std::size_t kSlots = 1024;
    static_assert(kSlots >= 2 * static_cast<std::size_t>(kCapacity) && (kSlots & (kSlots - 1)) == 0);
    static constexpr std::size_t home(MessageId id) { return static_cast<std::size_t>(id) & (kSlots - 1); }
    static constexpr std::size_t next(std::size_t slot) { return (slot + 1) & (kSlots - 1); }

    // The slot holding id, or kSlots.
    [[nodiscard]] std::size_t find(MessageId id) const;
    void erase(std::size_t slot);

    std::array<Entry, kSlots> slots_{};
    int count_ = 0;
};

}  // namespace kelvara
