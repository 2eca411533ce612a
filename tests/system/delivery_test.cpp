// Delivery guarantees, exhaustively on the virtual clock: every source, every kind of panel
// event, every set of up to two broken links, links breaking while copies are in flight, and
// links breaking and coming back while they are.

#include "sim_fixture.hpp"
#include "store.hpp"
#include "system_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <tuple>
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
        case Kind::Fire: s.panels().pressFire(p); break;
        case Kind::Fault: s.panels().pressFault(p); break;
        case Kind::Reset: s.panels().pressReset(p); break;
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
                    if (normal) s.sim->run.setNormalSpeed();
                    for (int l : links) s.sim->links.breakLink(static_cast<i16>(l));
                    ASSERT_TRUE(s.runUntilQuiet(kQuietBound));
                    DeliveryLog log;
                    log.listen(s.net());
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
                    log.stop();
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
            log.listen(s.net());
            std::size_t firstAnnouncements = 0;
            LinkMask broken = 0;
            for (int l : links) {
                s.sim->links.breakLink(static_cast<i16>(l));
                broken |= 1U << l;
                if (firstAnnouncements == 0) firstAnnouncements = log.stored.size();
                if (settleBetween) {
                    ASSERT_TRUE(s.runUntilQuiet(kQuietBound));
                }
            }
            const std::string what = describe(0, Kind::Fault, links, settleBetween ? " one by one" : " at once");
            ASSERT_TRUE(s.runUntilQuiet(kQuietBound)) << what;
            for (int r = 0; r < kPanels; ++r) EXPECT_TRUE(s.panels().networkFault(r)) << what << " panel " << r;
            for (std::size_t i = 0; i < log.stored.size(); ++i) {
                const Message& m = log.stored[i].msg;
                ASSERT_EQ(m.cond, cond::kNetworkBreak);
                // Sent one by one, each announcement travels the ring as it stood when it was sent.
                const LinkMask when = settleBetween && i < firstAnnouncements ? (1U << links[0]) : broken;
                EXPECT_EQ(checkActs(log, m, when, settleBetween), "") << what << ", from panel " << m.source + 1;
            }
            log.stop();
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
    if (normal) s.sim->run.setNormalSpeed();
    DeliveryLog log;
    log.listen(s.net());
    const Message m = pressAt(s, k, source);
    std::vector<int> links;
    LinkMask broken = 0;
    for (const auto& [link, after] : breaks) {
        s.ticks(after);
        s.sim->links.breakLink(static_cast<i16>(link));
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
    log.stop();
    later.listen(s.net());
    const Message next = pressAt(s, Kind::Fire, source);
    ASSERT_EQ(next.sequence, m.sequence);
    ASSERT_TRUE(s.runUntilQuiet(kQuietBound)) << what << ", then the 21st message: never fell quiet";
    ASSERT_EQ(checkActs(later, next, broken, true), "") << what << ", then the 21st message";
    later.stop();
    ++tot.cases;
}

// Ticks from a press on an idle ring until it is quiet again: the travel time of the copies.
int travelTicks(int source, Kind k, bool normal) {
    VirtualSim s;
    if (normal) s.sim->run.setNormalSpeed();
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
                        log.listen(s.net());
                        const Message m = pressAt(s, k, source);
                        s.ticks(t);
                        s.sim->links.breakLink(static_cast<i16>(link));
                        s.ticks(d);
                        s.sim->links.restoreLink(static_cast<i16>(link));
                        const std::string what = describe(
                            source, k, {link},
                            (", broken after " + std::to_string(t) + ", restored after " + std::to_string(d)).c_str());
                        ASSERT_TRUE(s.runUntilQuiet(kQuietBound)) << what;
                        ASSERT_EQ(checkActs(log, m, 0, true), "") << what;
                        log.stop();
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

// --- links changing while a message travels ----------------------------------------------

// Breaks a link in service, restores a broken one.
void toggle(VirtualSim& s, int link) {
    if (s.sim->links.broken(link)) {
        s.sim->links.restoreLink(static_cast<i16>(link));
    } else {
        s.sim->links.breakLink(static_cast<i16>(link));
    }
}

LinkMask brokenNow(VirtualSim& s) {
    LinkMask m = 0;
    for (int l = 0; l < kLinks; ++l) m |= s.sim->links.broken(l) ? 1U << l : 0U;
    return m;
}

// Adds to `panels` every panel that links in service join to one of them.
void spread(std::array<bool, kPanels>& panels, LinkMask broken) {
    for (bool grew = true; grew;) {
        grew = false;
        for (int l = 0; l < kLinks; ++l) {
            const int a = panelAtEnd(l, 0);
            const int b = panelAtEnd(l, 1);
            if (((broken >> l) & 1U) == 0 && panels[a] != panels[b]) {
                panels[a] = panels[b] = true;
                grew = true;
            }
        }
    }
}

// Follows the messages stored into the log: for each, the links broken when its last copy ended,
// and the panels a copy could have reached: the sender, and every panel joined, at some moment
// while the message had a copy about, to one a copy could have reached before. (A panel that had
// the message passes it on over a link restored later, even when that link does not join it to
// the sender.)
class Lifetimes {
public:
    explicit Lifetimes(const DeliveryLog& log) : log_(log) {}

    // After anything that may have created or ended messages: the links do not change during
    // ticks, so a message that ended since was cut short by the links as they are now.
    void note(VirtualSim& s) {
        const LinkMask broken = brokenNow(s);
        for (; seen_ < log_.stored.size(); ++seen_) {
            const auto& st = log_.stored[seen_];
            if (known(st.id)) continue;
            Life l{st.msg, st.id, broken, {}, false};
            l.inReach[st.msg.source] = true;
            lives_.push_back(l);
        }
        for (Life& l : lives_) {
            if (l.ended) continue;
            spread(l.inReach, broken);
            if (!s.net().receipts().remembers(l.id)) {
                l.ended = true;
                l.endBroken = broken;
            }
        }
    }

    // The first fault: a panel acting twice on a message, a panel joined to the sender when the
    // message ended that did not act once, or one that no copy could have reached that acted; or "".
    [[nodiscard]] std::string check() const {
        for (const Life& l : lives_) {
            if (!l.ended) return "still about: " + l.msg.text();
            const auto joined = reachable(l.msg.source, l.endBroken);
            for (int r = 0; r < kPanels; ++r) {
                if (r == l.msg.source) continue;
                const int n = actsOn(r, l.id);
                const std::string at = "panel " + std::to_string(r + 1) + ", " + l.msg.text() + ": ";
                if (n > 1) return at + "acted " + std::to_string(n) + " times";
                if (joined[r] && n != 1) return at + "joined to the sender at the end, never acted";
                if (!l.inReach[r] && n != 0) return at + "acted although cut off all along";
            }
        }
        return {};
    }

    [[nodiscard]] std::size_t messages() const { return lives_.size(); }

private:
    struct Life {
        Message msg;
        MessageId id;
        LinkMask endBroken;
        std::array<bool, kPanels> inReach;
        bool ended;
    };
    [[nodiscard]] bool known(MessageId id) const {
        return std::any_of(lives_.begin(), lives_.end(), [&](const Life& l) { return l.id == id; });
    }
    [[nodiscard]] int actsOn(int r, MessageId id) const {
        return log_.count(
            [&](const Delivery& d) { return d.panel == r && d.receipt == Receipt::Acted && d.copy.id == id; });
    }

    const DeliveryLog& log_;
    std::size_t seen_ = 0;
    std::vector<Life> lives_;
};

// One line of a scenario: after `wait` ticks (or once the network is quiet), break or restore a
// link or press a panel's FIRE or FAULT button.
struct Move {
    enum What { Toggle, Fire, Fault } what;
    int arg;   // the link, or the panel
    int wait;  // ticks before it; -1: once the network is quiet
};

// Runs the moves from start-up and then until quiet; the first fault of any message, or "".
std::string playMoves(const std::vector<Move>& moves, bool normal = false) {
    VirtualSim s;
    if (normal) s.sim->run.setNormalSpeed();
    DeliveryLog log;
    log.listen(s.net());
    Lifetimes lives(log);
    for (const Move& m : moves) {
        if (m.wait < 0) {
            if (!s.runUntilQuiet(kQuietBound)) return "never fell quiet";
        } else {
            s.ticks(m.wait);
        }
        lives.note(s);
        switch (m.what) {
            case Move::Toggle: toggle(s, m.arg); break;
            case Move::Fire: s.panels().pressFire(static_cast<i16>(m.arg)); break;
            case Move::Fault: s.panels().pressFault(static_cast<i16>(m.arg)); break;
        }
        lives.note(s);
    }
    if (!s.runUntilQuiet(kQuietBound)) return "never fell quiet";
    lives.note(s);
    log.stop();
    return lives.check();
}

// The link between two panels as the user counts them (Panel 1 .. Panel 6).
int linkBetween(int a, int b) {
    for (int l = 0; l < kLinks; ++l) {
        const int x = panelAtEnd(l, 0) + 1;
        const int y = panelAtEnd(l, 1) + 1;
        if ((x == a && y == b) || (x == b && y == a)) return l;
    }
    ADD_FAILURE() << "no link between panels " << a << " and " << b;
    return 0;
}

// Guards against: a fire that never reached panels a restored link joined to its sender. Its
// copies set out along the ring as it stood when it was sent; a restore while they travel opens a
// way that no copy takes, and a second break may turn the only copies back before they get there.
TEST(DeliveryGuarantees, LinksRestoredWhileAMessageTravelsJoinEveryPanel) {
    constexpr int kQuiet = -1;
    const struct {
        const char* name;
        std::vector<Move> moves;
    } cases[] = {
        // The fire goes out on one port only, is turned back at the new break and comes home:
        // Panels 1, 4 and 5 had no copy, though the restored link joins them to Panel 6.
        {"break 6-5, fire 6, restore 6-5, break 1-2",
         {{Move::Toggle, linkBetween(6, 5), 0},
          {Move::Fire, 5, kQuiet},
          {Move::Toggle, linkBetween(6, 5), 1},
          {Move::Toggle, linkBetween(1, 2), 1}}},
        // The ring is cut in two; one restore joins Panels 2 and 3 up after the copies set out.
        {"break 1-2, break 3-6, fire 4, restore 1-2 40 ticks later",
         {{Move::Toggle, linkBetween(1, 2), 0},
          {Move::Toggle, linkBetween(3, 6), 0},
          {Move::Fire, 3, 0},
          {Move::Toggle, linkBetween(1, 2), 40}}},
    };
    for (const auto& c : cases) EXPECT_EQ(playMoves(c.moves), "") << c.name;
}

// A copy sent again into a full queue is dropped, and then the message is over: the first case
// above with a fault, and Panel 6's low-priority network queue towards the restored link kept
// full of pings until the fault's last copy comes home.
TEST(DeliveryGuarantees, ACopySentAgainIntoAFullQueueIsDropped) {
    VirtualSim s;
    const int restored = linkBetween(6, 5);
    toggle(s, restored);
    ASSERT_TRUE(s.runUntilQuiet(kQuietBound));
    DeliveryLog log;
    log.listen(s.net());
    const Message fault = pressAt(s, Kind::Fault, 5);
    s.ticks(1);
    toggle(s, restored);
    s.ticks(1);
    toggle(s, linkBetween(1, 2));
    const int port = LinkEndPort[restored][panelAtEnd(restored, 0) == 5 ? 0 : 2];
    for (int t = 0; t < kQuietBound && log.resent.empty(); ++t) {
        while (s.net().queueSize(port, Family::LowNet) < kQueueCapacity)
            Store::ping(s.net(), static_cast<i16>(port), 0, 5);
        s.ticks(1);
    }
    ASSERT_EQ(log.resent.size(), 1U);
    const Resend& r = log.resent[0];
    EXPECT_EQ(r.onward, Onward::Dropped);
    EXPECT_EQ(r.link, restored);
    EXPECT_EQ(r.panel, 5);
    EXPECT_EQ(r.copy.msg, fault);
    EXPECT_FALSE(r.copy.reflected);
    EXPECT_FALSE(s.net().receipts().remembers(r.copy.id)) << "no copy left, yet the message is remembered";
    ASSERT_TRUE(s.runUntilQuiet(kQuietBound));
    for (int p : {0, 3, 4}) EXPECT_EQ(log.actsOn(p, fault), 0) << "panel " << p + 1;
    log.stop();
}

// The links broken before the press: none, any one, or any two (the ring cut in two).
std::vector<std::vector<int>> startStates() {
    std::vector<std::vector<int>> out{{}};
    for (int a = 0; a < kLinks; ++a) out.push_back({a});
    for (int a = 0; a < kLinks; ++a) {
        for (int b = a + 1; b < kLinks; ++b) out.push_back({a, b});
    }
    return out;
}

// Ticks from a press on a quiet network with these links broken until it is quiet again.
int travelFrom(const std::vector<int>& broken, int source, bool normal) {
    VirtualSim s;
    if (normal) s.sim->run.setNormalSpeed();
    for (int l : broken) s.sim->links.breakLink(static_cast<i16>(l));
    EXPECT_TRUE(s.runUntilQuiet(kQuietBound));
    s.panels().pressFire(static_cast<i16>(source));
    const auto t0 = s.host.now();
    EXPECT_TRUE(s.runUntilQuiet(kQuietBound));
    return ticksIn(s.host.now() - t0);
}

// The tick offsets of the two changes. At Normal every pair within the travel. At Slow, whose
// travel is twenty times as long, every pair would be millions of cases per sender: a grid there,
// its steps prime to the 25 ticks a loaded token takes over a link, so that the changes do not keep
// meeting the tokens at one phase. Under the sanitizers, where every tick costs many times more,
// a grid at both speeds.
struct Sweep {
    int firstStep;
    int secondStep;
};
#ifdef KELVARA_SANITIZED
constexpr Sweep kNormalSweep{3, 2};
constexpr Sweep kSlowSweep{37, 41};
constexpr int kOneChangeSlowStep = 3;  // the one-change sweep below
#else
constexpr Sweep kNormalSweep{1, 1};
constexpr Sweep kSlowSweep{11, 13};
constexpr int kOneChangeSlowStep = 1;
#endif

// A fire or a fault from a quiet network with none, one or two links broken; then two link
// changes, each a break or a restore of any link, at tick offsets within its travel. Every message
// (the press, and the announcements of the breaks) reaches each panel joined to its sender when it
// ends exactly once, and no panel that no copy could have reached. One source and speed per case,
// so that they run side by side.
class TwoLinkChangesInFlight : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(TwoLinkChangesInFlight, EveryJoinedPanelActsOnce) {
    const auto [normal, source] = GetParam();
    const Sweep sweep = normal ? kNormalSweep : kSlowSweep;
    long long cases = 0;
    // The fault only at Normal: at Slow the fire's grid is what the time allows.
    for (Kind k : normal ? std::vector<Kind>{Kind::Fire, Kind::Fault} : std::vector<Kind>{Kind::Fire}) {
        for (const auto& start : startStates()) {
            const int travel = travelFrom(start, source, normal);
            std::vector<Move> moves;
            for (int l : start) moves.push_back({Move::Toggle, l, 0});
            moves.push_back({k == Kind::Fire ? Move::Fire : Move::Fault, source, -1});
            const std::size_t first = moves.size();
            moves.resize(first + 2);
            for (int a = 0; a < kLinks; ++a) {
                for (int b = 0; b < kLinks; ++b) {
                    for (int t = 0; t <= travel; t += sweep.firstStep) {
                        for (int d = 0; t + d <= travel; d += sweep.secondStep) {
                            moves[first] = {Move::Toggle, a, t};
                            moves[first + 1] = {Move::Toggle, b, d};
                            ASSERT_EQ(playMoves(moves, normal), "")
                                << describe(source, k, start, normal ? " at Normal" : " at Slow") << ", then link " << a
                                << " changing after " << t << " ticks and link " << b << " " << d << " ticks later";
                            ++cases;
                        }
                    }
                }
            }
        }
    }
    std::cout << "[ delivery ] two link changes in flight from panel " << source + 1
              << (normal ? " at Normal: " : " at Slow: ") << cases << " cases\n";
    RecordProperty("two_changes_in_flight_cases", static_cast<int>(cases));
}
std::string speedAndSourceName(const ::testing::TestParamInfo<std::tuple<bool, int>>& p) {
    return std::string(std::get<0>(p.param) ? "Normal" : "Slow") + "Panel" + std::to_string(std::get<1>(p.param) + 1);
}
INSTANTIATE_TEST_SUITE_P(SpeedsAndSources, TwoLinkChangesInFlight,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(0, kPanels)), speedAndSourceName);

// What must stay as it was: with at most one link change while a message travels, from a ring with
// at most one broken link, and no copy dropped, no panel sends anything once more, so every such
// run is the run it was before copies were sent again. A fire and a fault from every panel; none,
// or any one link broken first; then any link breaking or coming back at every tick of the travel
// (under the sanitizers at Slow every third).
class OneLinkChangeInFlight : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(OneLinkChangeInFlight, SendsNothingAgain) {
    const auto [normal, source] = GetParam();
    int cases = 0;
    for (Kind k : {Kind::Fire, Kind::Fault}) {
        for (int before = -1; before < kLinks; ++before) {
            const std::vector<int> start = before < 0 ? std::vector<int>{} : std::vector<int>{before};
            const int travel = travelFrom(start, source, normal);
            for (int link = 0; link < kLinks; ++link) {
                for (int t = 0; t <= travel; t += normal ? 1 : kOneChangeSlowStep) {
                    VirtualSim s;
                    if (normal) s.sim->run.setNormalSpeed();
                    for (int l : start) toggle(s, l);
                    ASSERT_TRUE(s.runUntilQuiet(kQuietBound));
                    DeliveryLog log;
                    log.listen(s.net());
                    pressAt(s, k, source);
                    s.ticks(t);
                    toggle(s, link);
                    const std::string what = describe(source, k, start, normal ? " at Normal" : " at Slow") +
                                             ", link " + std::to_string(link) + " changing after " + std::to_string(t) +
                                             " ticks";
                    ASSERT_TRUE(s.runUntilQuiet(kQuietBound)) << what;
                    ASSERT_EQ(log.count([](const Delivery& d) { return d.onward == Onward::Dropped; }), 0) << what;
                    ASSERT_TRUE(log.resent.empty()) << what << ": link " << log.resent[0].link << " end "
                                                    << log.resent[0].end << " sent " << log.resent[0].copy.msg.text();
                    log.stop();
                    ++cases;
                }
            }
        }
    }
    std::cout << "[ delivery ] one link change in flight from panel " << source + 1
              << (normal ? " at Normal: " : " at Slow: ") << cases << " cases\n";
    RecordProperty("one_change_in_flight_cases", cases);
}
INSTANTIATE_TEST_SUITE_P(SpeedsAndSources, OneLinkChangeInFlight,
                         ::testing::Combine(::testing::Bool(), ::testing::Range(0, kPanels)), speedAndSourceName);

}  // namespace
}  // namespace kelvara::test
