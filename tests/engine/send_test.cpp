// Sending a new message: the kinds table decides the queue, both copies share one identity and
// the sender's sequence number moves on once.

#include "engine/message.hpp"
#include "engine_support.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvara::test {
namespace {

struct SendRow {
    const char* name;
    i16 kind;
    Family family;  // where both copies must be queued
    Colour colour;  // that count box's colour afterwards
};
class Send : public ::testing::TestWithParam<SendRow> {};

TEST_P(Send, QueuesOneMessageOnBothPortsWhereItsKindStarts) {
    const SendRow& row = GetParam();
    Engine e;
    // Sequences start at 1, so moving panel 3 on to 2 first shows that send uses the sender's
    // current number and not a fixed starting value.
    e.net.advanceSequence(3);  // panel 3 at sequence 2
    const MessageId id = e.net.send(3, row.kind);
    ASSERT_NE(id, kNewMessage);
    // Panel p owns ports 2p and 2p + 1, so panel 3 sends from 6 and 7.
    for (const int port : {6, 7}) {
        // Looking at all the families, not just the expected one, also catches a copy queued in
        // the wrong place or twice.
        for (int f = 0; f < kFamilies; ++f) {
            const auto family = static_cast<Family>(f);
            EXPECT_EQ(e.net.queueSize(port, family), family == row.family ? 1 : 0) << port << " family " << f;
        }
        const Copy& c = e.net.queue(port, row.family).front();
        // Both copies carry 2, the number the panel held before the send moved it on to 3.
        EXPECT_EQ(c.msg, (Message{3, 2, kEveryPanel, row.kind})) << port;
        EXPECT_EQ(c.id, id) << "both copies are one message";
        EXPECT_EQ(e.net.countColour(port, row.family), row.colour) << port;
    }
    EXPECT_EQ(e.net.panelSequence(3), 3);
    EXPECT_EQ(e.net.panelSequence(2), 1) << "only the sender's sequence moves on";
}

// Reset is red and Demo yellow here, at the sender; forwarding shows both in green. Ping is the
// one row that starts in a network queue instead of a panel queue.
INSTANTIATE_TEST_SUITE_P(Kinds, Send,
                         ::testing::Values(SendRow{"Fire", cond::kFire, Family::HiPanel, colour::kRed},
                                           SendRow{"Fault", cond::kFault, Family::LowPanel, colour::kYellow},
                                           SendRow{"Reset", cond::kReset, Family::HiPanel, colour::kRed},
                                           SendRow{"Break", cond::kNetworkBreak, Family::LowPanel, colour::kYellow},
                                           SendRow{"Ping", cond::kPing, Family::LowNet, colour::kBlue},
                                           SendRow{"Demo", cond::kDemo, Family::LowPanel, colour::kYellow}),
                         [](const auto& row) { return std::string(row.param.name); });

// The identity comes with the first copy that is queued, whichever port that is.
TEST(Send, AMessageWhoseFirstPortIsClosedStillHasTheIdentityOfItsOtherCopy) {
    Engine e;
    e.net.closePort(0);
    const MessageId id = e.net.send(0, cond::kFire);
    ASSERT_NE(id, kNewMessage);
    EXPECT_EQ(e.net.queueSize(0, Family::HiPanel), 0);
    ASSERT_EQ(e.net.queueSize(1, Family::HiPanel), 1);
    EXPECT_EQ(e.net.queue(1, Family::HiPanel).front().id, id);
    EXPECT_EQ(e.net.panelSequence(0), 2) << "a refused copy still uses up the sequence number";

    // With both ports closed there is no queued copy to take an identity from, so send returns
    // kNewMessage.
    e.net.closePort(1);
    EXPECT_EQ(e.net.send(0, cond::kFire), kNewMessage) << "no copy queued, no identity";
}

TEST(Send, OnOnePortQueuesOneCopyFromThatPortsPanel) {
    Engine e;
    // sendOn takes a port, not a panel: port 9 belongs to panel 4 (9 / 2 rounded down), which
    // becomes the message's source.
    const MessageId id = e.net.sendOn(9, cond::kNetworkBreak);
    ASSERT_NE(id, kNewMessage);
    ASSERT_EQ(e.net.queueSize(9, Family::LowPanel), 1);
    EXPECT_EQ(e.net.queue(9, Family::LowPanel).front().msg, (Message{4, 1, kEveryPanel, cond::kNetworkBreak}));
    // Port 8 is panel 4's other port and must stay empty.
    EXPECT_EQ(e.net.queueSize(8, Family::LowPanel), 0);
    EXPECT_EQ(e.net.panelSequence(4), 2);
}

}  // namespace
}  // namespace kelvara::test
