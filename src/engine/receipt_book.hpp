#pragma once
// The receipt book: how much of each message every panel has received, kept for exactly as long
// as a copy of the message exists.

#include "engine/message.hpp"
#include "engine/types.hpp"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

namespace kelvara {

// What every panel holds of every message that still has a copy in a queue or on a token. It is
// keyed by the message's identity, so two messages are never taken for each other whatever
// their numbers, and it forgets a message when the message's last copy ends (home, beside a
// second break, dropped at a full queue, lost at a break, discarded by Clear) and at no other
// time; a copy the network sends again before the last one ends keeps the message. It also
// gives out the identities, and keeps with each message how many link restores had been carried
// out when it was created. Its storage is fixed: it never allocates.
class ReceiptBook {
public:
    // Nothing yet; half (one copy, another still to come); or whole (all the panel will get).
    enum class Held : std::uint8_t { Nothing, Half, Whole };

    // At most one message per queue entry and per token has a copy.
    static constexpr int kCapacity = kPorts * kFamilies * kQueueCapacity + kLinks;

    ReceiptBook();

    // The first copy of a new message came into being, after `restores` link restores in all;
    // returns the message's identity, which its other copies share.
    MessageId newMessage(std::uint32_t restores);
    // A further copy of message id came into being: stored by its sender, or appended to a
    // queue on its way.
    void addCopy(MessageId id);
    // A copy of message id arrived at panel, which now holds one copy more, or the whole message
    // when `completes` (a turned-back copy, or one at a panel beside a break, which gets no other).
    // Returns what the panel held before.
    Held receive(MessageId id, int panel, bool completes);
    // A copy of message id ended; with the last one the book forgets the message.
    void forgetCopy(MessageId id);
    // The same in two steps, so that something can be done between them: a copy ended, true when
    // it was the last; then, after any new copies were added, the message is forgotten unless it
    // has one.
    bool endCopy(MessageId id);
    void forgetUnlessCopied(MessageId id);
    // No copy of any message is left.
    void forgetAll();

    [[nodiscard]] Held held(MessageId id, int panel) const;
    // The link restores carried out before message id was created.
    [[nodiscard]] std::uint32_t restoresBefore(MessageId id) const { return restoresBefore_[slotOf(id)]; }
    [[nodiscard]] bool remembers(MessageId id) const { return slots_[slotOf(id)].id == id && id != kNewMessage; }
    // How many messages the book remembers: those with a copy somewhere.
    [[nodiscard]] int messages() const { return kSlots - freeCount_; }
    [[nodiscard]] bool empty() const { return freeCount_ == kSlots; }
    // The copies of message id the book counts (0 for one it does not remember).
    [[nodiscard]] int copies(MessageId id) const { return remembers(id) ? slots_[slotOf(id)].copies : 0; }
    // Equal books give out the same identities from here on, too.
    friend bool operator==(const ReceiptBook&, const ReceiptBook&) = default;

private:
    // An identity names its entry: its low bits are the slot, the others count the slot's uses,
    // so that no lookup needs a search and an identity comes back only after 2^23 uses of its slot.
    static constexpr int kSlotBits = 9;
    static constexpr int kSlots = 1 << kSlotBits;
    static_assert(kSlots >= kCapacity);
    static constexpr std::size_t slotOf(MessageId id) {
        return static_cast<std::uint32_t>(id) & static_cast<std::uint32_t>(kSlots - 1);
    }

    struct Entry {
        MessageId id = kNewMessage;  // the message in this slot; kNewMessage while the slot is free
        std::uint16_t copies = 0;
        std::uint16_t held = 0;  // two bits per panel
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    Entry& entry(MessageId id);

    std::array<Entry, kSlots> slots_{};
    std::array<std::uint32_t, kSlots> uses_{};
    std::array<std::uint16_t, kSlots> free_{};
    int freeCount_ = 0;
    // Beside the entries, which stay eight bytes: the link restores before each slot's message.
    std::array<std::uint32_t, kSlots> restoresBefore_{};
};

// The calls made on every arrival, inline.

inline ReceiptBook::Entry& ReceiptBook::entry(MessageId id) {
    Entry& e = slots_[slotOf(id)];
    // Every copy that can arrive or end was counted when it came into being.
    assert(e.id == id && id != kNewMessage);
    return e;
}

inline void ReceiptBook::addCopy(MessageId id) { ++entry(id).copies; }

inline ReceiptBook::Held ReceiptBook::receive(MessageId id, int panel, bool completes) {
    assert(panel >= 0 && panel < kPanels);
    auto& bits = entry(id).held;
    const int shift = 2 * panel;
    const auto before = static_cast<Held>((bits >> shift) & 3U);
    const Held after = completes || before != Held::Nothing ? Held::Whole : Held::Half;
    bits = static_cast<std::uint16_t>((bits & ~(3U << shift)) | (static_cast<unsigned>(after) << shift));
    return before;
}

inline bool ReceiptBook::endCopy(MessageId id) { return --entry(id).copies == 0; }

inline void ReceiptBook::forgetUnlessCopied(MessageId id) {
    Entry& e = entry(id);
    if (e.copies > 0) return;
    e = Entry{};
    free_[freeCount_++] = static_cast<std::uint16_t>(slotOf(id));
}

inline void ReceiptBook::forgetCopy(MessageId id) {
    if (endCopy(id)) forgetUnlessCopied(id);
}

}  // namespace kelvara
