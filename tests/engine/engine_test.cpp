/*
 * Presses the first panel's fire button in a complete simulation, waits for quiet and expects all
 * six panels, sender included, to show that fire once.
 */
#include "sim_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvara::test {
namespace {

TEST(Smoke, FireTravelsTheRing) {
    VirtualSim s;
    s.panels().cmdFire_Click(0);
    ASSERT_TRUE(s.runUntilQuiet());
    for (int r = 0; r < 6; ++r) {
        EXPECT_TRUE(s.panels().fireLit(6 * r)) << r;
        EXPECT_EQ(s.panels().fireCount(r), 1) << r;
    }
}

}  // namespace
}  // namespace kelvara::test
