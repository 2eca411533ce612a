/*
 * Turns zero-based panel numbers, link numbers and message kinds into words by lookup in the ring
 * and kinds tables; a number found in neither gets a fallback text, not an error.
 */
#include "engine/names.hpp"

#include "engine/message_kinds.hpp"
#include "engine/topology.hpp"

#include <array>

namespace kelvara {

const std::string& panelName(int panel) {
    // Built once, on the first call, so the returned references stay valid between calls.
    static const std::array<std::string, kPanels> names = [] {
        std::array<std::string, kPanels> out;
        for (int p = 0; p < kPanels; ++p) out[static_cast<std::size_t>(p)] = "Panel " + std::to_string(p + 1);
        return out;
    }();
    static const std::string none = "Panel ?";
    return panel >= 0 && panel < kPanels ? names[static_cast<std::size_t>(panel)] : none;
}

std::string linkName(int link) {
    for (const RingHop& hop : kRing) {
        if (hop.link == link) return std::to_string(hop.from + 1) + "-" + std::to_string(hop.to + 1);
    }
    return "?";
}

std::string linkWords(int link) {
    for (const RingHop& hop : kRing) {
        if (hop.link == link) {
            // panelName adds the 1 itself, so hop indices 2 and 5 go in unchanged and read Panel 3
            // and Panel 6.
            return "link between " + panelName(hop.from) + " and " + panelName(hop.to);
        }
    }
    return "link";
}

std::string kindName(i16 cond) {
    const MessageKind* kind = kindOf(cond);
    return kind != nullptr ? kind->name : "message of unknown kind " + std::to_string(cond);
}

std::string_view kindLabel(i16 cond) {
    const MessageKind* kind = kindOf(cond);
    // The view points at a string literal in the kinds table, so callers may keep it.
    return kind != nullptr ? kind->label : std::string_view{};
}

}  // namespace kelvara
