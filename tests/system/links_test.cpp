// Breaking and restoring links on the whole simulation: every step of a break and of a restore,
// the token of a broken link, and the network-break messages of two breaks beside one panel.

#include "shown.hpp"
#include "sim/control_states.hpp"
#include "sim_fixture.hpp"
#include "store.hpp"
#include "system_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvara::test {
namespace {

struct BreakRow {
    int link;
    int panelA, awayA, closedA;  // end A: its panel, the port leading away, the port on the link
    int panelB, awayB, closedB;
};
class LinkBreak : public ::testing::TestWithParam<BreakRow> {};

TEST_P(LinkBreak, StopsTheTokenAnnouncesFromBothEndsAndClosesBothPorts) {
    const BreakRow& row = GetParam();
    VirtualSim s;
    Network& net = s.net();
    DeliveryLog log;
    log.listen(net);
    s.ticks(3);
    // Something waiting at the ports that close, to be lost with them.
    for (int q : {row.closedA, row.closedB}) {
        Store::high(net, static_cast<i16>(q), 9, static_cast<i16>(q / 2), kEveryPanel, cond::kFire);
        Store::ping(net, static_cast<i16>(q), 9, static_cast<i16>(q / 2));
    }
    log.stored.clear();
    s.sim->links.breakLink(static_cast<i16>(row.link));

    EXPECT_FALSE(barShown(*s.sim, row.link));
    EXPECT_FALSE(tokenShown(*s.sim, row.link));
    EXPECT_TRUE(restoreShown(*s.sim, row.link));
    EXPECT_FALSE(breakShown(*s.sim, row.link));
    EXPECT_EQ(net.tokenStep(row.link), 0);
    EXPECT_EQ(net.tokenPos(row.link), 50);
    EXPECT_EQ(Shown(*s.sim).token(row.link), "");
    EXPECT_EQ(Shown(*s.sim).tokenBack(row.link), colour::kGrey);

    ASSERT_EQ(log.stored.size(), 2U);
    EXPECT_EQ(log.stored[0].msg, (Message{static_cast<i16>(row.panelA), 1, kEveryPanel, cond::kNetworkBreak}));
    EXPECT_EQ(log.stored[1].msg, (Message{static_cast<i16>(row.panelB), 1, kEveryPanel, cond::kNetworkBreak}));
    for (int away : {row.awayA, row.awayB}) {
        EXPECT_EQ(Shown(*s.sim).countBox(away, Family::LowPanel), "1") << "port " << away;
        EXPECT_EQ(net.countColour(away, Family::LowPanel), colour::kYellow);
    }
    for (int p : {row.panelA, row.panelB}) {
        EXPECT_TRUE(s.panels().networkFault(p));
        EXPECT_EQ(net.panelSequence(p), 2);
    }
    for (int q : {row.closedA, row.closedB}) {
        EXPECT_TRUE(net.portClosed(q));
        for (Family f : {Family::HiPanel, Family::LowPanel, Family::HiNet, Family::LowNet}) {
            EXPECT_EQ(Shown(*s.sim).countBox(q, f), "") << "port " << q;
            EXPECT_EQ(net.countColour(q, f), colour::kGrey);
            EXPECT_EQ(net.queueSize(q, f), 0);
        }
    }
    int open = 0;
    for (int q = 0; q < kPorts; ++q) open += net.portClosed(q) ? 0 : 1;
    EXPECT_EQ(open, kPorts - 2);
    log.stop();
}
INSTANTIATE_TEST_SUITE_P(AllLinks, LinkBreak,
                         ::testing::Values(BreakRow{0, 0, 0, 1, 1, 3, 2}, BreakRow{1, 1, 2, 3, 2, 5, 4},
                                           BreakRow{2, 2, 4, 5, 5, 10, 11}, BreakRow{3, 4, 8, 9, 5, 11, 10},
                                           BreakRow{4, 3, 6, 7, 4, 9, 8}, BreakRow{5, 0, 1, 0, 3, 7, 6}),
                         [](const auto& row) { return "Link" + std::to_string(row.param.link); });

// The message a breaking link's token carries is gone; the other copy still reaches everyone.
TEST(LinkBreak, MessageOnTheTokenIsLostAndTheTokenStaysPut) {
    VirtualSim s;
    Network& net = s.net();
    DeliveryLog log;
    log.listen(net);
    s.panels().pressFire(0);
    int t = 0;
    while (!net.linkMessage(0) && t++ < 100) s.ticks(1);
    ASSERT_TRUE(net.linkMessage(0)) << "link 0 never loaded the fire";
    s.sim->links.breakLink(0);
    EXPECT_FALSE(net.linkMessage(0));
    for (int k = 0; k < 400; ++k) {
        if (k == 200) s.sim->run.setNormalSpeed();
        s.ticks(1);
        ASSERT_EQ(net.tokenPos(0), 50);
        ASSERT_EQ(net.tokenStep(0), 0);
        ASSERT_FALSE(net.linkMessage(0));
    }
    ASSERT_TRUE(s.runUntilQuiet());
    const Message fire{0, 1, kEveryPanel, cond::kFire};
    for (int r = 1; r < kPanels; ++r) EXPECT_EQ(log.actsOn(r, fire), 1) << "panel " << r;
    log.stop();
}

// Links 0 and 1 both end at panel 1: the second break finds panel 1's other port closed, so
// panel 1 sends nothing, yet its sequence number moves on; panel 2 at the far end does send.
TEST(LinkBreak, SecondBreakBesideOnePanelSendsFromTheFarEndOnly) {
    VirtualSim s;
    DeliveryLog log;
    log.listen(s.net());
    s.sim->links.breakLink(0);
    log.stored.clear();
    s.sim->links.breakLink(1);
    ASSERT_EQ(log.stored.size(), 1U);
    EXPECT_EQ(log.stored[0].msg, (Message{2, 1, kEveryPanel, cond::kNetworkBreak}));
    EXPECT_EQ(s.net().panelSequence(1), 3);
    EXPECT_EQ(s.net().panelSequence(2), 2);
    EXPECT_EQ(s.net().queueSize(3, Family::LowPanel), 0) << "panel 1's first announcement is lost with port 3";
    ASSERT_TRUE(s.runUntilQuiet());
    for (int r = 0; r < kPanels; ++r) EXPECT_TRUE(s.panels().networkFault(r)) << "panel " << r;
    log.stop();
}

class LinkRestore : public ::testing::TestWithParam<bool> {};

// Restore: the token starts empty at end A at the current speed, both ports read "0" on grey,
// nothing is sent and the fault labels stay on.
TEST_P(LinkRestore, StartsTheTokenEmptyAtEndAAndReopensThePorts) {
    const bool normal = GetParam();
    VirtualSim s;
    Network& net = s.net();
    s.sim->links.breakLink(2);
    ASSERT_TRUE(s.runUntilQuiet());
    if (normal) s.sim->run.setNormalSpeed();
    DeliveryLog log;
    log.listen(net);
    const i16 seq2 = net.panelSequence(2);
    s.sim->links.restoreLink(2);
    EXPECT_TRUE(log.stored.empty());
    EXPECT_EQ(net.panelSequence(2), seq2);
    EXPECT_TRUE(barShown(*s.sim, 2));
    EXPECT_TRUE(tokenShown(*s.sim, 2));
    EXPECT_TRUE(breakShown(*s.sim, 2));
    EXPECT_FALSE(restoreShown(*s.sim, 2));
    EXPECT_EQ(net.tokenPos(2), 0);
    EXPECT_EQ(net.linkDirection(2), 1);
    EXPECT_EQ(net.tokenStep(2), normal ? 100 : 12);
    EXPECT_FALSE(net.linkMessage(2));
    for (int q : {5, 11}) {
        EXPECT_FALSE(net.portClosed(q));
        for (Family f : {Family::HiPanel, Family::LowPanel, Family::HiNet, Family::LowNet}) {
            EXPECT_EQ(Shown(*s.sim).countBox(q, f), "0");
            EXPECT_EQ(net.countColour(q, f), colour::kGrey);
        }
    }
    for (int r = 0; r < kPanels; ++r) EXPECT_TRUE(s.panels().networkFault(r));

    // The first message to cross the restored link is the one waiting at end B.
    Store::low(net, 5, 3, 2, kEveryPanel, cond::kFault);
    Store::low(net, 11, 3, 5, kEveryPanel, cond::kFault);
    int t = 0;
    while (!net.linkMessage(2) && t++ < 20) s.ticks(1);
    ASSERT_TRUE(net.linkMessage(2));
    EXPECT_EQ(net.linkMessage(2)->msg.source, 5);
    EXPECT_EQ(net.queueSize(5, Family::LowPanel), 1);
    log.stop();
}
INSTANTIATE_TEST_SUITE_P(Speeds, LinkRestore, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? std::string("Normal") : std::string("Slow"); });

}  // namespace
}  // namespace kelvara::test
