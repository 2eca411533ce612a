#include "engine/receipt_book.hpp"

#include <cassert>

namespace kelvara {

std::size_t ReceiptBook::find(MessageId id) const {
    for (std::size_t s = home(id);; s = next(s)) {
        if (slots_[s].id == id) return s;
        if (slots_[s].id == kNewMessage) return kSlots;
    }
}

void ReceiptBook::addCopy(MessageId id) {
    assert(id != kNewMessage);
    std::size_t s = home(id);
    for (; slots_[s].id != kNewMessage; s = next(s)) {
        if (slots_[s].id == id) {
            ++slots_[s].copies;
            return;
        }
    }
    assert(count_ < kCapacity);
    slots_[s] = Entry{id, 1, 0};
    ++count_;
}

ReceiptBook::Held ReceiptBook::receive(MessageId id, int panel, bool completes) {
    assert(panel >= 0 && panel < kPanels);
    const std::size_t s = find(id);
    // Every copy that can arrive was counted when it came into being.
    assert(s != kSlots);
    if (s == kSlots) return Held::Nothing;
    const int shift = 2 * panel;
    auto& bits = slots_[s].held;
    const auto before = static_cast<Held>((bits >> shift) & 3U);
    const Held after = completes || before != Held::Nothing ? Held::Whole : Held::Half;
    bits = static_cast<std::uint16_t>((bits & ~(3U << shift)) | (static_cast<unsigned>(after) << shift));
    return before;
}

void ReceiptBook::forgetCopy(MessageId id) {
    const std::size_t s = find(id);
    assert(s != kSlots);
    if (s == kSlots) return;
    if (--slots_[s].copies == 0) erase(s);
}

void ReceiptBook::forgetAll() {
    slots_.fill(Entry{});
    count_ = 0;
}

ReceiptBook::Held ReceiptBook::held(MessageId id, int panel) const {
    const std::size_t s = find(id);
    if (s == kSlots) return Held::Nothing;
    return static_cast<Held>((slots_[s].held >> (2 * panel)) & 3U);
}

void ReceiptBook::erase(std::size_t slot) {
    // Backward-shift deletion: move up every later entry of the run that may sit in the freed
    // slot, so that no search stops early at a hole.
    std::size_t hole = slot;
    for (std::size_t s = next(hole); slots_[s].id != kNewMessage; s = next(s)) {
        const std::size_t h = home(slots_[s].id);
        // The entry stays when its home lies cyclically in (hole, s].
        const bool stays = hole <= s ? (hole < h && h <= s) : (hole < h || h <= s);
        if (stays) continue;
        slots_[hole] = slots_[s];
        hole = s;
    }
    slots_[hole] = Entry{};
    --count_;
}

}  // namespace kelvara
