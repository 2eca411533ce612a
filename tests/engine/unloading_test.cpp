// Unloading at a link end: acting once per panel, forwarding, reflection at a broken link,
// the drop at a full queue, and the two faults of copies in flight when links break.

#include "engine/topology.hpp"
#include "engine_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvara::test {
namespace {

// Closes a link through the engine's state alone: its token stops and both its ports close.
void breakLinkInEngine(Network& net, int link) {
    net.stopToken(link);
    net.closePort(LinkEndPort[link][0]);
    net.closePort(LinkEndPort[link][2]);
}

struct ActionRow {
    const char* name;
    i16 cond;
    i16 dest;
};
class DeliveryOncePerPanel : public ::testing::TestWithParam<ActionRow> {};

// Sent from panel 0 at both ports with every link in service: every panel gets both copies and
// acts on the first only if addressed; the receipts go with the last copy.
TEST_P(DeliveryOncePerPanel, EachOtherPanelActsOnce) {
    const ActionRow& row = GetParam();
    Engine e;
    DeliveryLog log;
    log.listen(e.net);
    e.storeAtBothPorts(Message{0, 1, row.dest, row.cond});
    ASSERT_TRUE(e.runUntilQuiet());
    for (int r = 1; r < kPanels; ++r) {
        SCOPED_TRACE("panel " + std::to_string(r));
        EXPECT_EQ(log.arrivalsAt(r, Message{0, 1}), 2);
        const int addressed = (row.dest == kEveryPanel || row.dest == r) ? 1 : 0;
        EXPECT_EQ(e.panels.fires[r][0], row.cond == cond::kFire ? addressed : 0);
        EXPECT_EQ(e.panels.faults[r][0], row.cond == cond::kFault ? addressed : 0);
        EXPECT_EQ(e.panels.resets[r], row.cond == cond::kReset ? addressed : 0);
        EXPECT_EQ(e.panels.faultLabels[r], row.cond == cond::kNetworkBreak ? addressed : 0);
    }
    EXPECT_EQ(log.arrivalsAt(0, Message{0, 1}), 2) << "both copies come home";
    EXPECT_EQ(e.panels.actionsAt(0), 0);
    EXPECT_TRUE(e.net.receipts().empty());
    log.stop();
}
INSTANTIATE_TEST_SUITE_P(Kinds, DeliveryOncePerPanel,
                         ::testing::Values(ActionRow{"Fire", cond::kFire, kEveryPanel},
                                           ActionRow{"Fault", cond::kFault, kEveryPanel},
                                           ActionRow{"Reset", cond::kReset, kEveryPanel},
                                           ActionRow{"NetworkBreak", cond::kNetworkBreak, kEveryPanel},
                                           ActionRow{"Ping", cond::kPing, kEveryPanel},
                                           ActionRow{"Demo", cond::kDemo, kEveryPanel},
                                           ActionRow{"FireForPanel3", cond::kFire, 3}),
                         [](const auto& row) { return std::string(row.param.name); });

// A message of unknown kind is delivered once and goes no further.
TEST(Unloading, UnknownKindIsNotForwarded) {
    Engine e;
    DeliveryLog log;
    log.listen(e.net);
    e.storeAtBothPorts(Message{0, 1, kEveryPanel, 7});
    ASSERT_TRUE(e.runUntilQuiet());
    EXPECT_EQ(log.arrivalsAt(1, Message{0, 1}), 1);
    EXPECT_EQ(log.arrivalsAt(3, Message{0, 1}), 1);
    for (int r : {2, 4, 5}) EXPECT_EQ(log.arrivalsAt(r, Message{0, 1}), 0) << r;
    EXPECT_EQ(e.panels.actionsAt(1) + e.panels.actionsAt(3), 0);
    log.stop();
}

struct ForwardRow {
    const char* name;
    i16 cond;
    Family family;
    Colour colour;
};
class Forwarding : public ::testing::TestWithParam<ForwardRow> {};
TEST_P(Forwarding, QueueAndColourByKind) {
    const ForwardRow& row = GetParam();
    Engine e;
    injectNet(e.net, 3, Message{0, 1, kEveryPanel, cond::kFire}, 2);
    injectNet(e.net, 3, Message{0, 2, kEveryPanel, cond::kFault}, 2);
    injectNet(e.net, 3, Message{0, 3, kEveryPanel, row.cond});
    EXPECT_FALSE(e.net.portClosed(3)) << "the box shows the new count, not a blank";
    EXPECT_EQ(e.net.queueSize(3, row.family), 3);
    EXPECT_EQ(e.net.countColour(3, row.family), row.colour) << "the colour of the last message appended";
    EXPECT_EQ(e.net.queue(3, row.family).at(2).msg.text(), Message({0, 3, kEveryPanel, row.cond}).text());
}
INSTANTIATE_TEST_SUITE_P(Kinds, Forwarding,
                         ::testing::Values(ForwardRow{"Fire", cond::kFire, Family::HiNet, colour::kRed},
                                           ForwardRow{"Reset", cond::kReset, Family::HiNet, colour::kGreen},
                                           ForwardRow{"Fault", cond::kFault, Family::LowNet, colour::kYellow},
                                           ForwardRow{"Break", cond::kNetworkBreak, Family::LowNet, colour::kYellow},
                                           ForwardRow{"Ping", cond::kPing, Family::LowNet, colour::kBlue},
                                           ForwardRow{"Demo", cond::kDemo, Family::LowNet, colour::kGreen}),
                         [](const auto& row) { return std::string(row.param.name); });

// Link 2 (panels 2 and 5) broken: each copy is reflected beside the break and comes back, so
// every panel acts once; the panels beside the break receive the message once, the others twice.
TEST(Reflection, BrokenLinkReflectsBothCopies) {
    Engine e;
    DeliveryLog log;
    log.listen(e.net);
    breakLinkInEngine(e.net, 2);
    e.storeAtBothPorts(Message{0, 1, kEveryPanel, cond::kFire});
    ASSERT_TRUE(e.runUntilQuiet());
    const int expectedArrivals[] = {2, 2, 1, 2, 2, 1};
    for (int r = 1; r < kPanels; ++r) {
        EXPECT_EQ(e.panels.fires[r][0], 1) << r;
        EXPECT_EQ(log.arrivalsAt(r, Message{0, 1}), expectedArrivals[r]) << r;
    }
    EXPECT_EQ(log.arrivalsAt(0, Message{0, 1}), 2);
    EXPECT_EQ(log.count(endedAwayFromHome), 0);
    EXPECT_TRUE(e.net.receipts().empty());
    for (int port : {5, 11}) EXPECT_TRUE(e.net.portClosed(port)) << port;
    log.stop();
}

// A network queue of 10 drops the copy: panel 1 acts on the copy from panel 0, but it goes no
// further that way; the panels beyond act once on the other copy and hold the message half
// received while that copy travels. When it comes home nothing is left waiting.
TEST(Unloading, FullNetworkQueueDropsTheCopy) {
    Engine e;
    DeliveryLog log;
    log.listen(e.net);
    // Ten fires for panel 0 alone fill panel 1's onward queue towards panel 2; nobody acts on them.
    injectNet(e.net, 3, Message{0, 7, 0, cond::kFire}, 10);
    ASSERT_EQ(e.net.queueSize(3, Family::HiNet), 10);
    const MessageId id = e.storeAtBothPorts(Message{0, 1, kEveryPanel, cond::kFire});
    e.net.loadToken(0, 0);
    e.net.unloadToken(0, 3);
    e.net.loadToken(0, 0);
    EXPECT_EQ(e.panels.fires[1][0], 1);
    EXPECT_EQ(e.net.queueSize(3, Family::HiNet), 10);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(e.net.queue(3, Family::HiNet).at(i).msg.sequence, 7);

    // The other copy reaches panel 1 on its way home: it still exists, and so do the receipts.
    for (int t = 0; t < 2000 && log.arrivalsAt(1, Message{0, 1}) < 2; ++t) e.ticks(1);
    ASSERT_EQ(log.arrivalsAt(1, Message{0, 1}), 2);
    using Held = ReceiptBook::Held;
    EXPECT_EQ(e.net.receipts().held(id, 1), Held::Whole);
    for (int r : {2, 3, 4, 5}) EXPECT_EQ(e.net.receipts().held(id, r), Held::Half) << r;

    ASSERT_TRUE(e.runUntilQuiet());
    for (int r = 1; r < kPanels; ++r) EXPECT_EQ(e.panels.fires[r][0], 1) << r;
    for (int r : {2, 3, 4, 5}) EXPECT_EQ(log.arrivalsAt(r, Message{0, 1}), 1) << r;
    EXPECT_TRUE(e.net.receipts().empty()) << "the last copy took the receipts with it";
    log.stop();
}

// Ticks until link's token carries panel 0's fire with sequence 1 towards end A.
bool tickUntilFireOnTheWayToEndA(Engine& e, int link) {
    for (int t = 0; t < 2000; ++t) {
        e.ticks(1);
        const auto& m = e.net.linkMessage(link);
        if (m && m->msg.source == 0 && m->msg.sequence == 1 && e.net.linkDirection(link) < 0) return true;
    }
    return false;
}

// Guards against: a reflected copy being acted on again by panels that had both copies already.
// The copy from port 1 is on its last leg (panel 4 to panel 3) when link 5 (panels 0 and 3)
// breaks; it is reflected at panel 3 and retraces 4, 5, 2, 1, each of which has had both copies.
TEST(MendedFaults, ReflectedCopyIsNeverActedOn) {
    Engine e;
    DeliveryLog log;
    log.listen(e.net);
    e.storeAtBothPorts(Message{0, 1, kEveryPanel, cond::kFire});
    ASSERT_TRUE(tickUntilFireOnTheWayToEndA(e, 4)) << "the copy never travelled from panel 4 to panel 3";
    breakLinkInEngine(e.net, 5);
    ASSERT_TRUE(e.runUntilQuiet());
    for (int r : {1, 2, 4, 5}) {
        EXPECT_EQ(log.arrivalsAt(r, Message{0, 1}), 3) << "the case needs a third arrival at panel " << r;
    }
    for (int r = 1; r < kPanels; ++r) EXPECT_EQ(e.panels.fires[r][0], 1) << "panel " << r << " acted twice";
    EXPECT_GT(log.count([](const Delivery& d) { return d.copy.reflected; }), 0);
    EXPECT_TRUE(e.net.receipts().empty());
    log.stop();
}

// Guards against: a copy caught between two broken links being reflected back and forth for
// ever, with the panels beside the breaks acting on every pass. The copy from port 1 is on its
// way from panel 5 to panel 4 when link 2 (behind it) and link 4 (ahead of it) break.
TEST(MendedFaults, CopyBetweenTwoBreaksEndsAtTheSecond) {
    Engine e;
    DeliveryLog log;
    log.listen(e.net);
    e.storeAtBothPorts(Message{0, 1, kEveryPanel, cond::kFire});
    ASSERT_TRUE(tickUntilFireOnTheWayToEndA(e, 3)) << "the copy never travelled from panel 5 to panel 4";
    breakLinkInEngine(e.net, 2);
    breakLinkInEngine(e.net, 4);
    ASSERT_TRUE(e.runUntilQuiet()) << "the network must fall quiet";
    EXPECT_EQ(log.count(endedAwayFromHome), 1) << "the reflected copy ends beside the second break";
    const int fires4 = e.panels.fires[4][0];
    const int fires5 = e.panels.fires[5][0];
    EXPECT_LE(fires4, 1);
    EXPECT_LE(fires5, 1);
    e.ticks(2000);
    EXPECT_EQ(e.panels.fires[4][0], fires4) << "panel 5's counter keeps climbing";
    EXPECT_EQ(e.panels.fires[5][0], fires5) << "panel 6's counter keeps climbing";
    EXPECT_TRUE(e.net.quiet());
    log.stop();
}

// Guards against: a panel taking a message for the second copy of another with the same source
// and sequence number. A sender's numbers come round every 21 messages, and under load a fault
// still waits in the low-priority queues when a fire with its number overtakes it; here the two
// are sent at once. Each panel holds the fire half received when the fault reaches it.
TEST(MendedFaults, TwoMessagesWithOneNumberAreBothActedOn) {
    Engine e;
    DeliveryLog log;
    log.listen(e.net);
    const MessageId fault = e.storeAtBothPorts(Message{0, 1, kEveryPanel, cond::kFault});
    const MessageId fire = e.storeAtBothPorts(Message{0, 1, kEveryPanel, cond::kFire});
    EXPECT_NE(fault, fire);
    ASSERT_TRUE(e.runUntilQuiet());
    for (int r = 1; r < kPanels; ++r) {
        EXPECT_EQ(log.arrivalsAt(r, Message{0, 1}), 4) << "both copies of both messages reach panel " << r + 1;
        EXPECT_EQ(e.panels.fires[r][0], 1) << "panel " << r + 1;
        EXPECT_EQ(e.panels.faults[r][0], 1) << "panel " << r + 1;
    }
    EXPECT_TRUE(e.net.receipts().empty());
    log.stop();
}

}  // namespace
}  // namespace kelvara::test
