#pragma once
// Basic numbers of the network model: 16-bit integers, counts, colours.

#include <cstdint>

namespace kelvara {

using i16 = std::int16_t;

inline constexpr int kPanels = 6;
inline constexpr int kPorts = 12;
inline constexpr int kLinks = 6;
inline constexpr int kQueueCapacity = 10;
inline constexpr int kSequences = 21;  // sequence numbers cycle 0..20

// Colours as 24-bit values red + 256 * green + 65536 * blue (&HBBGGRR).
using Colour = std::uint32_t;
namespace colour {
inline constexpr Colour kRed = 0x0000FF;
inline constexpr Colour kYellow = 0x00FFFF;
inline constexpr Colour kGreen = 0x00FF00;
inline constexpr Colour kBlue = 0xFF0000;
inline constexpr Colour kGrey = 0xC0C0C0;
}  // namespace colour

// The four queues every port keeps, in the order the count boxes are named.
enum class Family : std::uint8_t { HiPanel, LowPanel, HiNet, LowNet };
inline constexpr int kFamilies = 4;

// Next value of a sender's sequence counter: 1, 2, ..., 20, 0, 1, ...
constexpr i16 nextSequence(i16 s) { return s >= 20 ? i16{0} : static_cast<i16>(s + 1); }

}  // namespace kelvara
