#pragma once
// The six kinds of message and everything the network does differently by kind, in one table
// that storing, loading, unloading and the trace tool all read.

#include "engine/message.hpp"
#include "engine/panel_actions.hpp"
#include "engine/types.hpp"

#include <array>
#include <cstddef>

namespace kelvara {

// One row of the table: how a kind of message travels, looks and acts.
struct MessageKind {
    i16 cond;
    const char* word;  // its name in the trace tool
    // Its name in a sentence (the History's, --log's, a condition's): "network-break message".
    const char* name;
    // Its name as a label: the History's filter (capitalised), a token's and a queue box's spoken
    // names, the legend: "network break".
    const char* label;
    Family onward;       // the network queue a forwarded copy joins, which also gives the priority
    bool fromCard;       // sent by a panel's network card: a new one starts in the network queue
    Colour countColour;  // that queue's count box once the copy is appended
    Colour tokenColour;  // a token carrying it
    // What a panel does on the first copy addressed to it; nullptr for kinds that only travel.
    void (*act)(PanelActions& panels, i16 panel, i16 source);
};

namespace kind_action {
inline void fire(PanelActions& p, i16 panel, i16 source) { p.showFire(panel, source); }
inline void fault(PanelActions& p, i16 panel, i16 source) { p.showFault(panel, source); }
inline void reset(PanelActions& p, i16 panel, i16 /*source*/) { p.resetPanel(panel); }
inline void faultLabel(PanelActions& p, i16 panel, i16 /*source*/) { p.showFaultLabel(panel); }
}  // namespace kind_action

// Indexed by Cond - 1.
inline constexpr std::array<MessageKind, 6> kMessageKinds{{
    {cond::kFire, "fire", "fire", "fire", Family::HiNet, false, colour::kRed, colour::kRed, &kind_action::fire},
    {cond::kFault, "fault", "fault", "fault", Family::LowNet, false, colour::kYellow, colour::kYellow,
     &kind_action::fault},
    {cond::kReset, "reset", "reset", "reset", Family::HiNet, false, colour::kGreen, colour::kGreen,
     &kind_action::reset},
    {cond::kNetworkBreak, "break", "network-break message", "network break", Family::LowNet, false, colour::kYellow,
     colour::kYellow, &kind_action::faultLabel},
    {cond::kPing, "ping", "ping", "ping", Family::LowNet, true, colour::kBlue, colour::kBlue, nullptr},
    {cond::kDemo, "demo", "demonstration message", "demonstration", Family::LowNet, false, colour::kGreen,
     colour::kGreen, nullptr},
}};
static_assert([] {
    for (std::size_t i = 0; i < kMessageKinds.size(); ++i) {
        if (kMessageKinds[i].cond != static_cast<i16>(i + 1)) return false;
    }
    return true;
}());

// The row of a Cond; nullptr for any other number: such a message is neither acted on nor
// forwarded.
constexpr const MessageKind* kindOf(i16 cond) {
    if (cond < 1 || cond > static_cast<int>(kMessageKinds.size())) return nullptr;
    return &kMessageKinds[static_cast<std::size_t>(cond - 1)];
}

// High-priority messages travel in the high network queues; a token loads them before any low one.
constexpr bool highPriority(const MessageKind& kind) { return kind.onward == Family::HiNet; }

// The queue a new message of this kind starts in, at each port it is sent on: the panel queue of
// its priority, or for a network card's message the network queue it travels on.
constexpr Family startFamily(const MessageKind& kind) {
    if (kind.fromCard) return kind.onward;
    return highPriority(kind) ? Family::HiPanel : Family::LowPanel;
}

// Colour a token takes for a message of this kind; one of no known kind shows yellow.
constexpr Colour tokenColour(i16 cond) {
    const MessageKind* kind = kindOf(cond);
    return kind != nullptr ? kind->tokenColour : colour::kYellow;
}

}  // namespace kelvara
