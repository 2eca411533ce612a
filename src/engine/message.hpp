#pragma once
// A message as it travels the ring: four signed 16-bit fields with a fixed text form.

#include "engine/types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvara {

// Kinds of message (the Cond field); engine/message_kinds.hpp says what each one does.
namespace cond {
inline constexpr i16 kFire = 1;
inline constexpr i16 kFault = 2;
inline constexpr i16 kReset = 3;
inline constexpr i16 kNetworkBreak = 4;
inline constexpr i16 kPing = 5;
inline constexpr i16 kDemo = 6;
}  // namespace cond

inline constexpr i16 kEveryPanel = -1;

struct Message {
    i16 source = 0;
    i16 sequence = 0;
    i16 dest = kEveryPanel;
    i16 cond = 0;

    // " 0, 1,-1, 1": each field with a leading blank when not negative, joined by commas.
    [[nodiscard]] std::string text() const;
    // Reads the text form back; nullopt unless it is four numbers separated by three commas.
    static std::optional<Message> parse(std::string_view text);

    friend bool operator==(const Message&, const Message&) = default;
};

// The identity of one message a panel created: every copy of that message carries it, and no
// other message has it while any of those copies exists. The sequence number cannot serve: a
// sender reuses it every 21 messages, and under load an old copy may still be travelling then.
// The identity is never shown and changes nothing of the text.
enum class MessageId : std::uint32_t {};

// Given to a store procedure: the message is a new one and gets an identity of its own.
inline constexpr MessageId kNewMessage{0};

// One copy of a message in flight. Copies that have been turned back at a broken link are
// marked, because the panels they pass on the way back have already had them.
struct Copy {
    Message msg;
    bool reflected = false;
    MessageId id = kNewMessage;

    friend bool operator==(const Copy&, const Copy&) = default;
};

}  // namespace kelvara
