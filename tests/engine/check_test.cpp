// The network's own check: silent on every state the handlers make, and each rule it keeps told
// when a state breaks it.

#include "engine_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kelvara::test {
namespace {

// A network at work: a fire and a fault on their way, link 1 broken, some ticks run.
Engine& busy(Engine& e) {
    e.net.send(0, cond::kFire);
    e.net.send(3, cond::kFault);
    e.ticks(7);
    // A break takes all three calls: the token stopped and the ports at both ends closed. With
    // only one end closed check() would complain, so it can be asked only after the last of them.
    e.net.stopToken(1);
    e.net.closePort(LinkEndPort[1][0]);
    e.net.closePort(LinkEndPort[1][2]);
    e.ticks(3);
    return e;
}

TEST(NetworkCheck, HoldsThroughStartUpBreaksAndARunToQuiet) {
    Engine e;
    EXPECT_EQ(e.net.check(), "");
    busy(e);
    EXPECT_EQ(e.net.check(), "");
    for (int i = 0; i < 400; ++i) {
        // ASSERT stops at the first tick that breaks a rule, so the number printed is where the
        // trouble began.
        e.ticks(1);
        ASSERT_EQ(e.net.check(), "") << "tick " << i;
    }
    e.net.restartToken(1);
    e.net.openPort(LinkEndPort[1][0]);
    e.net.openPort(LinkEndPort[1][2]);
    ASSERT_TRUE(e.runUntilQuiet());
    EXPECT_EQ(e.net.check(), "");
}

TEST(NetworkCheck, TellsEachRuleAStateBreaks) {
    const int closedPort = LinkEndPort[1][0];
    const int sender = 2 * 0;  // panel 0's first port, which holds its fire until a token takes it
    struct Row {
        const char* breaks;
        std::function<void(Network::State&)> change;
        const char* told;
    };
    // The rows for link 1 need the break made below, and those for the sender port need its
    // waiting fire.
    const Row rows[] = {
        {"copies at a closed port", [&](auto& s) { s.closed_[sender] = true; }, "a closed port holds copies"},
        {"a grey count over copies", [&](auto& s) { s.countColour_[sender].fill(colour::kGrey); }, "a count is grey"},
        {"a coloured empty count", [&](auto& s) { s.countColour_[11].fill(colour::kRed); }, "a count is grey"},
        {"one end closed", [&](auto& s) { s.closed_[LinkEndPort[3][0]] = true; }, "one end's port is closed"},
        {"a moving token on a broken link", [&](auto& s) { s.TokenStep[1] = 12; }, "the token moves on a closed link"},
        {"a stopped token not parked", [&](auto& s) { s.TokenPos[1] = 40; }, "not parked empty"},
        {"a token stepping backwards", [&](auto& s) { s.TokenStep[0] = static_cast<i16>(-s.TokenStep[0]); },
         "against its direction"},
        {"a token off its link", [&](auto& s) { s.TokenPos[0] = 300; }, "off its link"},
        {"a sequence out of range", [&](auto& s) { s.PanelSequence[4] = kSequences; }, "sequence out of range"},
        {"a lost copy the book still counts",
         [&](auto& s) {
             // The count goes grey together with the emptied queues, since a colour left over
             // nothing would break the count rule too and hide whether the receipt book noticed
             // the loss.
             for (auto& q : s.queues_[sender]) q.clear();
             s.countColour_[sender].fill(colour::kGrey);
         },
         "the receipt book counts"},
    };
    Engine e;
    e.net.send(0, cond::kFire);
    e.net.stopToken(1);
    e.net.closePort(closedPort);
    e.net.closePort(LinkEndPort[1][2]);
    ASSERT_EQ(e.net.check(), "");
    // No tick has run since the send, so the fire still waits here. With this queue empty, closing
    // the port or greying its count would break no rule.
    ASSERT_FALSE(e.net.queue(sender, Family::HiPanel).empty());
    const Network::State good = e.net.state();
    for (const Row& row : rows) {
        // Each row starts from a fresh copy, so one row's damage cannot make the next one pass.
        Network::State s = good;
        row.change(s);
        e.net.setState(s);
        EXPECT_NE(e.net.check().find(row.told), std::string::npos) << row.breaks << ": " << e.net.check();
    }
    e.net.setState(good);
    EXPECT_EQ(e.net.check(), "");
}

}  // namespace
}  // namespace kelvara::test
