// The window in words: every control's name with its state, and the legend.

#include "view/accessible.hpp"

#include "engine/message.hpp"
#include "engine/names.hpp"
#include "engine/types.hpp"
#include "view/description.hpp"
#include "view/state.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kelvara::view {
namespace {

// Checks the words spoken for the window's controls, the legend's text and the tooltips against
// the table that controls() returns. The naming tests take a control's index, build a ControlState
// from its table entry with startOf, change the fields under test, and pass index and state to
// accessibleName. The remaining tests compare two states through nameMayChange, or read the legend
// and the table directly. Each test builds its own states, so none depends on another having run.
ControlState startOf(int i) {
    const Control& c = controls()[static_cast<std::size_t>(i)];
    ControlState s;
    s.text = std::string(c.caption);
    s.back = c.back;
    s.rect = c.rect;
    return s;
}

struct Case {
    const char* control;
    // nullptr keeps the control's caption, while "" is a real value that replaces it: an emptied
    // queue box is expected to read "cut off", an emptied token "empty".
    const char* text;
    Colour back;
    bool lit;
    i16 carried;
    const char* name;
};

TEST(AccessibleName, SaysPanelLinkKindAndState) {
    constexpr Colour kKeep = palette::kNone;
    // Indices count from 0 but panels from 1. The lamps run six to a panel: shpFire(6) gives 6 / 6
    // = 1, Panel 2, and 6 % 6 = 0, fire from Panel 1. The queue boxes run two to a panel, so
    // txtHiNet(11) gives 11 / 2 = 5, Panel 6. The row carrying 9 expects the plain word "message"
    // in place of a kind.
    const Case cases[] = {
        {"cmdFire(0)", nullptr, kKeep, false, 0, "FIRE, Panel 1"},
        {"cmdFault(3)", nullptr, kKeep, false, 0, "FAULT, Panel 4"},
        {"cmdBreakLink(2)", nullptr, kKeep, false, 0, "Break link between Panel 3 and Panel 6"},
        {"fmPanel(0)", "Panel 1", kKeep, false, 0, "Panel 1"},
        {"shpFire(6)", nullptr, kKeep, true, 0, "Panel 2: fire from Panel 1, lit"},
        {"shpFault(35)", nullptr, kKeep, false, 0, "Panel 6: fault from Panel 6, unlit"},
        {"txtFire(1)", "1", kKeep, false, 0, "Panel 2 fire counter: 1"},
        {"txtFault(1)", "12", kKeep, false, 0, "Panel 2 fault counter: 12"},
        {"txtHiPanel(1)", "3", colour::kRed, false, 0, "Panel 1 queue towards Panel 2, high priority, own messages: 3"},
        {"txtLowPanel(4)", "", colour::kGrey, false, 0,
         "Panel 3 queue towards Panel 2, low priority, own messages: cut off"},
        {"txtHiNet(11)", "2", colour::kGreen, false, 0,
         "Panel 6 queue towards Panel 3, high priority, passed on: 2, last added reset"},
        {"txtLowNet(7)", "1", colour::kYellow, false, 0,
         "Panel 4 queue towards Panel 5, low priority, passed on: 1, last added fault or network break"},
        {"txtLowNet(7)", "1", colour::kBlue, false, 0,
         "Panel 4 queue towards Panel 5, low priority, passed on: 1, last added ping"},
        {"txtLowNet(7)", "0", colour::kGrey, false, 0, "Panel 4 queue towards Panel 5, low priority, passed on: 0"},
        {"txtLink(0)", "1", colour::kRed, false, cond::kFire, "Token on link 1-2: fire from Panel 1"},
        {"txtLink(2)", "6", colour::kYellow, false, cond::kNetworkBreak,
         "Token on link 3-6: network break from Panel 6"},
        {"txtLink(3)", "5", colour::kBlue, false, cond::kPing, "Token on link 6-5: ping from Panel 5"},
        {"txtLink(5)", "4", colour::kYellow, false, 9, "Token on link 4-1: message from Panel 4"},
        {"txtLink(4)", "", colour::kGrey, false, 0, "Token on link 5-4: empty"},
        {"txtDemo", "Press Next.", kKeep, false, 0, "Demonstration text: Press Next."},
        {"shpLink(3)", nullptr, kKeep, false, 0, "Link between Panel 6 and Panel 5"},
        {"lblHistoryPast", "", kKeep, false, 0, "History: the live run is shown"},
        {"lblHistoryPast", "Showing 0:01.000", kKeep, false, 0, "Showing 0:01.000"},
    };
    for (const Case& k : cases) {
        const int i = findControl(k.control);
        // Must come before startOf, which casts the index to an unsigned type and would turn a
        // negative one into a huge subscript. A failure here ends the whole test, so later rows
        // are not tried.
        ASSERT_GE(i, 0) << k.control;
        ControlState s = startOf(i);
        if (k.text != nullptr) s.text = k.text;
        // kKeep marks "leave the table's colour", so a row cannot ask for palette::kNone itself.
        if (k.back != kKeep) s.back = k.back;
        s.lit = k.lit;
        s.carried = k.carried;
        EXPECT_EQ(accessibleName(i, s), k.name) << k.control;
    }
}

TEST(AccessibleName, EveryControlNamedOnceWithoutLineBreaks) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < controls().size(); ++i) {
        ControlState s = startOf(static_cast<int>(i));
        // Gives each frame a text of its own, index 0 becoming "Panel 1", since the names must all
        // differ below.
        if (controls()[i].name == "fmPanel") s.text = "Panel " + std::to_string(controls()[i].index + 1);
        const std::string name = accessibleName(static_cast<int>(i), s);
        EXPECT_FALSE(name.empty()) << controls()[i].fullName();
        EXPECT_EQ(name.find('\n'), std::string::npos) << name;
        // insert reports false in second when the name is already in the set, so two controls that
        // sound alike fail here.
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
    }
}

TEST(AccessibleName, AMoveAloneKeepsTheName) {
    ControlState a;
    ControlState b = a;
    b.rect.left += 15;
    EXPECT_FALSE(nameMayChange(a, b));
    // b stays moved as well, so this shows that a new carried kind counts even alongside a move.
    b.carried = cond::kPing;
    EXPECT_TRUE(nameMayChange(a, b));
}

TEST(Legend, EveryMessageColourAndEveryKindIsExplained) {
    std::set<Colour> colours;
    std::string words;
    for (const LegendLine& l : legend()) {
        colours.insert(l.colour);
        // The line break keeps a phrase from being found across the end of one legend line and the
        // start of the next.
        words += std::string(l.words) + "\n";
    }
    for (const Colour c : {colour::kRed, colour::kYellow, colour::kGreen, colour::kBlue, colour::kGrey}) {
        EXPECT_TRUE(colours.count(c)) << c;
    }
    for (i16 cond = 1; cond <= 6; ++cond) {
        EXPECT_NE(words.find(std::string(kindLabel(cond))), std::string::npos) << kindLabel(cond);
    }
    for (const char* box : {"high priority", "low priority", "passed on", "own messages", "cut off"}) {
        EXPECT_NE(words.find(box), std::string::npos) << box;
    }
}

// Controls whose look shows a message's kind, a state or an action say it in a tooltip too.
TEST(Description, TooltipsOnEveryControlThatActsOrShowsAKind) {
    for (const Control& c : controls()) {
        // rfind with position 0 matches only at the start, so "txtHi" takes in both txtHiPanel and
        // txtHiNet.
        const bool wanted = c.kind == Kind::Button || c.kind == Kind::Indicator || c.kind == Kind::Token ||
                            c.name.rfind("txtHi", 0) == 0 || c.name.rfind("txtLow", 0) == 0 || c.name == "txtFire" ||
                            c.name == "txtFault";
        // The check runs one way: a tooltip on any other control is allowed.
        if (wanted) {
            EXPECT_FALSE(c.tooltip.empty()) << c.fullName();
        }
    }
}

}  // namespace
}  // namespace kelvara::view
