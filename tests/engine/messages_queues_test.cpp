// The message text and the port queues with the state of their count boxes.

#include "engine/message.hpp"
#include "engine_support.hpp"
#include "store.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kelvara::test {
namespace {

// The text serves both ways: as the expected output of text() and as the input of parse().
struct TextRow {
    Message msg;
    const char* text;
};
class MessageText : public ::testing::TestWithParam<TextRow> {};
TEST_P(MessageText, FormatsAndParsesBack) {
    const TextRow& row = GetParam();
    // A minus sign takes the place of the leading space, so 5, 20, -1, 2 gives " 5, 20,-1, 2". The
    // numbers are not padded to a width.
    EXPECT_EQ(row.msg.text(), row.text);
    const auto parsed = Message::parse(row.text);
    ASSERT_TRUE(parsed.has_value()) << row.text;
    EXPECT_EQ(*parsed, row.msg);
}
// The last row holds both ends of the 16-bit range, which must survive the round trip.
INSTANTIATE_TEST_SUITE_P(Rows, MessageText,
                         ::testing::Values(TextRow{{0, 1, -1, 1}, " 0, 1,-1, 1"},
                                           TextRow{{5, 20, -1, 2}, " 5, 20,-1, 2"},
                                           TextRow{{0, 0, -1, 5}, " 0, 0,-1, 5"}, TextRow{{2, 7, -1, 5}, " 2, 7,-1, 5"},
                                           TextRow{{4, 2, 3, 6}, " 4, 2, 3, 6"},
                                           TextRow{{-2, -15, -1, -300}, "-2,-15,-1,-300"},
                                           TextRow{{32767, -32768, 0, 0}, " 32767,-32768, 0, 0"}));

class BadMessageText : public ::testing::TestWithParam<const char*> {};
TEST_P(BadMessageText, IsRejected) { EXPECT_FALSE(Message::parse(GetParam()).has_value()) << GetParam(); }
// Exactly four numbers are wanted, each with nothing between its last digit and the comma or the
// end. So three or five fields, a trailing comma, a space before a comma and a lone minus all
// fail, as does 40000, which is over the 16-bit limit of 32767.
INSTANTIATE_TEST_SUITE_P(Rows, BadMessageText,
                         ::testing::Values("", " 0, 1,-1", " 0, 1,-1, 1,", " 0, 1,-1, 1, 2", " 0,, -1, 1", " 0, 1,-1, ",
                                           "a, 1,-1, 1", " 0, 1,-1, 1x", " 0 , 1,-1, 1", " 40000, 1,-1, 1",
                                           " 0, 1,-1, -", ",,,"));

// One store procedure with the queue it fills and the colour it gives the count box.
struct StoreRow {
    const char* name;
    Family family;
    Colour colour;
    // Port and sequence vary from call to call; the lambda in the row fixes the source panel and
    // the condition.
    std::function<void(Network&, i16 port, i16 seq)> store;
};
class Stores : public ::testing::TestWithParam<StoreRow> {};

// The sequence numbers 0 to 10 tell the entries apart: after the eleventh store the front must
// still be 0 and the tenth entry 9, so neither the oldest nor the newest was overwritten.
TEST_P(Stores, TenthIsAcceptedEleventhRefused) {
    const StoreRow& row = GetParam();
    Engine e;
    for (i16 i = 0; i < 9; ++i) row.store(e.net, 4, i);
    EXPECT_EQ(e.net.queueSize(4, row.family), 9);
    row.store(e.net, 4, 9);
    EXPECT_EQ(e.net.queueSize(4, row.family), 10);
    EXPECT_EQ(e.net.countColour(4, row.family), row.colour);
    row.store(e.net, 4, 10);
    EXPECT_EQ(e.net.queueSize(4, row.family), 10);
    const PortQueue& q = e.net.queue(4, row.family);
    EXPECT_EQ(q.front().msg.sequence, 0);
    EXPECT_EQ(q.at(9).msg.sequence, 9) << "the refused store must not replace an entry";
    // A store must leave the port's other queues alone, so they have to be empty even after the
    // refusal.
    for (int f = 0; f < kFamilies; ++f) {
        if (static_cast<Family>(f) != row.family) {
            EXPECT_EQ(e.net.queueSize(4, static_cast<Family>(f)), 0);
        }
    }
}

TEST_P(Stores, ClosedPortRefusesAndReopenedPortAccepts) {
    const StoreRow& row = GetParam();
    Engine e;
    // Stored before the port closes, so the zero sizes below show that closing drops what was
    // waiting as well as refusing what comes later.
    row.store(e.net, 1, 1);
    e.net.closePort(1);
    e.net.closePort(2);
    row.store(e.net, 1, 2);
    row.store(e.net, 2, 2);
    row.store(e.net, 0, 2);  // the other port of the same panel is unaffected
    for (int port : {1, 2}) {
        EXPECT_TRUE(e.net.portClosed(port)) << port;
        for (int f = 0; f < kFamilies; ++f) EXPECT_EQ(e.net.queueSize(port, static_cast<Family>(f)), 0) << port;
    }
    EXPECT_FALSE(e.net.portClosed(0));
    EXPECT_EQ(e.net.queueSize(0, row.family), 1);

    // Opening brings nothing back: the queues stay empty and the counts grey until the next store.
    e.net.openPort(1);
    EXPECT_FALSE(e.net.portClosed(1));
    for (int f = 0; f < kFamilies; ++f) {
        EXPECT_EQ(e.net.queueSize(1, static_cast<Family>(f)), 0);
        EXPECT_EQ(e.net.countColour(1, static_cast<Family>(f)), colour::kGrey);
    }
    row.store(e.net, 1, 3);
    EXPECT_EQ(e.net.queueSize(1, row.family), 1);
    EXPECT_EQ(e.net.countColour(1, row.family), row.colour);
    EXPECT_TRUE(e.net.portClosed(2)) << "port 2 is still closed";
    EXPECT_EQ(e.net.queueSize(2, row.family), 0);
}

// None of the three procedures fills HiNet; a message gets there when a token delivers it. The
// source stays panel 2 whichever port is used, because a store files by the port it is given and
// not by the source.
INSTANTIATE_TEST_SUITE_P(
    Procedures, Stores,
    ::testing::Values(StoreRow{"Hi", Family::HiPanel, colour::kRed,
                               [](Network& n, i16 p, i16 s) { Store::high(n, p, s, 2, kEveryPanel, cond::kFire); }},
                      StoreRow{"Low", Family::LowPanel, colour::kYellow,
                               [](Network& n, i16 p, i16 s) { Store::low(n, p, s, 2, kEveryPanel, cond::kFault); }},
                      StoreRow{"Ping", Family::LowNet, colour::kBlue,
                               [](Network& n, i16 p, i16 s) { Store::ping(n, p, s, 2); }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Stores, StoredTextsAreExact) {
    Engine e;
    Store::high(e.net, 1, 1, 0, -1, 1);
    // The store takes the sequence before the source while the text puts the source first, so 20,
    // 5 comes out as " 5, 20".
    Store::low(e.net, 4, 20, 5, -1, 2);
    // A ping is given just its sequence and source; the -1 for every panel and the condition 5 are
    // filled in by the store.
    Store::ping(e.net, 7, 0, 0);
    EXPECT_EQ(e.net.queue(1, Family::HiPanel).front().msg.text(), " 0, 1,-1, 1");
    EXPECT_EQ(e.net.queue(4, Family::LowPanel).front().msg.text(), " 5, 20,-1, 2");
    EXPECT_EQ(e.net.queue(7, Family::LowNet).front().msg.text(), " 0, 0,-1, 5");
    EXPECT_EQ(e.net.queueSize(1, Family::HiPanel), 1);
    EXPECT_EQ(e.net.countColour(1, Family::HiPanel), colour::kRed);
    EXPECT_FALSE(e.net.queue(1, Family::HiPanel).front().reflected);
}

}  // namespace
}  // namespace kelvara::test
