/*
 * Gives out message identities from a stack of free slots, which forgetUnlessCopied in the header
 * refills, and reads back how much of a message a panel holds.
 */
#include "engine/receipt_book.hpp"

#include <cassert>

namespace kelvara {

ReceiptBook::ReceiptBook() { forgetAll(); }

MessageId ReceiptBook::newMessage(std::uint32_t restores) {
    assert(freeCount_ > 0);
    const std::uint16_t s = free_[--freeCount_];
    // The use count wraps within its 23 bits and skips 0, so an identity is never kNewMessage.
    constexpr std::uint32_t kUseMask = (1U << (32 - kSlotBits)) - 1;
    std::uint32_t& uses = uses_[s];
    uses = (uses & kUseMask) == kUseMask ? 1 : uses + 1;
    // The third use of slot 5 gives 3 * 512 + 5 = 1541.
    const auto id = static_cast<MessageId>(uses << kSlotBits | s);
    slots_[s] = Entry{id, 1, 0};
    restoresBefore_[s] = restores;
    return id;
}

void ReceiptBook::forgetAll() {
    slots_.fill(Entry{});
    // Descending, so that slot 0 is popped first; uses_ keeps counting, so identities from before
    // the clearing do not match the slots' next messages.
    for (int i = 0; i < kSlots; ++i) free_[i] = static_cast<std::uint16_t>(kSlots - 1 - i);
    freeCount_ = kSlots;
}

ReceiptBook::Held ReceiptBook::held(MessageId id, int panel) const {
    if (!remembers(id)) return Held::Nothing;
    return static_cast<Held>((slots_[slotOf(id)].held >> (2 * panel)) & 3U);
}

}  // namespace kelvara
