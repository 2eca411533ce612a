// Delivery guarantees, exhaustively on the virtual clock: every source, every kind of panel
// event, every set of up to two broken links, and links breaking while copies are in flight.

#include "sim_fixture.hpp"
#include "system_support.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

constexpr int kQuietBound = 5000;  // ticks; a message that is still moving by then circulates

enum class Kind { Fire, Fault, Reset };
constexpr std::array<Kind, 3> kKinds{Kind::Fire, Kind::Fault, Kind::Reset};
const char* name(Kind k) { return k == Kind::Fire ? "fire" : k == Kind::Fault ? "fault" : "reset"; }

Message pressAt(VirtualSim& s, Kind k, int source) {
    const auto p = static_cast<i16>(source);
    const Message m{p, s.net().panelSequence(p), kEveryPanel,
                    k == Kind::Fire    ? cond::kFire
                    : k == Kind::Fault ? cond::kFault
                                       : cond::kReset};
    switch (k) {
        case Kind::Fire: s.panels().cmdFire_Click(p); break;
        case Kind::Fault: s.panels().cmdFault_Click(p); break;
        case Kind::Reset: s.panels().cmdReset_Click(p); break;
    }
    return m;
}

// Every ordered sequence of breaks of length 0, 1 and 2.
std::vector<std::vector<int>> breakSequences() {
    std::vector<std::vector<int>> seqs{{}};
    for (int a = 0; a < kLinks; ++a) {
        seqs.push_back({a});
        for (int b = 0; b < kLinks; ++b) {
            if (b != a) seqs.push_back({a, b});
        }
    }
    return seqs;
}

LinkMask maskOf(const std::vector<int>& links) {
    LinkMask m = 0;
    for (int l : links) m |= 1U << l;
    return m;
}

std::string describe(int source, Kind k, const std::vector<int>& links, const char* extra = "") {
    std::ostringstream os;
    os << name(k) << " at panel " << source + 1 << ", broken links {";
    for (int l : links) os << ' ' << l;
    os << " }" << extra;
    return os.str();
}

// No panel holds any message half received: the book forgets a message with its last copy.
bool noReceiptsLeft(const Network& net) { return net.receipts().empty(); }

// Whether every panel acted as often as it should on m: at most once; once if it is joined to the
// sender by links in service (when mustReach); never if it is cut off, unless the cut came while
// the copies were travelling and the panel had its copy before. The first fault, or "".
std::string checkActs(const DeliveryLog& log, const Message& m, LinkMask broken, bool mustReach,
                      bool cutInFlight = false) {
    const auto joined = reachable(m.source, broken);
    for (int r = 0; r < kPanels; ++r) {
        if (r == m.source) continue;
        const int n = log.actsOn(r, m);
        if (n > 1) return "panel " + std::to_string(r + 1) + " acted " + std::to_string(n) + " times";
        if (!joined[r] && n != 0 && !cutInFlight) return "panel " + std::to_string(r + 1) + " acted although cut off";
        if (mustReach && joined[r] && n != 1) return "panel " + std::to_string(r + 1) + " never acted";
    }
    return {};
}

// Idle network, links broken first and the network quiet again: a press at every panel.
TEST(DeliveryGuarantees, EveryPressOnIdleNetworkWithUpToTwoBreaks) {
    int cases = 0;
    for (bool normal : {false, true}) {
        for (const auto& links : breakSequences()) {
            for (int source = 0; source < kPanels; ++source) {
                for (Kind k : kKinds) {
                    VirtualSim s;
                    if (normal) s.sim->run.mnuNormal_Click();
                    for (int l : links) s.sim->links.cmdBreakLink_Click(static_cast<i16>(l));
                    ASSERT_TRUE(s.runUntilQuiet(kQuietBound));
                    DeliveryLog log;
                    s.net().setObserver(&log);
                    const Message m = pressAt(s, k, source);
                    const std::string what = describe(source, k, links, normal ? " at Normal" : " at Slow");
                    ASSERT_TRUE(s.runUntilQuiet(kQuietBound)) << what << ": never fell quiet";
                    EXPECT_EQ(checkActs(log, m, maskOf(links), true), "") << what;
                    EXPECT_TRUE(noReceiptsLeft(s.net())) << what << ": a panel still waits for a second copy";
                    if (k == Kind::Fire) {
                        const auto joined = reachable(source, maskOf(links));
                        for (int r = 0; r < kPanels; ++r) {
                            EXPECT_EQ(s.panels().fireLit(6 * r + source), joined[r]) << what << ", panel " << r + 1;
                        }
                    }
                    s.net().setObserver(nullptr);
                    ++cases;
                }
            }
        }
    }
    std::cout << "[ delivery ] idle presses: " << cases << " cases\n";
    RecordProperty("idle_press_cases", cases);
}

// The network-break messages of one or two breaks, made at once or one after the other once the
// first announcements have gone round: "Fault" on every panel, no panel acting twice on one.
TEST(DeliveryGuarantees, NetworkBreakMessagesReachEveryPanel) {
    int cases = 0;
    for (bool settleBetween : {false, true}) {
        for (const auto& links : breakSequences()) {
            if (links.empty()) continue;
            VirtualSim s;
            DeliveryLog log;
            s.net().setObserver(&log);
            std::size_t firstAnnouncements = 0;
            LinkMask broken = 0;
            for (int l : links) {
                s.sim->links.cmdBreakLink_Click(static_cast<i16>(l));
                broken |= 1U << l;
                if (firstAnnouncements == 0) firstAnnouncements = log.stored.size();
                if (settleBetween) {
                    ASSERT_TRUE(s.runUntilQuiet(kQuietBound));
                }
            }
            const std::string what = describe(0, Kind::Fault, links, settleBetween ? " one by one" : " at once");
            ASSERT_TRUE(s.runUntilQuiet(kQuietBound)) << what;
            for (int r = 0; r < kPanels; ++r) EXPECT_TRUE(s.panels().faultLabelVisible(r)) << what << " panel " << r;
            for (std::size_t i = 0; i < log.stored.size(); ++i) {
                const Message& m = log.stored[i].msg;
                ASSERT_EQ(m.cond, cond::kNetworkBreak);
                // Sent one by one, each announcement travels the ring as it stood when it was sent.
                const LinkMask when = settleBetween && i < firstAnnouncements ? (1U << links[0]) : broken;
                EXPECT_EQ(checkActs(log, m, when, settleBetween), "") << what << ", from panel " << m.source + 1;
            }
            s.net().setObserver(nullptr);
            ++cases;
        }
    }
    std::cout << "[ delivery ] network-break announcements: " << cases << " cases\n";
    RecordProperty("break_cases", cases);
}

struct FlightTotals {
    int cases = 0;
    int leftWaiting = 0;  // cases where a panel was left waiting for a second copy that is gone
};

// One press, then links breaking at the given moments while its copies travel.
void flightCase(int source, Kind k, bool normal, const std::vector<std::pair<int, int>>& breaks, FlightTotals& tot) {
    VirtualSim s;
    if (normal) s.sim->run.mnuNormal_Click();
    DeliveryLog log;
    s.net().setObserver(&log);
    const Message m = pressAt(s, k, source);
    std::vector<int> links;
    LinkMask broken = 0;
    for (const auto& [link, after] : breaks) {
        s.ticks(after);
        s.sim->links.cmdBreakLink_Click(static_cast<i16>(link));
        links.push_back(link);
        broken |= 1U << link;
    }
    std::ostringstream extra;
    extra << (normal ? " at Normal" : " at Slow") << ", breaking after";
    for (const auto& b : breaks) extra << ' ' << b.second;
    const std::string what = describe(source, k, links, extra.str().c_str());
    ASSERT_TRUE(s.runUntilQuiet(kQuietBound)) << what << ": never fell quiet";
    ASSERT_EQ(checkActs(log, m, broken, true, true), "") << what;
    if (!noReceiptsLeft(s.net())) ++tot.leftWaiting;

    // Guards the fault where a panel left waiting for a copy lost with the break took the 21st
    // later message from that source for it and never showed that message's fire.
    // (The breaks' announcements may have used some of the numbers in between.)
    while (s.net().panelSequence(source) != m.sequence) s.net().advanceSequence(source);
    DeliveryLog later;
    s.net().setObserver(&later);
    const Message next = pressAt(s, Kind::Fire, source);
    ASSERT_EQ(next.sequence, m.sequence);
    ASSERT_TRUE(s.runUntilQuiet(kQuietBound)) << what << ", then the 21st message: never fell quiet";
    ASSERT_EQ(checkActs(later, next, broken, true), "") << what << ", then the 21st message";
    s.net().setObserver(nullptr);
    ++tot.cases;
}

// Ticks from a press on an idle ring until it is quiet again: the travel time of the copies.
int travelTicks(int source, Kind k, bool normal) {
    VirtualSim s;
    if (normal) s.sim->run.mnuNormal_Click();
    pressAt(s, k, source);
    const auto t0 = s.host.now();
    EXPECT_TRUE(s.runUntilQuiet(kQuietBound));
    return ticksIn(s.host.now() - t0);
}

// One link breaks at every tick of the travel time; the press's copies may be anywhere.
TEST(DeliveryGuarantees, OneLinkBreakingAtEveryMomentOfTheTravel) {
    FlightTotals tot;
    for (bool normal : {false, true}) {
        for (int source = 0; source < kPanels; ++source) {
            for (Kind k : kKinds) {
                const int travel = travelTicks(source, k, normal);
                for (int a = 0; a < kLinks; ++a) {
                    for (int t = 0; t <= travel; ++t) flightCase(source, k, normal, {{a, t}}, tot);
                }
            }
        }
    }
    std::cout << "[ delivery ] one break in flight: " << tot.cases << " cases, " << tot.leftWaiting
              << " left a panel waiting for a lost second copy until the sequence number came round\n";
    RecordProperty("one_break_in_flight_cases", tot.cases);
}

// Guards against: a panel acting twice when a link is restored while a copy is still on its way
// (the panel beside the break, or one the turned-back copy had passed, had finished with the
// message; the restored link let the other copy through). Every source and link, breaking at
// every third tick of the travel and restored at every fourth tick after it: each panel acts once.
TEST(DeliveryGuarantees, RestoreWhileCopiesTravelActsOncePerPanel) {
    int cases = 0;
    for (int source = 0; source < kPanels; ++source) {
        for (Kind k : {Kind::Fire, Kind::Fault}) {
            const int travel = travelTicks(source, k, false);
            for (int link = 0; link < kLinks; ++link) {
                for (int t = 0; t <= travel; t += 3) {
                    for (int d = 1; d <= travel; d += 4) {
                        VirtualSim s;
                        DeliveryLog log;
                        s.net().setObserver(&log);
                        const Message m = pressAt(s, k, source);
                        s.ticks(t);
                        s.sim->links.cmdBreakLink_Click(static_cast<i16>(link));
                        s.ticks(d);
                        s.sim->links.cmdRestoreLink_Click(static_cast<i16>(link));
                        const std::string what = describe(
                            source, k, {link},
                            (", broken after " + std::to_string(t) + ", restored after " + std::to_string(d)).c_str());
                        ASSERT_TRUE(s.runUntilQuiet(kQuietBound)) << what;
                        ASSERT_EQ(checkActs(log, m, 0, true), "") << what;
                        s.net().setObserver(nullptr);
                        ++cases;
                    }
                }
            }
        }
    }
    std::cout << "[ delivery ] restore while copies travel: " << cases << " cases\n";
    RecordProperty("restore_in_flight_cases", cases);
}

// A first link breaks at every third tick of the travel, a second one at every fourth tick after
// it; one source per case, so that the sources run side by side.
class TwoBreaksInFlight : public ::testing::TestWithParam<int> {};

TEST_P(TwoBreaksInFlight, NoPanelActsTwiceAndConnectedPanelsActOnce) {
    const int source = GetParam();
    FlightTotals tot;
    for (Kind k : {Kind::Fire, Kind::Fault}) {
        const int travel = travelTicks(source, k, false);
        for (int a = 0; a < kLinks; ++a) {
            for (int b = 0; b < kLinks; ++b) {
                if (b == a) continue;
                for (int t = 0; t <= travel; t += 3) {
                    for (int d = 0; t + d <= travel; d += 4) flightCase(source, k, false, {{a, t}, {b, d}}, tot);
                }
            }
        }
    }
    std::cout << "[ delivery ] two breaks in flight from panel " << source + 1 << ": " << tot.cases << " cases, "
              << tot.leftWaiting
              << " left a panel waiting for a lost second copy until the sequence number came round\n";
    RecordProperty("two_breaks_in_flight_cases", tot.cases);
}
INSTANTIATE_TEST_SUITE_P(Sources, TwoBreaksInFlight, ::testing::Range(0, kPanels),
                         [](const auto& p) { return "Panel" + std::to_string(p.param + 1); });

}  // namespace
}  // namespace kelvara::test
