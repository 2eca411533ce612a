#pragma once
// The seven demonstration steps, one row each: the text, the opening pause, what the step does
// around its pauses through the user's own handlers, and how it leaves "Previous" and "Next".

#include "control/run_control.hpp"
#include "engine/message.hpp"
#include "engine/network.hpp"
#include "links/link_faults.hpp"
#include "panels/multiple_events.hpp"
#include "panels/panels.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace kelvara {

inline constexpr int kDemoSteps = 7;

// What the steps act on.
struct DemoSubsystems {
    Network& net;
    Panels& panels;
    MultipleEvents& multi;
    LinkFaults& links;
    RunControl& run;
};
using DemoAction = void (*)(const DemoSubsystems&);

// What a step sets a button to at its end.
enum class DemoButton : std::uint8_t { Keep, Enable, Disable };

struct DemoStepInfo {
    std::string_view text;
    int pauseMs;             // the opening pause, skipped on a replay straight after the step
    DemoAction setUp;        // before the opening pause; nullptr: none
    DemoAction actions;      // once the opening pause has ended; nullptr: none
    int secondPauseMs;       // then a pause that is always served, 0: none ...
    DemoAction afterSecond;  // ... and what follows it
    DemoButton back;         // "Previous"
    DemoButton next;         // "Next"
};

namespace demo_step {
// Pings on by their flag alone: the menu entry's handler would also set the countdown, which the
// step sets after its pause instead.
inline void pingsOn(const DemoSubsystems& s) { s.net.setPingsOn(true); }
// The next pair of pings goes out on the fifth tick from now.
inline void pingSoon(const DemoSubsystems& s) { s.net.setPingCountdown(5); }
inline void demoMessage(const DemoSubsystems& s) { s.net.send(0, cond::kDemo); }
inline void threeFaults(const DemoSubsystems& s) {
    s.panels.pressFault(0);
    s.panels.pressFault(2);
    s.panels.pressFault(4);
}
inline void breakLink2(const DemoSubsystems& s) { s.links.breakLink(2); }
inline void busyWithFaults(const DemoSubsystems& s) {
    for (int k = 0; k < 4; ++k) s.multi.allPanelsFault();
}
inline void fireAtPanel4(const DemoSubsystems& s) { s.panels.pressFire(3); }
inline void fullLoad(const DemoSubsystems& s) {
    s.run.setNormalSpeed();
    s.multi.fillFaultBuffers();
    s.multi.allPanelsFire();
}
}  // namespace demo_step

inline constexpr std::array<DemoStepInfo, kDemoSteps> kDemoStepInfo{{
    {"The blue boxes represent panels, they have red/yellow indicators to show status of panels 1-6 "
     "together with a fire/fault counter. The grey moving boxes represent tokens, they become coloured "
     "as they carry messages : red=fire, yellow=fault, green=reset, blue='ping'",
     1000, nullptr, nullptr, 0, nullptr, DemoButton::Disable, DemoButton::Enable},
    {"Each network card generates 'pings' at intervals which travel around the network to confirm the "
     "status of each node",
     1000, &demo_step::pingsOn, &demo_step::pingSoon, 0, nullptr, DemoButton::Keep, DemoButton::Keep},
    {"All messages travel both ways around the network, this gets messages to all points as quickly as "
     "possible. It also means that even if a single break is present all nodes receive all messages",
     1000, nullptr, &demo_step::demoMessage, 0, nullptr, DemoButton::Enable, DemoButton::Keep},
    {"Because each link has its own token each link can carry its own message, this allows many messages "
     "to travel around the network at the same time",
     2000, nullptr, &demo_step::threeFaults, 0, nullptr, DemoButton::Keep, DemoButton::Keep},
    {"If a network break is detected a message is sent informing all nodes by the nodes either side of the "
     "break. From this time all messages are reflected at the break so that confirmed delivery is maintained",
     1000, nullptr, &demo_step::breakLink2, 0, nullptr, DemoButton::Keep, DemoButton::Keep},
    {"If the network is busy transmitting faults, fire messages still have priority and are not delayed", 1500, nullptr,
     &demo_step::busyWithFaults, 3000, &demo_step::fireAtPanel4, DemoButton::Keep, DemoButton::Enable},
    {"The combination of all these factors creates a system which has reliability and capacity second to none!", 1500,
     nullptr, &demo_step::fullLoad, 0, nullptr, DemoButton::Keep, DemoButton::Disable},
}};

}  // namespace kelvara
