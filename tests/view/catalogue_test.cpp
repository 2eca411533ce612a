// The catalogue of controls against the description and the command table, and one way of naming a
// link across the window's words.

#include "sim/catalogue.hpp"

#include "engine/names.hpp"
#include "engine/types.hpp"
#include "history/words.hpp"
#include "record/events.hpp"
#include "sim/commands.hpp"
#include "view/accessible.hpp"
#include "view/description.hpp"
#include "view/state.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kelvara::view {
namespace {

std::vector<std::string> placeholders(std::string_view pattern) {
    std::vector<std::string> out;
    for (std::size_t at = pattern.find('{'); at != std::string_view::npos; at = pattern.find('{', at + 1)) {
        const std::size_t close = pattern.find('}', at);
        std::string name(pattern.substr(at + 1, close - at - 1));
        if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        out.push_back(name);
    }
    return out;
}

// A row missing for a control, or a row left behind by a control that went, would leave a control
// without words or the catalogue with a second, dead list.
TEST(Catalogue, EveryControlEntryAndCommandHasItsRowAndEveryRowAControl) {
    std::set<std::string_view> named;
    for (const Control& c : controls()) named.insert(c.name);
    for (const MenuEntry& m : menu()) named.insert(m.name);
    std::set<std::string_view> rows;
    for (const ControlFacts& f : catalogue()) {
        EXPECT_TRUE(rows.insert(f.control).second) << "two rows: " << f.control;
        EXPECT_TRUE(named.count(f.control)) << "no control: " << f.control;
    }
    for (const std::string_view n : named) EXPECT_TRUE(rows.count(n)) << "no row: " << n;
    for (const Command& c : commands()) EXPECT_TRUE(rows.count(c.control)) << "no row: " << c.name;
}

// A misspelt placeholder would be filled with nothing, silently: each reader knows its own.
TEST(Catalogue, PatternsUseOnlyTheirReadersPlaceholders) {
    const std::set<std::string> said{"panel", "link", "owner", "caption"};
    const std::set<std::string> spoken{"panel", "other", "link",   "linkName", "caption",
                                       "text",  "lit",   "family", "queue",    "carried"};
    for (const ControlFacts& f : catalogue()) {
        for (const std::string_view p : {f.said, f.lessonSaid}) {
            for (const std::string& n : placeholders(p)) EXPECT_TRUE(said.count(n)) << f.control << ": {" << n << "}";
        }
        for (const std::string_view p : {f.spoken, f.spokenInLesson, f.spokenBlank}) {
            for (const std::string& n : placeholders(p)) EXPECT_TRUE(spoken.count(n)) << f.control << ": {" << n << "}";
        }
    }
}

// The History tells every command a lesson may give in words of its own, not its scenario words.
TEST(Catalogue, EveryCommandALessonMayUseIsToldInWords) {
    for (const Command& c : commands()) {
        const ControlFacts& f = factsOf(c.control);
        if (!f.lessonRefusal.empty()) continue;
        EXPECT_FALSE(f.said.empty()) << c.name;
        EXPECT_FALSE(f.lessonSaid.empty()) << c.name;
    }
}

// The screen reader, the History and the scenario words name a link by the same panels in the same
// order (they used to disagree on 6-5, 5-4 and 4-1).
TEST(Catalogue, ALinkIsNamedInOneOrderEverywhere) {
    for (int l = 0; l < kLinks; ++l) {
        const std::string name = linkName(l);
        const std::string between = linkWords(l).substr(std::string("link ").size());
        RunEvent broken;
        broken.kind = EventKind::LinkBroken;
        broken.link = static_cast<std::int8_t>(l);
        EXPECT_EQ(words::describe(broken), "The link " + between + " is broken");
        const int button = findControl("cmdBreakLink(" + std::to_string(l) + ")");
        const int token = findControl("txtLink(" + std::to_string(l) + ")");
        ControlState empty;
        EXPECT_EQ(accessibleName(button, empty), "Break link " + between);
        EXPECT_EQ(accessibleName(token, empty), "Token on link " + name + ": empty");
        bool inWords = false;
        for (const Command& c : commands()) inWords = inWords || c.words == "break " + name;
        EXPECT_TRUE(inWords) << name;
    }
}

}  // namespace
}  // namespace kelvara::view
