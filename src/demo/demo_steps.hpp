#pragma once
// The texts and opening pauses of the seven demonstration steps.

#include <array>
#include <string_view>

namespace kelvara {

inline constexpr int kDemoSteps = 7;

struct DemoStepInfo {
    std::string_view text;
    int pauseMs;
};

inline constexpr std::array<DemoStepInfo, kDemoSteps> kDemoStepInfo{{
    {"The blue boxes represent panels, they have red/yellow indicators to show status of panels 1-6 "
     "together with a fire/fault counter. The grey moving boxes represent tokens, they become coloured "
     "as they carry messages : red=fire, yellow=fault, green=reset, blue='ping'",
     1000},
    {"Each network card generates 'pings' at intervals which travel around the network to confirm the "
     "status of each node",
     1000},
    {"All messages travel both ways around the network, this gets messages to all points as quickly as "
     "possible. It also means that even if a single break is present all nodes receive all messages",
     1000},
    {"Because each link has its own token each link can carry its own message, this allows many messages "
     "to travel around the network at the same time",
     2000},
    {"If a network break is detected a message is sent informing all nodes by the nodes either side of the "
     "break. From this time all messages are reflected at the break so that confirmed delivery is maintained",
     1000},
    {"If the network is busy transmitting faults, fire messages still have priority and are not delayed", 1500},
    {"The combination of all these factors creates a system which has reliability and capacity second to none!", 1500},
}};

// Step 5 waits this long, always, between the rounds of faults and the fire.
inline constexpr int kDemoFirePauseMs = 3000;

}  // namespace kelvara
