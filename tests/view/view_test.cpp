// The window description and its state reading: the whole view as golden text at moments that
// matter, the description's own consistency, and the command table against it.

#include "history/run_file.hpp"
#include "shown.hpp"
#include "sim/commands.hpp"
#include "sim/lesson.hpp"
#include "sim_fixture.hpp"
#include "store.hpp"
#include "view/description.hpp"
#include "view/pixels.hpp"
#include "view/state.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

namespace fs = std::filesystem;

std::string dumpOf(const Simulation& sim) {
    view::ViewState state;
    state.read(sim);
    return view::dump(state);
}

const fs::path kGolden = fs::path(KELVARA_SOURCE_DIR) / "tests/view/golden";

bool updatingGolden() { return std::getenv("KELVARA_UPDATE_GOLDEN") != nullptr; }

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The control a dump line describes: its first word.
std::string controlOf(const std::string& line) { return line.substr(0, line.find(' ')); }

// Compares a dump with the one it should be, line by line; `what` names the golden file(s).
void expectDump(const std::string& what, const std::string& want, const std::string& got) {
    std::istringstream g(got);
    std::istringstream w(want);
    int line = 0;
    for (std::string a, b; std::getline(w, b);) {
        ++line;
        ASSERT_TRUE(std::getline(g, a)) << what << ": the dump ends before line " << line;
        ASSERT_EQ(a, b) << what << " line " << line;
    }
    std::string extra;
    EXPECT_FALSE(std::getline(g, extra)) << what << ": the dump goes on with " << extra;
}

// Compares with tests/view/golden/NAME.txt; KELVARA_UPDATE_GOLDEN=1 writes the file instead.
void expectGolden(const std::string& name, const std::string& got) {
    const fs::path file = kGolden / (name + ".txt");
    if (updatingGolden()) {
        std::ofstream(file, std::ios::binary) << got;
        return;
    }
    ASSERT_TRUE(fs::exists(file)) << "no golden file " << file << " (KELVARA_UPDATE_GOLDEN=1 writes it)";
    expectDump(file.string(), readAll(file), got);
}

std::string startUpDump() {
    VirtualSim s;
    return dumpOf(*s.sim);
}

constexpr const char* kChangesHeader = "# start-up.txt with these lines in place of its lines for the same controls\n";

// A later moment, stored as the lines that differ from start-up.txt in tests/view/golden/NAME.changes
// (every control has one line in every dump, in the same order); KELVARA_UPDATE_GOLDEN=1 writes the
// file, against a fresh start-up dump.
void expectGoldenChanges(const std::string& name, const std::string& got) {
    const fs::path file = kGolden / (name + ".changes");
    if (updatingGolden()) {
        std::ofstream out(file, std::ios::binary);
        out << kChangesHeader;
        std::istringstream base(startUpDump());
        std::istringstream now(got);
        for (std::string a, b; std::getline(base, a) && std::getline(now, b);) {
            if (a != b) out << b << '\n';
        }
        return;
    }
    ASSERT_TRUE(fs::exists(file)) << "no golden file " << file << " (KELVARA_UPDATE_GOLDEN=1 writes it)";
    std::istringstream changes(readAll(file));
    std::map<std::string, std::string> changed;
    for (std::string line; std::getline(changes, line);) {
        if (!line.empty() && line[0] != '#') changed[controlOf(line)] = line;
    }
    std::istringstream base(readAll(kGolden / "start-up.txt"));
    std::string want;
    for (std::string line; std::getline(base, line);) {
        const auto it = changed.find(controlOf(line));
        if (it == changed.end()) {
            want += line;
        } else {
            want += it->second;
            changed.erase(it);
        }
        want += '\n';
    }
    for (const auto& [control, line] : changed)
        ADD_FAILURE() << file << ": no control " << control << " in start-up.txt";
    expectDump("start-up.txt with " + file.filename().string(), want, got);
}

// The whole window at start-up: every caption, count box, lamp, token, button state and check mark.
TEST(ViewDump, StartUp) {
    VirtualSim s;
    expectGolden("start-up", dumpOf(*s.sim));
}

// After traffic and Clear: counters and boxes back to their start, tokens where they have moved to.
TEST(ViewDump, AfterClear) {
    VirtualSim s;
    s.sim->panels.pressFire(0);
    s.sim->panels.pressFault(3);
    s.sim->multi.fillPanel(4);
    s.ticks(60);
    s.sim->run.clear();
    expectGoldenChanges("after-clear", dumpOf(*s.sim));
}

// A link broken and the announcements round: Restore in place of Break Link, blank boxes, "Fault".
TEST(ViewDump, AfterABreak) {
    VirtualSim s;
    s.sim->links.breakLink(2);
    ASSERT_TRUE(s.runUntilQuiet());
    expectGoldenChanges("after-a-break", dumpOf(*s.sim));
}

// The demonstration walked to its last step and that step played out.
TEST(ViewDump, AfterDemonstrationStep6) {
    VirtualSim s;
    s.sim->demo.open();
    s.host.runFor(1100);
    for (int step = 1; step <= 6; ++step) {
        s.sim->demo.next();
        s.host.runFor(step == 5 ? 5000 : 2100);
    }
    ASSERT_EQ(s.sim->demo.step(), 6);
    expectGoldenChanges("after-demonstration-step-6", dumpOf(*s.sim));
}

// A token as the window shows it: coloured by the kind it carries, numbered by the panel that sent
// it (an unknown kind yellow).
struct TokenRow {
    i16 kind;
    i16 source;
    Colour colour;
    const char* text;
};
class TokenShown : public ::testing::TestWithParam<TokenRow> {};
TEST_P(TokenShown, ColourByKindTextBySource) {
    const TokenRow& row = GetParam();
    VirtualSim s;
    Store::low(s.net(), 10, 2, row.source, -1, row.kind);  // port 10 loads link 3 at end B
    s.net().loadToken(3, 2);
    const Shown shown(*s.sim);
    const view::ControlState& token = shown.state().control(view::findControl("txtLink(3)"));
    EXPECT_EQ(token.text, row.text);
    EXPECT_EQ(token.back, row.colour);
    EXPECT_EQ(token.carried, row.kind);
}
INSTANTIATE_TEST_SUITE_P(Kinds, TokenShown,
                         ::testing::Values(TokenRow{cond::kFire, 0, colour::kRed, "1"},
                                           TokenRow{cond::kFault, 5, colour::kYellow, "6"},
                                           TokenRow{cond::kReset, 1, colour::kGreen, "2"},
                                           TokenRow{cond::kNetworkBreak, 2, colour::kYellow, "3"},
                                           TokenRow{cond::kPing, 4, colour::kBlue, "5"},
                                           TokenRow{cond::kDemo, 3, colour::kGreen, "4"},
                                           TokenRow{9, 0, colour::kYellow, "1"}));

TEST(Description, NamesAreUniqueAndContainersComeFirst) {
    const auto all = view::controls();
    std::set<std::string> names;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(names.insert(all[i].fullName()).second) << all[i].fullName();
        EXPECT_LT(all[i].container, static_cast<int>(i)) << all[i].fullName();
        if (all[i].container >= 0) {
            const auto kind = all[static_cast<std::size_t>(all[i].container)].kind;
            EXPECT_TRUE(kind == view::Kind::Frame || kind == view::Kind::Picture) << all[i].fullName();
        }
        EXPECT_EQ(view::findControl(all[i].fullName()), static_cast<int>(i));
    }
    EXPECT_EQ(view::findControl("cmdFire(6)"), -1);
}

TEST(Description, EveryControlLiesInsideItsContainer) {
    const auto all = view::controls();
    const RectTw client = view::window().client;
    for (const auto& c : all) {
        const RectTw box = c.container < 0 ? client : all[static_cast<std::size_t>(c.container)].rect;
        // The logo backing is wider than its frame on purpose: the frame clips it.
        if (c.name == "picLogoBacking") continue;
        EXPECT_GE(c.rect.left, 0) << c.fullName();
        EXPECT_GE(c.rect.top, 0) << c.fullName();
        EXPECT_LE(c.rect.left + c.rect.width, box.width) << c.fullName();
        EXPECT_LE(c.rect.top + c.rect.height, box.height) << c.fullName();
    }
}

TEST(Description, DemonstrationButtonsShowPicturesWithTooltips) {
    struct Row {
        const char* name;
        const char* caption;
        const char* picture;
        const char* tooltip;
    };
    const Row rows[] = {
        {"cmdDemoBack", "", "previous", "Previous"},
        {"cmdDemoRepeat", "", "replay", "Replay"},
        {"cmdDemoNext", "", "next", "Next"},
        {"cmdEndDemo", "End", "", "Exit Demo Sequence"},
    };
    for (const Row& row : rows) {
        const int i = view::findControl(row.name);
        ASSERT_GE(i, 0) << row.name;
        const view::Control& c = view::controls()[static_cast<std::size_t>(i)];
        EXPECT_EQ(c.caption, row.caption) << row.name;
        EXPECT_EQ(c.picture, row.picture) << row.name;
        EXPECT_EQ(c.tooltip, row.tooltip) << row.name;
    }
}

TEST(Description, OnlyButtonsTakeTheFocusInOneDenseOrder) {
    std::set<int> tabs;
    int buttons = 0;
    for (const auto& c : view::controls()) {
        if (c.kind == view::Kind::Button) {
            ++buttons;
            EXPECT_TRUE(tabs.insert(c.tab).second) << c.fullName();
        } else {
            EXPECT_EQ(c.tab, -1) << c.fullName();
        }
    }
    ASSERT_EQ(static_cast<int>(tabs.size()), buttons);
    EXPECT_EQ(*tabs.begin(), 0);
    EXPECT_EQ(*tabs.rbegin(), buttons - 1);
}

// The command table and the description name the same controls: every command has a button or
// a menu entry, and every button and every menu entry that is not a submenu has a command (but
// those that open a lesson, whose text the front end reads, and the front end's own entries,
// which have none; the entries that write a document have a row of their own table).
TEST(Commands, MatchTheControlsOfTheDescription) {
    std::set<std::string> controls;
    for (const auto& c : view::controls()) {
        // A panel's frame and a link's bar are clicked too: to answer a lesson's question.
        if (c.kind == view::Kind::Button || c.name == "fmPanel" || c.name == "shpLink") controls.insert(c.fullName());
    }
    const VirtualSim s;
    for (const auto& e : view::menu()) {
        if (!e.submenu && !e.local && !view::opensLesson(e.name)) controls.insert(e.fullName());
        if (e.local) {
            EXPECT_EQ(commandFor(e.fullName(), *s.sim), nullptr) << e.fullName();
        }
    }
    std::set<std::string> commanded{std::string(view::kHistoryMenuEntry)};
    for (const DocumentCommand& d : documentCommands()) commanded.insert(std::string(d.name));
    for (const Command& c : commands()) {
        commanded.insert(c.name);
        EXPECT_EQ(controls.count(c.name), 1U) << c.name << " is no button or menu entry";
    }
    EXPECT_EQ(commanded, controls);
}

TEST(Commands, ToggleRaisesTheCommandItsStateAllows) {
    VirtualSim s;
    const Command* on = commandFor("mnuPing", *s.sim);
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->words, "pings on");
    (*on)(*s.sim);
    EXPECT_EQ(commandFor("mnuPing", *s.sim)->words, "pings off");
    EXPECT_EQ(commandFor("cmdFire(2)", *s.sim)->words, "fire 3");
    EXPECT_EQ(commandFor("cmdBreakLink(3)", *s.sim)->words, "break 6-5");
    EXPECT_EQ(commandFor("mnuFill(5)", *s.sim)->shortcut, "F6");
    EXPECT_EQ(commandFor("cmdFire(6)", *s.sim), nullptr);
}

// Each control is bound once to every row of the table that it raises, in the table's order,
// and its binding picks the row its state allows: the toggle's two, and a demonstration button's
// own row or the lesson's that borrows the button.
TEST(Commands, EachControlIsBoundToItsRows) {
    std::map<std::string, std::vector<const Command*>> rows;
    for (const Command& c : commands()) rows[c.name].push_back(&c);
    ASSERT_EQ(bindings().size(), rows.size());
    for (const Binding& b : bindings()) {
        EXPECT_EQ(b.rows, rows[std::string(b.name)]) << b.name;
        EXPECT_EQ(bindingFor(b.name), &b) << b.name;
    }
    EXPECT_EQ(bindingFor("mnuMultiple"), nullptr) << "a submenu title raises nothing";
    EXPECT_EQ(bindingFor("cmdFire(6)"), nullptr);

    VirtualSim s;
    const Binding& replay = *bindingFor("cmdDemoRepeat");
    ASSERT_EQ(replay.rows.size(), 2U);
    EXPECT_EQ(replay.pick(*s.sim)->words, "demo replay") << "neither open: the first, which refuses";
    EXPECT_FALSE(replay.pick(*s.sim)->available(*s.sim));
    (*commandFor("mnuDemo", *s.sim))(*s.sim);
    EXPECT_EQ(replay.pick(*s.sim)->words, "demo replay");
    EXPECT_TRUE(replay.pick(*s.sim)->available(*s.sim));
    ASSERT_EQ(s.history->openLesson("fire 1\n", "x"), "");
    EXPECT_EQ(replay.pick(*s.sim)->words, "lesson replay");
    EXPECT_EQ(bindingFor("cmdEndDemo")->pick(*s.sim)->words, "lesson end");
}

TEST(Pixels, EdgesRoundOnTheirOwn) {
    EXPECT_EQ(view::toPixels({240, 240, 2055, 2760}), (view::PixelRect{16, 16, 137, 184}));
    EXPECT_EQ(view::toPixels({2770, 2520, 400, 400}), (view::PixelRect{185, 168, 26, 27}));
    EXPECT_EQ(view::twipsToPixel(-8), -1);
    EXPECT_EQ(view::twipsToPixel(-7), 0);
}

}  // namespace
}  // namespace kelvara::test
