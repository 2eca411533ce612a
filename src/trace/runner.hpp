#pragma once
// Runs a checked scenario on the virtual clock and records what happened: the user actions,
// every token arriving at a link end with a message, the messages sent, and the end state.

#include "engine/message.hpp"
#include "engine/network.hpp"
#include "trace/scenario.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::trace {

using Tick = std::int64_t;

struct ActionEvent {
    int line = 0;
    std::string words;
    std::string ignored;  // why the window would not have taken it (a disabled or hidden control), or ""
};

struct DeliveryEvent {
    Delivery delivery;
    Tick departed = 0;  // the tick the copy was loaded onto the token at the other end
};

struct Event {
    Tick tick = 0;
    Ms time = 0;
    bool isAction = false;
    ActionEvent action;
    DeliveryEvent delivery;
};

// One message as it entered the network (its copies are stored together).
struct SentMessage {
    Message msg;
    MessageId id = kNewMessage;
    Tick sent = 0;
    Ms time = 0;
    unsigned ports = 0;  // bit per port that took a copy
    // Tick at which each panel took its first copy (acted on it, or passed it for kinds that
    // make no panel act); -1 if it never did.
    std::array<Tick, kPanels> reached{-1, -1, -1, -1, -1, -1};
};

struct PanelEnd {
    long long fires = 0;
    long long faults = 0;
    bool faultLabel = false;
};

struct RunError {
    int line = 0;
    int column = 0;
    std::string message;
};

struct TraceResult {
    std::vector<Event> events;
    std::vector<SentMessage> messages;
    std::array<PanelEnd, kPanels> panels{};
    std::optional<Tick> quietSince;  // when the network last fell quiet, if it is quiet at the end
    Tick endTick = 0;
    Ms endTime = 0;
    bool exited = false;  // "exit" ended the program before the scenario's end
    std::optional<RunError> error;
};

// Runs scenario (which must have parsed without errors) from a freshly started window.
TraceResult runScenario(const Scenario& scenario);

}  // namespace kelvara::trace
