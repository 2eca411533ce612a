// The ring's tables, the token geometry and the start-up state.

#include "engine/geometry.hpp"
#include "engine/topology.hpp"
#include "engine_support.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kelvara::test {
namespace {

// For every link end: the port on the link and the other port belong to one panel, and that
// panel's other link (NextLink) has the other port as its own code-0 or code-2 port.
TEST(Topology, EveryLinkEndIsConsistentWithItsNeighbour) {
    std::set<int> portsOnLinks;
    for (int l = 0; l < kLinks; ++l) {
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE("link " + std::to_string(l) + " side " + std::to_string(side));
            const int onLink = LinkEndPort[l][2 * side];
            const int other = LinkEndPort[l][2 * side + 1];
            EXPECT_EQ(panelOfPort(onLink), panelOfPort(other));
            EXPECT_NE(onLink, other);
            const int next = NextLink[l][side];
            EXPECT_NE(next, l);
            EXPECT_TRUE(LinkEndPort[next][0] == other || LinkEndPort[next][2] == other);
            EXPECT_EQ(linkOfPort(other), next);
            portsOnLinks.insert(onLink);
        }
    }
    EXPECT_EQ(portsOnLinks.size(), 12U) << "every port sits on exactly one link";
    for (int c = 0; c < 5; ++c) EXPECT_EQ(LinkEndPort[6][c], 0);
    EXPECT_EQ(LinkEndPort[0][4], 0);
}

TEST(Topology, LinksTwoAndThreeMeetAtPanelSixFromOppositeSides) {
    EXPECT_EQ(LinkEndPort[2][2], 11);
    EXPECT_EQ(LinkEndPort[2][3], 10);
    EXPECT_EQ(LinkEndPort[3][2], 10);
    EXPECT_EQ(LinkEndPort[3][3], 11);
}

// Walking out of panel 0 through port 1 visits the panels in ring order and returns home.
TEST(Topology, RingOrderFromPanelZero) {
    const int expected[] = {1, 2, 5, 4, 3, 0};
    int port = 1;
    for (int want : expected) {
        const int l = linkOfPort(port);
        const int end = LinkEndPort[l][0] == port ? 2 : 0;  // arrive at the far end
        const int arrivalPanel = panelOfPort(LinkEndPort[l][end]);
        EXPECT_EQ(arrivalPanel, want);
        port = LinkEndPort[l][end + 1];
    }
}

struct RoundRow {
    double in;
    i16 out;
};
class RoundHalfEven : public ::testing::TestWithParam<RoundRow> {};
TEST_P(RoundHalfEven, Rounds) { EXPECT_EQ(roundHalfEven(GetParam().in), GetParam().out) << GetParam().in; }
INSTANTIATE_TEST_SUITE_P(Rows, RoundHalfEven,
                         ::testing::Values(RoundRow{2507.5, 2508}, RoundRow{21.35, 21}, RoundRow{22.55, 23},
                                           RoundRow{23.75, 24}, RoundRow{2.5, 2}, RoundRow{3.5, 4}, RoundRow{-2.5, -2},
                                           RoundRow{4.0, 4}, RoundRow{12.0 / 3.0, 4}));

struct GeometryRow {
    int link;
    i16 topStart, leftStart, leftStep, topStep;
    int farEdgeOverhang;  // twips the token passes the bar's far end at position 100 (negative: short)
};
class TokenGeometryRows : public ::testing::TestWithParam<GeometryRow> {};
TEST_P(TokenGeometryRows, MatchTheLayout) {
    const GeometryRow& row = GetParam();
    Engine e;
    const TokenGeometry& g = e.net.geometry();
    const int l = row.link;
    EXPECT_EQ(g.topStart[l], row.topStart);
    EXPECT_EQ(g.leftStart[l], row.leftStart);
    EXPECT_EQ(g.leftStep[l], row.leftStep);
    EXPECT_EQ(g.topStep[l], row.topStep);
    const RectTw& bar = kLinkBar[l];
    const int overhang = isHorizontal(l) ? g.leftStart[l] + 100 * g.leftStep[l] + kTokenSize - (bar.left + bar.width)
                                         : g.topStart[l] + 100 * g.topStep[l] + kTokenSize - (bar.top + bar.height);
    EXPECT_EQ(overhang, row.farEdgeOverhang);
}
INSTANTIATE_TEST_SUITE_P(Layout, TokenGeometryRows,
                         ::testing::Values(GeometryRow{0, 2508, 2280, 21, 0, -35},
                                           GeometryRow{1, 2508, 6720, 23, 0, 45},
                                           GeometryRow{2, 2880, 10068, 0, 23, 45},
                                           GeometryRow{3, 7668, 6720, 23, 0, 45}, GeometryRow{4, 7668, 2160, 24, 0, 25},
                                           GeometryRow{5, 2880, 1068, 0, 23, 45}));

// What the window shows at start-up (captions, count boxes, tokens at their design places) is the
// golden view dump "start-up" (tests/view); these are the engine's own variables.
TEST(StartUp, EngineStartValues) {
    Engine e;
    const i16 pos[] = {3, 51, 90, 15, 45, 81};
    for (int l = 0; l < kLinks; ++l) {
        EXPECT_EQ(e.net.tokenPos(l), pos[l]) << l;
        EXPECT_EQ(e.net.tokenStep(l), 12) << l;
        EXPECT_EQ(e.net.linkDirection(l), 1) << l;
        EXPECT_FALSE(e.net.linkMessage(l)) << l;
    }
    EXPECT_EQ(e.net.tokenSpeed(), 12);
    EXPECT_EQ(e.net.pingPanel(), 0);
    EXPECT_EQ(e.net.pingCountdown(), 100);
    EXPECT_FALSE(e.net.pingsOn());
    EXPECT_TRUE(e.net.linksTimer().enabled());
    EXPECT_EQ(e.net.linksTimer().interval(), 25);
    for (int p = 0; p < kPanels; ++p) EXPECT_EQ(e.net.panelSequence(p), 1);
    EXPECT_TRUE(e.net.quiet());
}

}  // namespace
}  // namespace kelvara::test
