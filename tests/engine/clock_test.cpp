// The link clock: token movement, turn-backs at the ends, speeds and pings.

#include "engine/topology.hpp"
#include "engine_support.hpp"
#include "store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvara::test {
namespace {

TEST(Clock, FirstTwoTicksAfterStartUp) {
    Engine e;
    e.ticks(1);
    const i16 afterOne[] = {15, 63, 102, 27, 57, 93};
    for (int l = 0; l < kLinks; ++l) {
        EXPECT_EQ(e.net.tokenPos(l), afterOne[l]) << l;
        const auto& g = e.net.geometry();
        EXPECT_EQ(e.net.tokenLeft(l), g.leftStart[l] + g.leftStep[l] * afterOne[l]) << l;
        EXPECT_EQ(e.net.tokenTop(l), g.topStart[l] + g.topStep[l] * afterOne[l]) << l;
    }
    EXPECT_EQ(e.net.tokenTop(2), 5226) << "drawn past the bar's end";
    EXPECT_EQ(e.net.tokenLeft(0), 2595);

    // A message waiting at end B of link 2 shows that the second tick loads there.
    Store::low(e.net, 11, 3, 5, kEveryPanel, cond::kFault);
    e.ticks(1);
    EXPECT_EQ(e.net.linkDirection(2), -1);
    EXPECT_EQ(e.net.tokenPos(2), 96) << "loaded at end B, so it leaves at a third of the speed";
    ASSERT_TRUE(e.net.linkMessage(2));
    EXPECT_EQ(e.net.linkMessage(2)->msg.text(), " 5, 3,-1, 2");
    const i16 afterTwo[] = {27, 75, 96, 39, 69, 105};
    for (int l = 0; l < kLinks; ++l) EXPECT_EQ(e.net.tokenPos(l), afterTwo[l]) << l;
}

TEST(Clock, SecondTickTurnsAnEmptyTokenBackAtEndB) {
    Engine e;
    e.ticks(2);
    EXPECT_EQ(e.net.linkDirection(2), -1);
    EXPECT_EQ(e.net.tokenStep(2), -12);
    EXPECT_EQ(e.net.tokenPos(2), 88);
    EXPECT_EQ(e.net.tokenTop(2), 2880 + 23 * 88);
    EXPECT_EQ(e.net.linkDirection(5), 1) << "105 is turned on the next tick, not this one";
}

// Link 0 at Slow speed with one fire waiting at its end A (port 1): the token runs past end B,
// turns, comes back past end A, turns there and loads, then arrives at exactly 100 and delivers.
TEST(Clock, TurnBacksAtBothEndsAtSlowSpeed) {
    Engine e;
    Store::high(e.net, 1, 1, 0, kEveryPanel, cond::kFire);
    struct Row {
        int tick;
        i16 pos;
        i16 dir;
    };
    const std::vector<Row> rows = {{8, 99, 1},    // 3 + 8 * 12
                                   {9, 111, 1},   // moves on past the end first
                                   {10, 88, -1},  // turned at end B, empty
                                   {17, 4, -1},  {18, -8, -1},
                                   {19, 4, 1},     // turned at end A and loaded: a third of the speed
                                   {43, 100, 1},   // exactly at end B
                                   {44, 88, -1}};  // turned on the very next tick, unloaded, empty again
    int t = 0;
    for (const Row& row : rows) {
        e.ticks(row.tick - t);
        t = row.tick;
        EXPECT_EQ(e.net.tokenPos(0), row.pos) << "tick " << t;
        EXPECT_EQ(e.net.linkDirection(0), row.dir) << "tick " << t;
        if (t == 43) {
            EXPECT_EQ(e.panels.fires[1][0], 0) << "not delivered before the turn";
        }
    }
    EXPECT_EQ(e.panels.fires[1][0], 1);
    EXPECT_EQ(e.net.tokenLeft(0), 2280 + 21 * 88);
}

// At Normal speed a token finishes its leg with the old step, then stands at alternate ends
// on successive ticks, loaded or not.
TEST(Clock, NormalSpeedAlternatesEnds) {
    Engine e;
    e.net.setTokenSpeed(100);
    Store::high(e.net, 1, 1, 0, kEveryPanel, cond::kFire);
    Store::low(e.net, 2, 1, 1, kEveryPanel, cond::kFault);
    e.ticks(9);
    EXPECT_EQ(e.net.tokenPos(0), 111) << "the leg started at Slow speed ends with step 12";
    std::vector<i16> seen;
    for (int i = 0; i < 6; ++i) {
        e.ticks(1);
        seen.push_back(e.net.tokenPos(0));
    }
    EXPECT_EQ(seen, (std::vector<i16>{0, 100, 0, 100, 0, 100}));
    EXPECT_EQ(e.panels.fires[1][0], 1);
    EXPECT_EQ(e.panels.faults[0][1], 1);
    for (int l = 0; l < kLinks; ++l) {
        EXPECT_TRUE(e.net.tokenPos(l) == 0 || e.net.tokenPos(l) == 100) << l;
        EXPECT_EQ(e.net.tokenStep(l), e.net.linkDirection(l) > 0 ? 100 : -100) << l;
    }
}

TEST(Pings, CountdownAndTurnsOfThePanels) {
    Engine e;
    DeliveryLog log;
    log.listen(e.net);
    e.net.togglePings();
    EXPECT_TRUE(e.net.pingsOn());
    EXPECT_EQ(e.net.pingCountdown(), 25);
    const int total = 25 + 500 * 6;
    e.ticks(total);

    ASSERT_EQ(log.stored.size(), 14U);  // panels 0..5 and panel 0 again, two ports each
    for (std::size_t k = 0; k < log.stored.size(); ++k) {
        const auto& en = log.stored[k];
        const int turn = static_cast<int>(k / 2);
        const int panel = turn % 6;
        SCOPED_TRACE("ping " + std::to_string(k));
        EXPECT_EQ(en.family, Family::LowNet);
        EXPECT_EQ(en.tick, 25 + 500 * turn);
        EXPECT_EQ(en.port, 2 * panel + static_cast<int>(k % 2));
        EXPECT_EQ(en.msg, (Message{static_cast<i16>(panel), static_cast<i16>(turn < 6 ? 1 : 2), -1, cond::kPing}));
    }
    EXPECT_EQ(e.net.pingPanel(), 1);
    EXPECT_EQ(e.net.panelSequence(0), 3);
    EXPECT_EQ(e.net.panelSequence(1), 2);
    EXPECT_EQ(e.net.pingCountdown(), 500);
    log.stop();
}

TEST(Pings, SwitchingOffKeepsTheCountdownAndOnAgainRestartsIt) {
    Engine e;
    e.net.togglePings();
    e.ticks(10);
    EXPECT_EQ(e.net.pingCountdown(), 15);
    e.net.togglePings();
    EXPECT_FALSE(e.net.pingsOn());
    e.ticks(30);
    EXPECT_EQ(e.net.pingCountdown(), 15);
    EXPECT_EQ(e.net.queueSize(0, Family::LowNet), 0);
    e.net.togglePings();
    EXPECT_EQ(e.net.pingCountdown(), 25);
}

// A full low-priority network queue on either port postpones the pair: nothing is stored, the
// same panel tries on every tick and sends as soon as a token has made room.
TEST(Pings, FullNetworkQueuePostponesThePair) {
    Engine e;
    for (i16 s = 0; s < 10; ++s) Store::ping(e.net, 1, s, 3);
    e.net.togglePings();
    e.net.setPingCountdown(1);
    int sentOn = 0;
    for (int t = 1; t <= 30 && sentOn == 0; ++t) {
        const bool roomBefore = e.net.linkDirection(0) < 0 && e.net.tokenPos(0) <= 0;  // link 0 reaches port 1
        e.ticks(1);
        if (e.net.pingPanel() != 0) {
            sentOn = t;
            EXPECT_TRUE(roomBefore) << "sent while port 1 was still full";
            break;
        }
        EXPECT_EQ(e.net.queueSize(0, Family::LowNet), 0) << "half a pair went out on tick " << t;
        EXPECT_EQ(e.net.panelSequence(0), 1);
        EXPECT_EQ(e.net.pingCountdown(), 1);
    }
    ASSERT_GT(sentOn, 1) << "the pair must wait for room";
    EXPECT_EQ(e.net.queueSize(0, Family::LowNet), 1);
    EXPECT_EQ(e.net.queueSize(1, Family::LowNet), 10);
    ASSERT_TRUE(e.net.linkMessage(0)) << "the token made the room";
    EXPECT_EQ(e.net.linkMessage(0)->msg.text(), " 3, 0,-1, 5");
    EXPECT_EQ(e.net.panelSequence(0), 2);
    EXPECT_EQ(e.net.pingCountdown(), 500);
}

// A ping towards a closed port is lost while the other of the pair is stored; the turn passes on.
TEST(Pings, ClosedPortLosesOneOfThePair) {
    Engine e;
    e.net.closePort(1);
    e.net.togglePings();
    e.net.setPingCountdown(1);
    e.ticks(1);
    EXPECT_EQ(e.net.queueSize(0, Family::LowNet), 1);
    EXPECT_EQ(e.net.queueSize(1, Family::LowNet), 0);
    EXPECT_EQ(e.net.pingPanel(), 1);
}

}  // namespace
}  // namespace kelvara::test
