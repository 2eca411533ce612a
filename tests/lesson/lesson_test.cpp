// Lessons: one reading of a lesson's text for the window's loader, the page's binding and the
// trace tool; the player's sections, cues, Previous and Replay; the bundled lessons.

#include "sim/lesson.hpp"

#include "sim/commands.hpp"
#include "sim/control_states.hpp"
#include "sim_fixture.hpp"
#include "trace/runner.hpp"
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
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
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
    const char* what = nullptr;
    const char* text = nullptr;
    // The errors every front end that opens a lesson shows (the name is "lesson.txt"), or "".
    const char* errors = nullptr;
    bool traceRefuses = false;  // false where only a lesson may not have the line (the trace runs it)
    // What the trace tool says instead, where a scenario may have more than a lesson; nullptr: errors.
    const char* traceErrors = nullptr;
};

const Row kRows[] = {
    {"two cues", "title Two cues\nsay Watch Panel 1.\nat 1s fire 1\nwait for next\nsay Now a break.\n+2s break 3-6\n",
     "", false},
    {"comments and blank lines", "# a comment\n\n  # another\ntitle  Spaced   out  \nsay # not a comment\nfire 2\n", "",
     false},
    // A lesson lists only the actions it may use; the trace tool all of a scenario's.
    {"bad action and time", "title T\nsay fine\njump 3\nat 5h fire 1\n",
     "lesson.txt:3:1: error: unknown action \"jump\"; expected fire, fault, reset, break, restore, pause, step, "
     "restart, clear, timer, slow, normal, all panels, fill, pings, event timer, run, expect, title, say, wait for "
     "next, task, until, hint, answer, ask, choice, correct, "
     "explain or tries\n"
     "lesson.txt:4:5: error: expected a unit (s, ms or ticks), found \"h\"\n",
     true,
     "lesson.txt:3:1: error: unknown action \"jump\"; expected fire, fault, reset, break, restore, pause, step, "
     "restart, clear, timer, demo, lesson, slow, normal, all panels, fill, pings, event timer, exit, run, expect, "
     "title, "
     "say, wait for next, task, until, hint, answer, ask, choice, correct, explain or tries\n"
     "lesson.txt:4:5: error: expected a unit (s, ms or ticks), found \"h\"\n"},
    // Saved as "UTF-8 with BOM": the mark is not part of the first word.
    {"byte-order mark", "\xEF\xBB\xBFtitle Marked\nsay \xC3\xA9t\xC3\xA9\nfire 1\n", "", false},
    {"byte-order mark, then a bad line", "\xEF\xBB\xBFjump\n",
     "lesson.txt:1:1: error: unknown action \"jump\"; expected fire, fault, reset, break, restore, pause, step, "
     "restart, clear, timer, slow, normal, all panels, fill, pings, event timer, run, expect, title, say, wait for "
     "next, task, until, hint, answer, ask, choice, correct, explain or tries\n",
     true,
     "lesson.txt:1:1: error: unknown action \"jump\"; expected fire, fault, reset, break, restore, pause, step, "
     "restart, clear, timer, demo, lesson, slow, normal, all panels, fill, pings, event timer, exit, run, expect, "
     "title, "
     "say, wait for next, task, until, hint, answer, ask, choice, correct, explain or tries\n"},
    // An empty scenario runs (and does nothing); an empty lesson would open a blank panel.
    {"empty", "", "lesson.txt: error: the lesson is empty: it has no line but blank ones and comments\n", false},
    {"only comments", "\xEF\xBB\xBF# to do\n\n   # later\n",
     "lesson.txt: error: the lesson is empty: it has no line but blank ones and comments\n", false},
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
        window.sim->panels.pressFault(3);
        view::ViewState before;
        before.read(*window.sim);
        const std::string windowSays = window.history->openLesson(read.text, "lesson.txt");

        web::Session page;
        const std::string pageSays = page.openLesson(row.text, "lesson.txt");
        const Traced traced = trace(scratch, "lesson.txt");

        EXPECT_EQ(windowSays, row.errors);
        EXPECT_EQ(pageSays, row.errors);
        EXPECT_EQ(window.sim->lesson.isOpen(), windowSays.empty());
        EXPECT_EQ(page.sim().lesson.isOpen(), pageSays.empty());
        if (row.traceRefuses) {
            EXPECT_EQ(traced.err, row.traceErrors != nullptr ? row.traceErrors : row.errors);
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

// A FIFO or a socket as a lesson once kept the window waiting in open() for a writer, for ever.
TEST(LessonText, FoldersMissingFilesAndTooLargeFilesAreRefusedWithTheirReason) {
    Scratch scratch;
    ASSERT_FALSE(scratch.dir.empty());
    fs::create_directory(scratch.dir / "folder.txt");
    ASSERT_EQ(::mkfifo((scratch.dir / "fifo.txt").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = (scratch.dir / "sock.txt").string();
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    fs::create_symlink("/dev/null", scratch.dir / "device.txt");
    const fs::path large = scratch.write("large.txt", std::string(kMaxScenarioBytes + 1, '#'));
    const fs::path fits = scratch.write("fits.txt", std::string(kMaxScenarioBytes, '#'));
    struct Case {
        fs::path path;
        const char* problem;  // a part of it; "" when the file reads
    };
    const Case cases[] = {
        {scratch.dir / "folder.txt", "x: error: a folder, not a lesson file"},
        {scratch.dir / "missing.txt", "x: error: cannot read it: No such file or directory"},
        {scratch.dir / "fifo.txt", "x: error: a FIFO (named pipe), not a lesson file"},
        {scratch.dir / "sock.txt", "x: error: a socket, not a lesson file"},
        {scratch.dir / "device.txt", "x: error: a device, not a lesson file"},
        {large, "x: error: larger than 2 MiB (2097152 bytes), the most a lesson may have; nothing was opened"},
        {fits, ""},
    };
    for (const Case& c : cases) {
        const LessonFile f = readLessonFile(c.path.string(), "x");
        EXPECT_EQ(f.problem.substr(0, f.problem.find('\n')), c.problem) << c.path;
        EXPECT_EQ(f.text.empty(), *c.problem != '\0') << c.path;
    }
    ::close(sock);
    // Text handed over whole (the page's) is held to the same limit.
    VirtualSim s;
    EXPECT_NE(s.history->openLesson(std::string(kMaxScenarioBytes + 1, '#'), "x").find("larger than 2 MiB"),
              std::string::npos);
    EXPECT_FALSE(s.sim->lesson.isOpen());
}

// A lesson of a million bad lines once kept every error (about 1 GB) before cutting to the first
// 20: the reader keeps 20, in line order (its own refusals among the parser's), and counts the rest.
TEST(LessonText, ErrorsBeyondTheFirstTwentyAreOnlyCounted) {
    std::string text;
    for (int i = 0; i < 100'000; ++i) text += i % 3 == 0 ? "exit\n" : i % 3 == 1 ? "fire 1\n" : "x\n";
    const Scenario s = parseLesson(text);
    ASSERT_EQ(s.errors.size(), kMaxErrors);
    EXPECT_EQ(s.moreErrors, 66'667 - kMaxErrors);
    EXPECT_LE(s.errors.capacity(), 2 * kMaxErrors);
    EXPECT_EQ(s.errors[0].line, 1);
    EXPECT_EQ(s.errors[1].line, 3);
    EXPECT_EQ(s.errors[2].line, 4);
    EXPECT_NE(s.errors[0].message.find("cannot end the program"), std::string::npos);
    EXPECT_NE(s.errors[1].message.find("unknown action"), std::string::npos);
    const std::string shown = lessonErrors("big.txt", s);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 21);
    EXPECT_NE(shown.find("big.txt: ... and 66647 more errors\n"), std::string::npos);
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
    s.sim->panels.pressFault(5);
    ASSERT_EQ(s.history->openLesson(kTwoCues, "x"), "");
    Panel p(s);
    EXPECT_TRUE(p.shown("fmDemo"));
    EXPECT_FALSE(p.shown("picLogo"));
    // Next is grey while the section's timed lines play, and the title line says so.
    EXPECT_EQ(p.text(), "Two cues  (1/3) playing\u2026\nFirst line second line");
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
    EXPECT_EQ(p.text(), "Two cues  (1/3)\nFirst line second line");

    // The network runs on while the lesson waits: the fire reaches the other panels.
    s.host.runFor(6000);
    for (int panel = 1; panel < kPanels; ++panel) EXPECT_EQ(s.sim->panels.fireCount(panel), 1) << panel;
    EXPECT_EQ(s.sim->panels.faultCount(1), 0);

    // Next: the times count from the press.
    ASSERT_TRUE(p.press("cmdDemoNext"));
    EXPECT_EQ(p.text(), "Two cues  (2/3) playing\u2026\nA fault at Panel 2.");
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
    ASSERT_EQ(s.history->openLesson(kTwoCues, "x"), "");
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

// A section's start is the window as it was then, what the user had done before it included
// (Previous used to replay the lesson alone from the window's start, which took ever longer as
// sections were passed); the starts of the last sections passed are kept.
TEST(LessonPlayer, PreviousGoesBackThroughTheKeptStartsWithWhatTheUserDidBeforeThem) {
    constexpr std::size_t kParts = 20;
    VirtualSim s;
    std::string text = "title Parts\n";
    for (std::size_t i = 1; i <= kParts; ++i) text += "say Part " + std::to_string(i) + ".\nwait for next\n";
    ASSERT_EQ(s.history->openLesson(text, "x"), "");
    Panel p(s);
    s.host.runFor(500);
    ASSERT_TRUE(p.press("cmdFire(3)"));
    s.host.runFor(500);
    std::vector<std::string> starts{p.dump()};  // each section's, as it started
    for (std::size_t k = 1; k < kParts; ++k) {
        ASSERT_TRUE(p.press("cmdDemoNext"));
        starts.push_back(p.dump());
        s.host.runFor(300);
    }
    ASSERT_TRUE(p.press("cmdFault(1)"));
    s.host.runFor(300);
    const std::size_t last = kParts - 1;
    const std::size_t oldest = last + 1 - LessonPlayer::kKeptStarts;
    // The oldest start kept is as far back as it goes: there, Previous is disabled.
    const auto atOldest = [](std::string dump) {
        const std::string enabled = "cmdDemoBack at 120,120 size 495x375 \"\" back system:face\n";
        const std::size_t at = dump.find(enabled);
        if (at != std::string::npos) dump.insert(at + enabled.size() - 1, " disabled");
        return dump;
    };
    for (std::size_t k = last - 1; k >= oldest; --k) {
        ASSERT_TRUE(p.press("cmdDemoBack")) << k;
        ASSERT_TRUE(p.dump() == (k == oldest ? atOldest(starts[k]) : starts[k])) << "section " << k;
        EXPECT_EQ(s.sim->lesson.section(), k);
    }
    EXPECT_GT(s.sim->panels.fireCount(0), 0) << "the user's fire before the first Next is there";
    EXPECT_EQ(s.sim->panels.faultCount(0), 0);
    EXPECT_FALSE(p.press("cmdDemoBack"));
    ASSERT_TRUE(p.press("cmdDemoRepeat"));
    EXPECT_TRUE(p.dump() == atOldest(starts[oldest]));
    // On from there, and back again.
    ASSERT_TRUE(p.press("cmdDemoNext"));
    EXPECT_EQ(s.sim->lesson.section(), oldest + 1);
    s.host.runFor(300);
    ASSERT_TRUE(p.press("cmdDemoBack"));
    EXPECT_TRUE(p.dump() == atOldest(starts[oldest]));
}

TEST(LessonPlayer, TheDemonstrationTakesThePanelAndALessonTakesItBack) {
    VirtualSim s;
    ASSERT_EQ(s.history->openLesson(kTwoCues, "x"), "");
    Panel p(s);
    ASSERT_TRUE(p.press("mnuDemo"));
    EXPECT_FALSE(s.sim->lesson.isOpen());
    EXPECT_TRUE(p.shown("picLogo"));
    EXPECT_EQ(p.text(), s.sim->demo.text());
    ASSERT_EQ(s.history->openLesson(kTwoCues, "x"), "");
    EXPECT_FALSE(s.sim->demo.isOpen());
    EXPECT_TRUE(p.shown("fmDemo"));
    EXPECT_EQ(p.text().substr(0, 8), "Two cues");
}

// Opening a lesson, or going back in one, builds the network afresh: whoever listened to the old
// one's events (the trace tool, the run's history) must go on hearing the new one's.
TEST(LessonPlayer, TheNetworksListenersSurviveTheFreshStart) {
    struct Stored final {
        void heard(const RunEvent& e) { count += e.kind == EventKind::Created ? 1 : 0; }
        int count = 0;
    } stored;
    VirtualSim s;
    s.sim->net.events().listen<&Stored::heard>(stored);
    ASSERT_EQ(s.history->openLesson(kTwoCues, "x"), "");
    s.host.runFor(2000);
    s.sim->lesson.next(*s.sim);
    s.sim->lesson.previous(*s.sim);
    const int before = stored.count;
    s.sim->panels.pressFire(0);
    EXPECT_EQ(stored.count, before + 2) << "the fire's two copies";
    s.sim->net.events().stop(&stored);
}

// A lesson that pauses the network still plays its lines on its own clock.
TEST(LessonPlayer, LinesRunOnWhileTheLessonHasPausedTheNetwork) {
    VirtualSim s;
    ASSERT_EQ(s.history->openLesson("pause\n+1s fire 1\n+1s restart\n", "x"), "");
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
        ASSERT_EQ(s.history->openLesson(b.text, b.name), "");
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

// Where a section ends: the panels' counts and labels, and the time since the lesson started.
struct SectionEnd {
    std::array<trace::PanelEnd, kPanels> panels{};
    Ms time = 0;
    std::int64_t ticks = 0;  // of the link clock
    [[nodiscard]] std::string text() const {
        std::ostringstream out;
        out << "at " << time << " ms, tick " << ticks << ":";
        for (const auto& p : panels) out << ' ' << p.fires << '/' << p.faults << (p.faultLabel ? "!" : "");
        return out.str();
    }
};

// The lesson's text up to and including its cue'th "wait for next" (all of it past the last), each
// cue before that one waited at for late ms: what the trace tool runs for that section's end.
std::string cutAtCue(std::string_view text, std::size_t cue, Ms late) {
    const Scenario lesson = parseLesson(text);
    std::vector<int> cueLines;
    for (const Step& st : lesson.steps) {
        if (st.verb == Verb::Cue) cueLines.push_back(st.line);
    }
    std::string out;
    std::istringstream in{std::string(text)};
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        const auto at = std::find(cueLines.begin(), cueLines.end(), n);
        if (at != cueLines.end() && static_cast<std::size_t>(at - cueLines.begin()) < cue && late > 0) {
            out += "run " + std::to_string(late) + "ms\n";
        }
        out += line + '\n';
        if (cue < cueLines.size() && n == cueLines[cue]) break;
    }
    return out;
}

// The page and the window once played a lesson's line due on a link tick after the tick (the trace
// tool before it), and ended a quiet wait up to 25 ms late: 10 of 62 sections ended otherwise.
// Every bundled lesson is played as a front end plays it (its lines on the lesson's timer, Next
// pressed at each cue as a click, at once or late), and each section's end is the trace tool's run
// of the lesson cut at that cue.
TEST(BundledLessons, EachSectionEndsAsTheTraceToolRunsIt) {
    std::vector<BundledLesson> lessons(bundledLessons().begin(), bundledLessons().end());
    // A quiet wait begun between two ticks: the lesson goes on at the tick that leaves the network
    // quiet, not at its own next look 25 ms after the wait began.
    lessons.push_back({"quiet", "",
                       "title Quiet\nat 10ms fire 1\nrun until quiet\nfault 2\n+1s wait for next\n"
                       "at 5ms break 3-6\nat 15ms fire 4\nrun until quiet limit 20s\n+0ms fault 5\n"});
    // A pause due on a tick takes that tick's place, as a click just before it would.
    lessons.push_back({"pause", "",
                       "title Pause\nat 10ms fire 1\nat 500ms pause\n+1s wait for next\nrestart\n"
                       "+2s pause\n+1s wait for next\nrestart\n+5s say done\n"});
    for (const BundledLesson& b : lessons) {
        // An exercise waits for the learner, not at cues: its own test plays it (exercise_test.cpp).
        const Scenario read = parseLesson(b.text);
        if (std::any_of(read.steps.begin(), read.steps.end(), [](const Step& st) { return isExerciseLine(st.verb); })) {
            continue;
        }
        for (const Ms late : {Ms{0}, Ms{3000}, Ms{1234}}) {
            SCOPED_TRACE(std::string(b.name) + ", Next " + std::to_string(late) + " ms after each cue");
            VirtualSim s;
            s.ticks(3);
            ASSERT_EQ(s.history->openLesson(b.text, b.name), "");
            const Ms start = s.host.now();
            const std::int64_t startTick = s.sim->net.tickCount();
            for (std::size_t section = 0; section < 30; ++section) {
                const bool reached = s.host.runUntilCondition(
                    [&] { return s.sim->lesson.waiting() || s.sim->lesson.finished(); }, s.host.now() + 200'000);
                ASSERT_TRUE(reached);
                s.host.runUntil(s.host.now());  // what else is due at that moment
                SectionEnd played;
                played.time = s.host.now() - start;
                played.ticks = s.sim->net.tickCount() - startTick;
                for (int p = 0; p < kPanels; ++p) {
                    played.panels[p] = {s.sim->panels.fireCount(p), s.sim->panels.faultCount(p),
                                        s.sim->panels.networkFault(p)};
                }
                const trace::TraceResult traced = trace::runScenario(parseScenario(cutAtCue(b.text, section, late)));
                SectionEnd want;
                want.time = traced.endTime;
                want.ticks = traced.endTick;
                want.panels = traced.panels;
                EXPECT_EQ(played.text(), want.text()) << "section " << section + 1;
                if (s.sim->lesson.finished()) break;
                s.host.runFor(late);
                ASSERT_TRUE(test::perform(*s.history, "cmdDemoNext"));
            }
            EXPECT_TRUE(s.sim->lesson.finished());
        }
    }
}

}  // namespace
}  // namespace kelvara
