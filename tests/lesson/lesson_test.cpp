// Lessons: one reading of a lesson's text for the window's loader, the page's binding and the
// trace tool; the player's sections, cues, Previous and Replay; the bundled lessons.

#include "sim/lesson.hpp"

#include "sim/commands.hpp"
#include "sim/control_states.hpp"
#include "sim_fixture.hpp"
#include "view/description.hpp"
#include "view/state.hpp"
#include "web/session.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using test::VirtualSim;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A folder of the test's own, removed with everything in it at the end.
struct Scratch {
    Scratch() {
        std::string name = (fs::temp_directory_path() / "kelvara-lesson-XXXXXX").string();
        dir = ::mkdtemp(name.data()) != nullptr ? fs::path(name) : fs::path();
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    fs::path write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    fs::path dir;
};

struct Traced {
    int status = -1;
    std::string out;
    std::string err;
};

// The trace tool on the file name in dir, run there so that it names the file as the others do.
Traced trace(const Scratch& s, const std::string& name) {
    const std::string cmd =
        "cd '" + s.dir.string() + "' && '" KELVARA_TRACE_BIN "' '" + name + "' >trace.out 2>trace.err";
    Traced t;
    const int raw = std::system(cmd.c_str());
    t.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    t.out = readFile(s.dir / "trace.out");
    t.err = readFile(s.dir / "trace.err");
    return t;
}

// The user's commands of a lesson, in order, by their words.
std::vector<std::string> commandsOf(const Scenario& s) {
    std::vector<std::string> out;
    for (const Step& st : s.steps) {
        if (st.verb == Verb::Command) out.push_back(actionWords(st));
    }
    return out;
}

// The actions a trace carried out, by their words.
std::vector<std::string> commandsOf(const std::string& trace) {
    std::vector<std::string> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(" action ");
        if (at == std::string::npos || line.find(' ') != at) continue;
        std::string words = line.substr(at + 8);
        words = words.substr(0, words.find(" (ignored"));
        out.push_back(words);
    }
    return out;
}

struct Row {
    const char* what;
    const char* text;
    // The errors every front end that opens a lesson shows (the name is "lesson.txt"), or "".
    const char* errors;
    bool traceRefuses;  // false where only a lesson may not have the line (the trace runs it)
};

const Row kRows[] = {
    {"two cues", "title Two cues\nsay Watch Panel 1.\nat 1s fire 1\nwait for next\nsay Now a break.\n+2s break 3-6\n",
     "", false},
    {"comments and blank lines", "# a comment\n\n  # another\ntitle  Spaced   out  \nsay # not a comment\nfire 2\n", "",
     false},
    {"bad action and time", "title T\nsay fine\njump 3\nat 5h fire 1\n",
     "lesson.txt:3:1: error: unknown action \"jump\"; expected fire, fault, reset, break, restore, pause, step, "
     "restart, "
     "clear, timer, demo, lesson, slow, normal, all panels, fill, pings, event timer, exit, run, expect, title, say, "
     "wait for next, task, until, hint, answer, ask, choice, correct, explain or tries\n"
     "lesson.txt:4:5: error: expected a unit (s, ms or ticks), found \"h\"\n",
     true},
    {"cue misspelt", "say a\nwait for nxt\nwait\n",
     "lesson.txt:2:10: error: expected \"next\" after \"wait for\", found \"nxt\"\n"
     "lesson.txt:3:5: error: expected \"for next\" after \"wait\", found the end of the line\n",
     true},
    {"two titles, one timed", "title One\ntitle Two\nat 1s title Three\n",
     "lesson.txt:2:1: error: the lesson has a title already, on line 1\n"
     "lesson.txt:3:1: error: a title takes no time: it names the whole lesson\n",
     true},
    {"at after a quiet wait", "fire 1\nrun until quiet\nat 1s fire 2\nwait for next\nat 1s fire 3\n",
     "lesson.txt:3:1: error: \"at\" cannot follow \"run until quiet\", whose end is not known in advance; use \"+\" "
     "and a duration\n",
     true},
    {"ends the program", "say Bye\nat 1s exit\n",
     "lesson.txt:2:7: error: a lesson cannot end the program; closing it is left to the user\n", false},
    {"drives the demonstration and its own buttons", "demo\nfire 1\n+1s lesson next\n",
     "lesson.txt:1:1: error: a lesson cannot use the demonstration panel's controls: the panel shows the lesson, and "
     "its buttons are the user's\n"
     "lesson.txt:3:5: error: a lesson cannot use the demonstration panel's controls: the panel shows the lesson, and "
     "its buttons are the user's\n",
     false},
};

// One lesson file, read by the window's loader, the page's binding and the trace tool: the same
// commands when it is good, the same errors when it is not, and nothing changed by a bad one.
TEST(LessonText, ReadTheSameByTheWindowThePageAndTheTraceTool) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        Scratch scratch;
        ASSERT_FALSE(scratch.dir.empty());
        const fs::path file = scratch.write("lesson.txt", row.text);

        VirtualSim window;
        const LessonFile read = readLessonFile(file.string(), "lesson.txt");
        ASSERT_EQ(read.problem, "");
        window.sim->panels.cmdFault_Click(3);
        view::ViewState before;
        before.read(*window.sim);
        const std::string windowSays = openLesson(*window.sim, read.text, "lesson.txt");

        web::Session page;
        const std::string pageSays = page.openLesson(row.text, "lesson.txt");
        const Traced traced = trace(scratch, "lesson.txt");

        EXPECT_EQ(windowSays, row.errors);
        EXPECT_EQ(pageSays, row.errors);
        EXPECT_EQ(window.sim->lesson.isOpen(), windowSays.empty());
        EXPECT_EQ(page.sim().lesson.isOpen(), pageSays.empty());
        if (row.traceRefuses) {
            EXPECT_EQ(traced.err, row.errors);
            EXPECT_EQ(traced.status, 2);
        } else {
            EXPECT_EQ(traced.err, "");
            EXPECT_EQ(traced.status, 0);
            EXPECT_EQ(commandsOf(traced.out), commandsOf(parseScenario(row.text)));
        }
        if (!windowSays.empty()) {
            // Refused whole: the running simulation is as it was.
            view::ViewState after;
            after.read(*window.sim);
            EXPECT_EQ(view::dump(after), view::dump(before));
        }
    }
}

TEST(LessonText, FoldersMissingFilesAndTooLargeFilesAreRefusedWithTheirReason) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    fs::create_directory(scratch.dir / "folder.txt");
    const fs::path large = scratch.write("large.txt", std::string(kMaxScenarioBytes + 1, '#'));
    const fs::path fits = scratch.write("fits.txt", std::string(kMaxScenarioBytes, '#'));
    struct Case {
        fs::path path;
        const char* problem;  // a part of it; "" when the file reads
    };
    const Case cases[] = {
        {scratch.dir / "folder.txt", "x: error: a folder, not a lesson file"},
        {scratch.dir / "missing.txt", "x: error: cannot read it: No such file or directory"},
        {large, "x: error: larger than 2 MiB (2097152 bytes), the most a lesson may have; nothing was opened"},
        {fits, ""},
    };
    for (const Case& c : cases) {
        const LessonFile f = readLessonFile(c.path.string(), "x");
        EXPECT_EQ(f.problem.substr(0, f.problem.find('\n')), c.problem) << c.path;
        EXPECT_EQ(f.text.empty(), *c.problem != '\0') << c.path;
    }
    // Text handed over whole (the page's) is held to the same limit.
    VirtualSim s;
    EXPECT_NE(openLesson(*s.sim, std::string(kMaxScenarioBytes + 1, '#'), "x").find("larger than 2 MiB"),
              std::string::npos);
    EXPECT_FALSE(s.sim->lesson.isOpen());
}

// --- playing ---------------------------------------------------------------------------------------

const char* const kTwoCues =
    "title Two cues\n"
    "say First line\n"
    "say second line\n"
    "at 1s fire 1\n"
    "wait for next\n"
    "say A fault at Panel 2.\n"
    "at 500ms fault 2\n"
    "+1s wait for next\n"
    "say Last part.\n"
    "+250ms break 3-6\n";

struct Panel {
    explicit Panel(VirtualSim& s) : s_(s) {}
    std::string text() { return read().control(view::findControl("txtDemo")).text; }
    bool shown(const char* name) { return read().control(view::findControl(name)).visible; }
    bool enabled(const char* name) { return read().control(view::findControl(name)).enabled; }
    // Presses the button, as the window does: through the command it raises now.
    bool press(const char* name) {
        const Command* c = commandFor(name, *s_.sim);
        if (c == nullptr || !c->available(*s_.sim)) return false;
        (*c)(*s_.sim);
        return true;
    }
    std::string dump() { return view::dump(read()); }

private:
    const view::ViewState& read() {
        state_.read(*s_.sim);
        return state_;
    }
    VirtualSim& s_;
    view::ViewState state_;
};

TEST(LessonPlayer, ShowsCaptionsRunsEachSectionAtItsTimesAndWaitsAtCues) {
    VirtualSim s;
    s.ticks(7);  // the lesson starts from a fresh window whatever ran before
    s.sim->panels.cmdFault_Click(5);
    ASSERT_EQ(openLesson(*s.sim, kTwoCues, "x"), "");
    Panel p(s);
    EXPECT_TRUE(p.shown("fmDemo"));
    EXPECT_FALSE(p.shown("picLogo"));
    EXPECT_EQ(p.text(), "Two cues  (1/3)\nFirst line second line");
    EXPECT_EQ(s.sim->panels.faultCount(5), 0);
    EXPECT_FALSE(p.enabled("cmdDemoBack"));
    EXPECT_FALSE(p.enabled("cmdDemoNext"));
    EXPECT_FALSE(p.press("cmdDemoNext"));

    s.host.runFor(975);
    EXPECT_EQ(s.sim->panels.fireCount(0), 0);
    s.host.runFor(25);
    EXPECT_EQ(s.sim->panels.fireCount(0), 1);
    EXPECT_TRUE(s.sim->lesson.waiting());
    EXPECT_TRUE(p.enabled("cmdDemoNext"));

    // The network runs on while the lesson waits: the fire reaches the other panels.
    s.host.runFor(6000);
    for (int panel = 1; panel < kPanels; ++panel) EXPECT_EQ(s.sim->panels.fireCount(panel), 1) << panel;
    EXPECT_EQ(s.sim->panels.faultCount(1), 0);

    // Next: the times count from the press.
    ASSERT_TRUE(p.press("cmdDemoNext"));
    EXPECT_EQ(p.text(), "Two cues  (2/3)\nA fault at Panel 2.");
    EXPECT_TRUE(p.enabled("cmdDemoBack"));
    EXPECT_FALSE(p.enabled("cmdDemoNext"));
    s.host.runFor(475);
    EXPECT_EQ(s.sim->panels.faultCount(1), 0);
    s.host.runFor(25);
    EXPECT_EQ(s.sim->panels.faultCount(1), 1);
    s.host.runFor(1000);
    ASSERT_TRUE(p.press("cmdDemoNext"));
    s.host.runFor(250);
    EXPECT_FALSE(breakShown(*s.sim, 2));
    EXPECT_TRUE(s.sim->lesson.finished());
    EXPECT_EQ(p.text(), "Two cues  (3/3)\nLast part.");

    // End closes the panel as it closes the demonstration: the network cleared.
    ASSERT_TRUE(p.press("cmdEndDemo"));
    EXPECT_FALSE(p.shown("fmDemo"));
    EXPECT_TRUE(p.shown("picLogo"));
    EXPECT_TRUE(breakShown(*s.sim, 2));
    EXPECT_EQ(s.sim->panels.fireCount(0), 0);
    EXPECT_FALSE(s.sim->lesson.timer().enabled());
}

// Previous and Replay put the whole window back as it was when the section started, the time
// waited at each cue before it included.
TEST(LessonPlayer, PreviousAndReplayReturnToTheMomentTheSectionStarted) {
    VirtualSim s;
    ASSERT_EQ(openLesson(*s.sim, kTwoCues, "x"), "");
    Panel p(s);
    const std::string start = p.dump();
    s.host.runFor(3000);  // two seconds at the first cue: the fire is half way round
    ASSERT_TRUE(p.press("cmdDemoNext"));
    const std::string second = p.dump();
    s.host.runFor(4000);
    ASSERT_TRUE(p.press("cmdDemoNext"));
    s.host.runFor(2000);

    ASSERT_TRUE(p.press("cmdDemoBack"));
    EXPECT_EQ(p.dump(), second);
    EXPECT_EQ(s.sim->lesson.section(), 1U);
    // From there the section plays again on the window's clock.
    s.host.runFor(500);
    EXPECT_EQ(s.sim->panels.faultCount(1), 1);
    s.host.runFor(3000);
    ASSERT_TRUE(p.press("cmdDemoRepeat"));
    EXPECT_EQ(p.dump(), second);
    ASSERT_TRUE(p.press("cmdDemoBack"));
    EXPECT_EQ(p.dump(), start);
    EXPECT_FALSE(p.enabled("cmdDemoBack"));
    EXPECT_FALSE(p.press("cmdDemoBack"));
    // The clock runs on the window's host again, not on the replay's.
    s.host.runFor(1000);
    EXPECT_EQ(s.sim->panels.fireCount(0), 1);
    EXPECT_TRUE(s.sim->lesson.waiting());
}

TEST(LessonPlayer, TheDemonstrationTakesThePanelAndALessonTakesItBack) {
    VirtualSim s;
    ASSERT_EQ(openLesson(*s.sim, kTwoCues, "x"), "");
    Panel p(s);
    ASSERT_TRUE(p.press("mnuDemo"));
    EXPECT_FALSE(s.sim->lesson.isOpen());
    EXPECT_TRUE(p.shown("picLogo"));
    EXPECT_EQ(p.text(), s.sim->demo.text());
    ASSERT_EQ(openLesson(*s.sim, kTwoCues, "x"), "");
    EXPECT_FALSE(s.sim->demo.isOpen());
    EXPECT_TRUE(p.shown("fmDemo"));
    EXPECT_EQ(p.text().substr(0, 8), "Two cues");
}

// Opening a lesson, or going back in one, builds the network afresh: whoever watched the old one
// (the trace tool, the run's history) must go on seeing the new one's ticks.
TEST(LessonPlayer, TheNetworksObserverSurvivesTheFreshStart) {
    struct Ticks final : NetworkObserver {
        void onTick() override { ++count; }
        int count = 0;
    } ticks;
    VirtualSim s;
    s.sim->net.setObserver(&ticks);
    ASSERT_EQ(openLesson(*s.sim, kTwoCues, "x"), "");
    s.host.runFor(2000);
    s.sim->lesson.next(*s.sim);
    s.sim->lesson.previous(*s.sim);
    EXPECT_EQ(s.sim->net.observer(), &ticks);
    const int before = ticks.count;
    s.ticks(4);
    EXPECT_EQ(ticks.count, before + 4);
}

// A lesson that pauses the network still plays its lines on its own clock.
TEST(LessonPlayer, LinesRunOnWhileTheLessonHasPausedTheNetwork) {
    VirtualSim s;
    ASSERT_EQ(openLesson(*s.sim, "pause\n+1s fire 1\n+1s restart\n", "x"), "");
    s.host.runFor(1000);
    EXPECT_TRUE(restartEnabled(*s.sim));
    EXPECT_EQ(s.sim->panels.fireCount(0), 1);
    s.host.runFor(1000);
    EXPECT_FALSE(restartEnabled(*s.sim));
    EXPECT_TRUE(s.sim->lesson.finished());
}

// --- the bundled lessons ---------------------------------------------------------------------------

TEST(BundledLessons, EachIsItsFileNamesItsMenuEntryAndPlaysToItsEndInUnderTwoMinutes) {
    const auto all = bundledLessons();
    ASSERT_EQ(all.size(), 8U);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const BundledLesson& b = all[i];
        SCOPED_TRACE(std::string(b.name));
        const fs::path file = fs::path(KELVARA_SOURCE_DIR) / "lessons" / (std::string(b.name) + ".txt");
        EXPECT_EQ(readFile(file), b.text);
        EXPECT_EQ(findBundledLesson(b.name), &b);
        const int entry = view::findMenuEntry("mnuLesson(" + std::to_string(i) + ")");
        ASSERT_GE(entry, 0);
        EXPECT_EQ(view::menu()[static_cast<std::size_t>(entry)].caption, b.title);
        EXPECT_FALSE(b.title.empty());

        // Played with Next pressed at once at every cue: every line carried out, the network
        // taking every command, within two minutes of lesson time.
        VirtualSim s;
        ASSERT_EQ(openLesson(*s.sim, b.text, b.name), "");
        // Each caption fits the panel's box (about five lines of 55 letters under the title).
        const Ms start = s.host.now();
        std::size_t longest = 0;
        // An exercise's questions are answered by trying each answer in turn, and its tasks are
        // given up at once, so that their answer blocks show them.
        for (int cues = 0; !s.sim->lesson.finished() && cues < 20; ++cues) {
            s.host.runUntilCondition(
                [&] {
                    longest = std::max(longest, s.sim->lesson.caption().size());
                    return s.sim->lesson.waiting() || s.sim->lesson.finished() || s.sim->lesson.atQuestion();
                },
                s.host.now() + 120'000);
            for (int n = 0; s.sim->lesson.atQuestion() && n < kPanels * 2; ++n) {
                s.sim->lesson.answer(*s.sim, s.sim->lesson.questionPick(), n);
            }
            if (s.sim->lesson.waiting()) s.sim->lesson.next(*s.sim);
        }
        EXPECT_LE(longest, 200U);
        EXPECT_TRUE(s.sim->lesson.finished());
        EXPECT_LE(s.host.now() - start, 120'000);
        EXPECT_FALSE(s.sim->lesson.caption().empty());

        Scratch scratch;
        scratch.write("lesson.txt", std::string(b.text));
        const Traced traced = trace(scratch, "lesson.txt");
        EXPECT_EQ(traced.status, 0);
        EXPECT_EQ(traced.out.find("(ignored"), std::string::npos) << traced.out;
    }
    EXPECT_EQ(findBundledLesson("no-such-lesson"), nullptr);
}

}  // namespace
}  // namespace kelvara
