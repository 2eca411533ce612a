#include "links/link_faults.hpp"

#include "engine/message.hpp"
#include "engine/topology.hpp"

namespace kelvara {

void LinkFaults::breakEnd(int awayPort, int closedPort) {
    const auto a = static_cast<i16>(panelOfPort(awayPort));
    panels_.showFaultLabel(a);
    net_.sendOn(static_cast<i16>(awayPort), cond::kNetworkBreak);
    net_.closePort(closedPort);
}

void LinkFaults::breakLink(i16 Index) {
    // Only the button of the possible transition is shown; a press of the hidden one is none.
    if (broken(Index)) return;
    // Bar, token and Break button disappear and Restore shows, all with this one flag.
    broken_[Index] = true;
    net_.stopToken(Index);
    breakEnd(LinkEndPort[Index][1], LinkEndPort[Index][0]);
    breakEnd(LinkEndPort[Index][3], LinkEndPort[Index][2]);
}

void LinkFaults::restoreLink(i16 Index) {
    if (!broken(Index)) return;
    broken_[Index] = false;
    net_.restartToken(Index);
    net_.openPort(LinkEndPort[Index][0]);
    net_.openPort(LinkEndPort[Index][2]);
}

}  // namespace kelvara
