// A fire travelling the whole ring on the virtual clock, through the complete simulation.

#include "engine_support.hpp"
#include "sim_fixture.hpp"
#include "store.hpp"

#include <gtest/gtest.h>

namespace kelvara::test {
namespace {

TEST(Ring, FireFromPanelZeroReachesEveryPanelOnceBothWays) {
    VirtualSim s;
    DeliveryLog log;
    log.listen(s.net());
    const MessageId id = Store::high(s.net(), 0, 1, 0, kEveryPanel, cond::kFire);
    // Passing the first copy's id makes this second copy, at panel 0's other port, part of the
    // same message. Without it each panel would act on both copies and count two fires.
    Store::high(s.net(), 1, 1, 0, kEveryPanel, cond::kFire, id);
    ASSERT_TRUE(s.runUntilQuiet(5000));
    EXPECT_GT(s.host.ticks(TimerId::Links), 100U) << "the clock drove the run";
    for (int r = 1; r < kPanels; ++r) {
        EXPECT_EQ(log.arrivalsAt(r, Message{0, 1}), 2) << "panel " << r << " must see one copy from each side";
        EXPECT_EQ(s.panels().fireCount(r), 1) << r;
        // Lamps are indexed 6 * receiver + source: for r = 2, index 12 must be lit and 13 to 17
        // dark.
        for (int src = 0; src < kPanels; ++src) EXPECT_EQ(s.panels().fireLit(6 * r + src), src == 0) << r;
    }
    EXPECT_EQ(log.arrivalsAt(0, Message{0, 1}), 2) << "both copies come home";
    // Panel 0 receives its own copies back but does not act on them.
    EXPECT_EQ(s.panels().fireCount(0), 0);
    EXPECT_EQ(log.count([](const Delivery& d) { return d.copy.reflected; }), 0);
    EXPECT_TRUE(s.net().receipts().empty()) << "the receipts go with the last copy";
    log.stop();
}

}  // namespace
}  // namespace kelvara::test
