#pragma once
// A message as it travels the ring: four signed 16-bit fields with a fixed text form.

#include "engine/types.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kelvara {

// Kinds of message (the Cond field).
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

// One copy of a message in flight. Copies that have been turned back at a broken link are
// marked, because the panels they pass on the way back have already had them.
struct Copy {
    Message msg;
    bool reflected = false;

    friend bool operator==(const Copy&, const Copy&) = default;
};

// Colour a token takes for a message of this kind.
constexpr Colour tokenColour(i16 kind) {
    switch (kind) {
        case cond::kFire: return colour::kRed;
        case cond::kReset:
        case cond::kDemo: return colour::kGreen;
        case cond::kPing: return colour::kBlue;
        default: return colour::kYellow;
    }
}

}  // namespace kelvara
