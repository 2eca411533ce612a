// Loading a token at a link end: priority order, token appearance and step.

#include "engine_support.hpp"
#include "store.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvara::test {
namespace {

// One message in each of port 1's four queues (two in the panel's own high queue): the token
// of link 0 at end A takes them in-transit high, own high, in-transit low, own low, first in
// first out within a queue.
TEST(Loading, PriorityOrderAndAppearance) {
    Engine e;
    injectNet(e.net, 1, Message{3, 4, -1, cond::kReset});  // HiNet(1), from panel 4
    injectNet(e.net, 1, Message{2, 6, -1, cond::kPing});   // LowNet(1), from panel 3
    e.panels.clear();
    Store::high(e.net, 1, 1, 0, -1, cond::kFire);
    Store::high(e.net, 1, 2, 0, -1, cond::kFire);
    Store::low(e.net, 1, 3, 0, -1, cond::kFault);
    ASSERT_EQ(e.net.queueSize(1, Family::HiNet), 1);
    ASSERT_EQ(e.net.queueSize(1, Family::LowNet), 1);

    // The token's look follows from what it carries (the view tests check it).
    for (const char* text : {" 3, 4,-1, 3", " 0, 1,-1, 1", " 0, 2,-1, 1", " 2, 6,-1, 5", " 0, 3,-1, 2", ""}) {
        SCOPED_TRACE(text);
        e.net.loadToken(0, 0);
        const auto& carried = e.net.linkMessage(0);
        EXPECT_EQ(carried ? carried->msg.text() : "", text);
        EXPECT_EQ(e.net.tokenStep(0), *text != '\0' ? 4 : 12);
    }
    EXPECT_EQ(e.panels.actionsAt(0) + e.panels.actionsAt(1), 0) << "loading acts on nothing";
}

TEST(Loading, OnlyOneMessagePerArrivalAndLowerQueuesKeepTheirCount) {
    Engine e;
    Store::low(e.net, 1, 2, 0, -1, cond::kFault);
    injectNet(e.net, 1, Message{3, 1, -1, cond::kFire});
    e.net.loadToken(0, 0);
    ASSERT_TRUE(e.net.linkMessage(0));
    EXPECT_EQ(e.net.linkMessage(0)->msg, (Message{3, 1, -1, cond::kFire})) << "the passed-on fire first";
    EXPECT_EQ(e.net.queueSize(1, Family::LowPanel), 1);
    EXPECT_EQ(e.net.countColour(1, Family::LowPanel), colour::kYellow);
    EXPECT_EQ(e.net.queueSize(1, Family::HiNet), 0);
    EXPECT_EQ(e.net.countColour(1, Family::HiNet), colour::kGrey);
}

struct StepRow {
    i16 speed;
    bool loaded;
    i16 step;
};
class LoadedStep : public ::testing::TestWithParam<StepRow> {};
TEST_P(LoadedStep, FollowsSpeedAndLoad) {
    const StepRow& row = GetParam();
    Engine e;
    e.net.setTokenSpeed(row.speed);
    if (row.loaded) Store::high(e.net, 5, 1, 2, -1, cond::kFire);
    e.net.loadToken(2, 0);
    EXPECT_EQ(e.net.tokenStep(2), row.step);
    EXPECT_EQ(e.net.linkMessage(2).has_value(), row.loaded);
}
INSTANTIATE_TEST_SUITE_P(Speeds, LoadedStep,
                         ::testing::Values(StepRow{12, true, 4}, StepRow{12, false, 12}, StepRow{100, true, 100},
                                           StepRow{100, false, 100}));

TEST(Loading, CountBoxGreyOnlyWhenEmptied) {
    Engine e;
    for (i16 s = 0; s < 3; ++s) Store::ping(e.net, 1, s, 0);
    e.net.loadToken(0, 0);
    EXPECT_EQ(e.net.queueSize(1, Family::LowNet), 2);
    EXPECT_EQ(e.net.countColour(1, Family::LowNet), colour::kBlue);
    e.net.loadToken(0, 0);
    e.net.loadToken(0, 0);
    EXPECT_EQ(e.net.queueSize(1, Family::LowNet), 0);
    EXPECT_EQ(e.net.countColour(1, Family::LowNet), colour::kGrey);
}

}  // namespace
}  // namespace kelvara::test
