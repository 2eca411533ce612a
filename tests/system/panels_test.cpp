// The panels' buttons and displays, and the "Multiple Events" entries, on the whole simulation.

#include "shown.hpp"
#include "sim_fixture.hpp"
#include "store.hpp"
#include "system_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

// Presses buttons or menu entries on a VirtualSim and compares queues, displays and sequence
// numbers with what the press should have done. The helpers press() and choose() turn table values
// into calls, and prefill() occupies queue places so that a test can reach the point where a press
// is refused. Checks on queue contents are made before the virtual clock runs, because the copies
// are still waiting at their own ports then; checks on other panels' displays first call
// runUntilQuiet() so that the copies can travel. Panel p owns ports 2p and 2p + 1, and its display
// row is indicators 6p to 6p + 5. A DeliveryLog has to listen before the presses it is to record.
enum class Button { Fire, Fault, Reset };

void press(Simulation& sim, Button b, i16 panel) {
    switch (b) {
        case Button::Fire: sim.panels.pressFire(panel); break;
        case Button::Fault: sim.panels.pressFault(panel); break;
        case Button::Reset: sim.panels.pressReset(panel); break;
    }
}

// Puts n placeholder messages from the port's own panel into one of its panel queues.
void prefill(Network& net, int port, Family f, int n) {
    // Integer division gives the owner of either port: ports 4 and 5 both belong to panel 2. The
    // messages go straight into the queue with the fixed sequence 7, so the panel's own sequence
    // number does not move and the tests can still expect it to start at 1.
    const auto panel = static_cast<i16>(port / 2);
    for (int i = 0; i < n; ++i) {
        if (f == Family::HiPanel) {
            Store::high(net, static_cast<i16>(port), 7, panel, kEveryPanel, cond::kFire);
        } else {
            Store::low(net, static_cast<i16>(port), 7, panel, kEveryPanel, cond::kFault);
        }
    }
}

struct PressRow {
    const char* name;
    Button button;
    Family family;  // the panel queue the press goes into
    i16 cond;
};
class PanelPress : public ::testing::TestWithParam<PressRow> {};

// A press at panel 3: own display first, then one copy at each port with the same sequence.
TEST_P(PanelPress, QueuesOneCopyAtEachPortAndAdvancesTheSequence) {
    // No tick runs between the press and the checks, so both copies must still be at the front of
    // their queues. The fire shown beforehand, from source 1, lights indicator 6 * 3 + 1 = 19 and
    // sets the fire counter to 1.
    const PressRow& row = GetParam();
    VirtualSim s;
    DeliveryLog log;
    log.listen(s.net());
    s.panels().showFire(3, 1);  // something for a reset to clear
    press(*s.sim, row.button, 3);
    const Message expected{3, 1, kEveryPanel, row.cond};
    for (int port : {6, 7}) {
        ASSERT_EQ(s.net().queueSize(port, row.family), 1);
        EXPECT_EQ(s.net().queue(port, row.family).front().msg, expected);
        EXPECT_EQ(Shown(*s.sim).countBox(port, row.family), "1");
    }
    EXPECT_EQ(log.stored.size(), 2U);
    // Two copies were stored but only one number was used: the message took 1 and the next one
    // will take 2.
    EXPECT_EQ(s.net().panelSequence(3), 2);
    // Indicator 21 is 6 * 3 + 3, the panel's own place in its own row. It lights without any
    // message arriving.
    EXPECT_EQ(s.panels().fireLit(21), row.button == Button::Fire);
    EXPECT_EQ(s.panels().faultLit(21), row.button == Button::Fault);
    EXPECT_EQ(s.panels().fireLit(19), row.button != Button::Reset) << "the reset clears the whole row";
    // The counter starts at 1 from the fire shown before the press. Fire raises it to 2, Reset
    // sets it to 0 and Fault leaves it alone.
    EXPECT_EQ(s.panels().fireCount(3), row.button == Button::Fire ? 2 : row.button == Button::Reset ? 0 : 1);
    log.stop();
}
INSTANTIATE_TEST_SUITE_P(Buttons, PanelPress,
                         ::testing::Values(PressRow{"Fire", Button::Fire, Family::HiPanel, cond::kFire},
                                           PressRow{"Fault", Button::Fault, Family::LowPanel, cond::kFault},
                                           PressRow{"Reset", Button::Reset, Family::HiPanel, cond::kReset}),
                         [](const auto& row) { return std::string(row.param.name); });

struct FullRow {
    const char* name;
    Button button;
    int port;     // a port of panel 0 whose queue is full
    Family full;  // which of its queues
    bool accepted;
};
class PressAtFullQueue : public ::testing::TestWithParam<FullRow> {};

// A press is ignored completely when its own tested queue is full on either port; the other
// family does not matter.
TEST_P(PressAtFullQueue, IgnoredOnlyByItsOwnQueue) {
    // The accepted rows also show that a press works while the simulation is paused.
    const FullRow& row = GetParam();
    VirtualSim s;
    s.sim->run.pause();
    prefill(s.net(), row.port, row.full, kQueueCapacity);
    s.panels().showFire(0, 4);
    s.panels().showFault(0, 4);
    press(*s.sim, row.button, 0);
    // Fire and Reset share the high-priority panel queue, so a queue full of fires also blocks a
    // reset.
    const Family tested = row.button == Button::Fault ? Family::LowPanel : Family::HiPanel;
    // Flipping the lowest bit gives the panel's other port: 0 becomes 1 and 1 becomes 0.
    const int other = row.port ^ 1;
    // The other port has room, so a copy found there after a refused press would mean that the
    // press was only half ignored. Both ports must be tested before either copy is stored.
    EXPECT_EQ(s.net().queueSize(other, tested), row.accepted ? 1 : 0);
    EXPECT_EQ(s.net().panelSequence(0), row.accepted ? 2 : 1);
    // The fire and the fault shown beforehand make the two counters add up to 2, so an accepted
    // Fire or Fault makes 3. An accepted Reset is seen by indicator 4, lit by the earlier fire
    // from source 4, going dark.
    const bool displayChanged =
        row.button == Button::Reset ? !s.panels().fireLit(4) : s.panels().fireCount(0) + s.panels().faultCount(0) == 3;
    EXPECT_EQ(displayChanged, row.accepted);
}
INSTANTIATE_TEST_SUITE_P(Rows, PressAtFullQueue,
                         ::testing::Values(FullRow{"FireHiFullPort0", Button::Fire, 0, Family::HiPanel, false},
                                           FullRow{"FireHiFullPort1", Button::Fire, 1, Family::HiPanel, false},
                                           FullRow{"FireLowFull", Button::Fire, 0, Family::LowPanel, true},
                                           FullRow{"FaultLowFullPort0", Button::Fault, 0, Family::LowPanel, false},
                                           FullRow{"FaultLowFullPort1", Button::Fault, 1, Family::LowPanel, false},
                                           FullRow{"FaultHiFull", Button::Fault, 1, Family::HiPanel, true},
                                           FullRow{"ResetHiFull", Button::Reset, 0, Family::HiPanel, false},
                                           FullRow{"ResetLowFull", Button::Reset, 1, Family::LowPanel, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Faults, fires, pings... every message a panel originates takes the next of 21 numbers.
TEST(PanelSequence, RunsOneToTwentyThenZero) {
    VirtualSim s;
    DeliveryLog log;
    log.listen(s.net());
    // Even k presses Fault and odd k presses Fire, so k = 0 to 22 gives 12 faults and 11 fires,
    // the counts expected at the other panels below.
    for (int k = 0; k < 23; ++k) {
        press(*s.sim, k % 2 == 0 ? Button::Fault : Button::Fire, 2);
        // Each message must finish its journey before the next press. Without this the queues
        // would fill up and the later presses would be ignored, using no number.
        ASSERT_TRUE(s.runUntilQuiet());
    }
    std::vector<int> seqs;
    // Steps over two entries per press, one for each port of panel 2. This relies on the log
    // holding the two copies side by side and nothing else in between.
    for (std::size_t k = 0; k < log.stored.size(); k += 2) {
        EXPECT_EQ(log.stored[k].msg.sequence, log.stored[k + 1].msg.sequence) << "both copies carry one number";
        seqs.push_back(log.stored[k].msg.sequence);
    }
    // Presses k = 0 to 19 carry 1 to 20, k = 20 carries 0, and k = 21 and 22 carry 1 and 2 again.
    const std::vector<int> expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0, 1, 2};
    EXPECT_EQ(seqs, expected);
    // The 21st and 22nd messages reuse numbers 1 and 2 and are still acted on everywhere.
    for (int r = 0; r < kPanels; ++r) {
        // The sender counts its own press at once, so only the other five panels prove delivery.
        if (r == 2) continue;
        EXPECT_EQ(s.panels().fireCount(r), 11) << "panel " << r;
        EXPECT_EQ(s.panels().faultCount(r), 12) << "panel " << r;
    }
    log.stop();
}

// The counter counts events, the indicator only shows that there was one.
TEST(PanelDisplay, RepeatedFiresCountUpUnderOneIndicator) {
    VirtualSim s;
    for (int k = 0; k < 3; ++k) s.panels().pressFire(0);
    ASSERT_TRUE(s.runUntilQuiet());
    for (int r = 0; r < kPanels; ++r) {
        EXPECT_EQ(s.panels().fireCount(r), 3) << "panel " << r;
        // The same indicator is checked in every row, including the sender's own, and the other
        // five sources must stay dark.
        for (int src = 0; src < kPanels; ++src) EXPECT_EQ(s.panels().fireLit(6 * r + src), src == 0);
    }
}

// Clear means all of row r at once: twelve indicators, both counters and the network fault
// display. One leftover is enough to return false.
bool displayClear(const Panels& p, int r) {
    for (int j = 0; j < kPanels; ++j) {
        if (p.fireLit(6 * r + j) || p.faultLit(6 * r + j)) return false;
    }
    return p.fireCount(r) == 0 && p.faultCount(r) == 0 && !p.networkFault(r);
}

// RESET clears the pressing panel's whole display at once, every other panel's on arrival.
TEST(PanelDisplay, ResetClearsTheWholeDisplayEverywhere) {
    VirtualSim s;
    // With one link broken, the fires, the faults and the later reset must still reach every panel
    // over the remaining links.
    s.sim->links.breakLink(4);
    for (i16 p = 0; p < kPanels; ++p) {
        s.panels().pressFire(p);
        s.panels().pressFault(p);
    }
    ASSERT_TRUE(s.runUntilQuiet());
    // Without this check the final one could pass on displays that never showed anything.
    for (int r = 0; r < kPanels; ++r) ASSERT_FALSE(displayClear(s.panels(), r));
    s.panels().pressReset(1);
    EXPECT_TRUE(displayClear(s.panels(), 1));
    // The clock has not run since the press, so the reset is still queued at panel 1 and panel 2
    // must be unchanged.
    EXPECT_FALSE(displayClear(s.panels(), 2));
    ASSERT_TRUE(s.runUntilQuiet());
    for (int r = 0; r < kPanels; ++r) EXPECT_TRUE(displayClear(s.panels(), r)) << "panel " << r;
}

// --- Multiple Events ---------------------------------------------------------------------

enum class Entry { AllFault, AllFire, AllFireFault, FillFault, FillFire, Fill2, FillAll };

void choose(Simulation& sim, Entry e) {
    switch (e) {
        case Entry::AllFault: sim.multi.allPanelsFault(); break;
        case Entry::AllFire: sim.multi.allPanelsFire(); break;
        case Entry::AllFireFault: sim.multi.allPanelsFireFault(); break;
        case Entry::FillFault: sim.multi.fillFaultBuffers(); break;
        case Entry::FillFire: sim.multi.fillFireBuffers(); break;
        // The argument counts from 0, so this is the panel that the row names call Panel3.
        case Entry::Fill2: sim.multi.fillPanel(2); break;
        case Entry::FillAll: sim.multi.fillAllBuffers(); break;
    }
}

struct Prefill {
    int port;
    Family family;
    int count;
};
struct FillRow {
    const char* name;
    Entry entry;
    // Bit l breaks link l, so (1U << 0) | (1U << 1) breaks links 0 and 1.
    LinkMask broken;
    std::vector<Prefill> before;
    std::array<int, kPanels> faults;  // presses accepted per panel
    std::array<int, kPanels> fires;
};
class MultipleEventsEntry : public ::testing::TestWithParam<FillRow> {};

// Each entry is its presses and nothing else: counters, queue sizes and sequence numbers move by
// exactly the presses the buttons' own rule accepts, before any token moves.
TEST_P(MultipleEventsEntry, AcceptsThePressesTheButtonsAllow) {
    // The breaks and the prefilled messages come before the snapshots, so whatever they add to the
    // queues or take from the sequences is not counted as the entry's work.
    const FillRow& row = GetParam();
    VirtualSim s;
    Network& net = s.net();
    for (i16 l = 0; l < kLinks; ++l) {
        if ((row.broken >> l) & 1U) s.sim->links.breakLink(l);
    }
    for (const Prefill& p : row.before) prefill(net, p.port, p.family, p.count);
    std::array<std::array<int, 2>, kPorts> sizeBefore{};
    std::array<i16, kPanels> seqBefore{};
    for (int q = 0; q < kPorts; ++q) {
        // Index 0 is the low-priority size and index 1 the high-priority size; the comparisons at
        // the end use the same order.
        sizeBefore[q] = {net.queueSize(q, Family::LowPanel), net.queueSize(q, Family::HiPanel)};
    }
    for (int p = 0; p < kPanels; ++p) seqBefore[p] = net.panelSequence(p);
    const auto tokensBefore = std::array<i16, 2>{net.tokenPos(0), net.tokenPos(1)};

    choose(*s.sim, row.entry);

    for (int p = 0; p < kPanels; ++p) {
        SCOPED_TRACE("panel " + std::to_string(p));
        EXPECT_EQ(s.panels().faultCount(p), row.faults[p]);
        EXPECT_EQ(s.panels().fireCount(p), row.fires[p]);
        int seq = seqBefore[p];
        // Replays one step for each accepted press, not for each copy, and none for a refused
        // press. Nine faults and nine fires take a panel from 1 to 19; ten of each take it from 1
        // round to 0.
        for (int k = 0; k < row.faults[p] + row.fires[p]; ++k) seq = nextSequence(static_cast<i16>(seq));
        EXPECT_EQ(net.panelSequence(p), seq);
        for (int q : {2 * p, 2 * p + 1}) {
            // A closed port stores nothing and its count box is blank, yet the counters and the
            // sequence checked above must have moved as if it were open.
            if (net.portClosed(q)) {
                EXPECT_EQ(Shown(*s.sim).countBox(q, Family::LowPanel), "");
                EXPECT_EQ(net.queueSize(q, Family::HiPanel), 0);
                continue;
            }
            EXPECT_EQ(net.queueSize(q, Family::LowPanel), sizeBefore[q][0] + row.faults[p]) << "port " << q;
            EXPECT_EQ(net.queueSize(q, Family::HiPanel), sizeBefore[q][1] + row.fires[p]) << "port " << q;
        }
    }
    EXPECT_EQ(net.tokenPos(0), tokensBefore[0]);
    EXPECT_EQ(net.tokenPos(1), tokensBefore[1]);
}
constexpr std::array<int, kPanels> all(int n) { return {n, n, n, n, n, n}; }
// The fill entries for all panels press up to 9 times per kind, and the single-panel fill up to
// 10. A prefilled queue lowers that to the places left on the fuller port: 4 faults at port 5
// leave panel 2 with 10 - 4 = 6, and 8 fires at port 9 leave panel 4 with 10 - 8 = 2. The other
// kind on the same panel keeps its full number, because each kind is tested against its own queue.
INSTANTIATE_TEST_SUITE_P(
    Entries, MultipleEventsEntry,
    ::testing::Values(
        FillRow{"AllFault", Entry::AllFault, 0, {}, all(1), all(0)},
        FillRow{"AllFire", Entry::AllFire, 0, {}, all(0), all(1)},
        FillRow{"AllFireFault", Entry::AllFireFault, 0, {}, all(1), all(1)},
        FillRow{"FillFault", Entry::FillFault, 0, {}, all(9), all(0)},
        FillRow{"FillFire", Entry::FillFire, 0, {}, all(0), all(9)},
        FillRow{"FillPanel3", Entry::Fill2, 0, {}, {0, 0, 10, 0, 0, 0}, {0, 0, 10, 0, 0, 0}},
        FillRow{"FillAll", Entry::FillAll, 0, {}, all(9), all(9)},
        // Presses stop as soon as either tested queue of the panel reaches 10.
        FillRow{"AllFireSkipsFullPanel", Entry::AllFire, 0, {{5, Family::HiPanel, 10}}, all(0), {1, 1, 0, 1, 1, 1}},
        FillRow{
            "AllFireFaultFaultsFull", Entry::AllFireFault, 0, {{2, Family::LowPanel, 10}}, {1, 0, 1, 1, 1, 1}, all(1)},
        FillRow{"FillFaultPartlyFull", Entry::FillFault, 0, {{5, Family::LowPanel, 4}}, {9, 9, 6, 9, 9, 9}, all(0)},
        FillRow{"FillAllPartlyFull",
                Entry::FillAll,
                0,
                {{0, Family::LowPanel, 3}, {9, Family::HiPanel, 8}},
                {7, 9, 9, 9, 9, 9},
                {9, 9, 9, 9, 2, 9}},
        FillRow{"FillPanel3PartlyFull",
                Entry::Fill2,
                0,
                {{4, Family::HiPanel, 6}},
                {0, 0, 10, 0, 0, 0},
                {0, 0, 4, 0, 0, 0}},
        FillRow{
            "FillPanel3Again", Entry::Fill2, 0, {{4, Family::HiPanel, 10}, {5, Family::LowPanel, 10}}, all(0), all(0)},
        // A closed port refuses its copy but does not stop the press.
        FillRow{"FillFireLink0Broken", Entry::FillFire, 1U << 0, {}, all(0), all(9)},
        FillRow{"FillAllLinks0And1Broken", Entry::FillAll, (1U << 0) | (1U << 1), {}, all(9), all(9)}),
    [](const auto& row) { return std::string(row.param.name); });

// The entries press in a fixed order: panels upwards, each fault before its panel's fire.
TEST(MultipleEventsOrder, PressesInTheDocumentedOrder) {
    struct Case {
        Entry entry;
        int rounds;
        std::vector<int> panels;
        bool fault;
        bool fire;
    };
    const std::vector<Case> cases{{Entry::AllFireFault, 1, {0, 1, 2, 3, 4, 5}, true, true},
                                  {Entry::FillAll, 9, {0, 1, 2, 3, 4, 5}, true, true},
                                  {Entry::FillFire, 9, {0, 1, 2, 3, 4, 5}, false, true},
                                  {Entry::Fill2, 10, {2}, true, true}};
    for (const Case& c : cases) {
        // A new simulation for each case gives empty queues and sequences that start at 1, as the
        // expected list assumes.
        VirtualSim s;
        DeliveryLog log;
        log.listen(s.net());
        choose(*s.sim, c.entry);
        std::vector<Message> expected;
        std::array<i16, kPanels> seq{1, 1, 1, 1, 1, 1};
        // Rounds are the outer loop, so every listed panel gets its turn before any panel gets a
        // second one. In FillAll, panel 0 sends fault 1 and fire 2, then panels 1 to 5 do the
        // same, and only then does panel 0 send fault 3.
        for (int k = 0; k < c.rounds; ++k) {
            for (int p : c.panels) {
                for (i16 kind : {cond::kFault, cond::kFire}) {
                    if ((kind == cond::kFault && !c.fault) || (kind == cond::kFire && !c.fire)) continue;
                    const Message m{static_cast<i16>(p), seq[p], kEveryPanel, kind};
                    // Added twice because each press stores one copy per port, both with the same
                    // number; the number moves on only after the pair.
                    expected.push_back(m);
                    expected.push_back(m);
                    seq[p] = nextSequence(seq[p]);
                }
            }
        }
        // Compares the whole list in order, so an extra, missing or swapped press fails. FillAll
        // expects 9 * 6 * 2 * 2 = 216 entries.
        EXPECT_EQ(log.storedMessages(), expected) << "entry " << static_cast<int>(c.entry);
        log.stop();
    }
}

}  // namespace
}  // namespace kelvara::test
