// The trace tool: golden traces of the network's behaviour, the scenario format's readings and
// errors, the runner's handling of controls the window would not take, and the program's exit
// statuses.

#include "history/history.hpp"
#include "history/run_file.hpp"
#include "history/words.hpp"
#include "record/events.hpp"
#include "sim/commands.hpp"
#include "trace/chart.hpp"
#include "trace/report.hpp"
#include "trace/runner.hpp"
#include "trace/scenario.hpp"
#include "trace/scenario_check.hpp"
#include "vclock/virtual_host.hpp"
#include "view/chart.hpp"
#include "view/chart_svg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kelvara::trace {
namespace {

namespace fs = std::filesystem;
// Absolute root for the scenarios, golden files and corpus, compiled in through a macro, so the
// tests find their data whatever directory they are started from.
const fs::path kSource = KELVARA_SOURCE_DIR;

// Reads in binary mode so that bytes reach the comparisons unchanged. A file that cannot be opened
// gives an empty string instead of an error, which is why callers that need a golden file assert
// that it is not empty before comparing.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits at newlines and drops them. "a\nb\n" gives two entries, since a final newline opens no
// third one, while an empty line in the middle stays as an empty entry. A comparison through this
// helper therefore cannot see whether the last line ended in a newline; tests that care compare
// the whole text.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Parses and runs a scenario held in memory. The check is an EXPECT because the fatal ASSERT forms
// need a function returning void; a scenario with errors is thus marked as a failure and still
// run, so the caller's own checks may fail after it.
TraceResult runText(const std::string& text) {
    const Scenario s = parseScenario(text);
    EXPECT_TRUE(s.ok()) << (s.errors.empty() ? "" : s.errors[0].message);
    return runScenario(s);
}

// --- golden traces ----------------------------------------------------------------------------

struct Golden {
    const char* name;
    bool everyoneReached;  // no Clear cuts a message short
};

// GoogleTest finds this overload by argument-dependent lookup and prints the scenario's name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.name; }

class GoldenTrace : public ::testing::TestWithParam<Golden> {};

// Checks the run against itself: no panel acts twice on one message, and each panel's counters
// are its own presses plus the copies it acted on since the last Clear.
void expectConsistent(const TraceResult& r) {
    // Counts acts by message text and panel number. The text is no unique identity, because a
    // sender can reuse a number, so the map has to be emptied at a Clear together with the two
    // counters.
    std::map<std::pair<std::string, int>, int> acted;
    std::array<long long, kPanels> fires{};
    std::array<long long, kPanels> faults{};
    // Cursor into the messages, which the loop below walks once in step with the events. It only
    // moves forward, so the merge relies on the messages being stored in the order they were sent.
    std::size_t nextMessage = 0;
    // Merges two sequences: presses, taken from the message list, and arrivals, taken from the
    // events. With "fire 1" at time 0 whose first copy arrives at 925 ms, the action event at time
    // 0 leaves the message where it is because the times are equal, and the delivery at 925 ms
    // then takes it and credits panel 0 with its own press.
    for (const auto& e : r.events) {
        // Messages stored up to this event are the panels' own presses.
        while (nextMessage < r.messages.size() &&
               (r.messages[nextMessage].time < e.time ||
                (r.messages[nextMessage].time == e.time && r.messages[nextMessage].sent <= e.tick && !e.isAction))) {
            const auto& m = r.messages[nextMessage++].msg;
            if (m.cond == cond::kFire) ++fires[m.source];
            if (m.cond == cond::kFault) ++faults[m.source];
        }
        if (e.isAction) {
            // rfind with position 0 is a prefix test, so "demo", "demo next" and the other
            // demonstration commands match along with "clear". From here the expected counters
            // start again at zero, as the panels' own counters do after a Clear.
            if (e.action.words == "clear" || e.action.words.rfind("demo", 0) == 0) {
                acted.clear();
                fires.fill(0);
                faults.fill(0);
            }
            continue;
        }
        const Delivery& d = e.delivery.delivery;
        // Only a copy the panel acted on moves its counters; arrivals with another receipt are
        // left out of both the duplicate check and the totals.
        if (d.receipt != Receipt::Acted) continue;
        const auto key = std::make_pair(d.copy.msg.text(), static_cast<int>(d.panel));
        // A new key starts at 0, so the first act makes it 1 and passes. A second act on the same
        // text at the same panel makes it 2 and fails with the offending event's line.
        EXPECT_EQ(++acted[key], 1) << "acted twice: " << eventLine(e);
        if (d.copy.msg.cond == cond::kFire) ++fires[d.panel];
        if (d.copy.msg.cond == cond::kFault) ++faults[d.panel];
    }
    // Presses made after the last event that could take them are still waiting at the cursor.
    // Without this loop a run whose final message has no later delivery would come out one short
    // at its source.
    for (; nextMessage < r.messages.size(); ++nextMessage) {
        const auto& m = r.messages[nextMessage].msg;
        if (m.cond == cond::kFire) ++fires[m.source];
        if (m.cond == cond::kFault) ++faults[m.source];
    }
    for (int p = 0; p < kPanels; ++p) {
        EXPECT_EQ(r.panels[p].fires, fires[p]) << "fires at panel " << p + 1;
        EXPECT_EQ(r.panels[p].faults, faults[p]) << "faults at panel " << p + 1;
    }
}

// Compares three renderings of one scenario: the streamed output against the golden file, and the
// kept result against the streamed output. A new entry in the suite below needs both
// scenarios/<name>.txt and golden/<name>.trace.
TEST_P(GoldenTrace, MatchesLineByLine) {
    const Golden g = GetParam();
    const fs::path scenario = kSource / "scenarios" / (std::string(g.name) + ".txt");
    const fs::path golden = kSource / "tests/trace/golden" / (std::string(g.name) + ".trace");
    // As the program prints it: streamed, the summary's lines through their temporary file.
    StringOut streamed;
    Spool summary;
    TracePrinter printer(streamed, summary, Format::Text);
    runScenario(parseScenario(readFile(scenario)), printer);
    // Checked before any comparison, so that a failed write shows up with its own reason and not
    // as a puzzling difference between lines.
    ASSERT_FALSE(printer.failed()) << streamed.failure() << summary.failure();
    const auto got = lines(streamed.text());
    const auto want = lines(readFile(golden));
    ASSERT_FALSE(want.empty()) << golden;
    // Walks the common length and stops at the first differing line, since later lines usually
    // differ as a consequence. Output that matches but is too short or too long passes this loop
    // and is caught by the size check after it.
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        ASSERT_EQ(got[i], want[i]) << golden << " line " << i + 1;
    }
    EXPECT_EQ(got.size(), want.size()) << golden;

    // The run kept in memory prints the same.
    const TraceResult r = runText(readFile(scenario));
    ASSERT_FALSE(r.error) << r.error->message;
    std::ostringstream kept;
    printText(kept, r);
    // Compares the full text, so unlike the line comparison above it also notices a difference in
    // the final newline.
    EXPECT_EQ(kept.str(), streamed.text());

    // expectConsistent resets its counts at action events, while the demonstration clears the
    // network at moments of its own that the check does not follow. The name is wrapped in a
    // std::string so that contents are compared, not pointers.
    if (g.name != std::string("demonstration")) expectConsistent(r);
    // A negative entry in reached marks a panel the message never got to. The source is skipped,
    // because a message is not expected to arrive as news at the panel that sent it. Such a
    // scenario must also end with the network quiet.
    if (g.everyoneReached) {
        for (const auto& m : r.messages) {
            for (int p = 0; p < kPanels; ++p) {
                if (p != m.msg.source) {
                    EXPECT_GE(m.reached[p], 0) << m.msg.text() << " never at panel " << p + 1;
                }
            }
        }
        EXPECT_TRUE(r.quietSince.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GoldenTrace,
                         ::testing::Values(Golden{"fire-round-ring", true}, Golden{"fire-broken-link", true},
                                           Golden{"break-in-flight", true}, Golden{"full-queue-drop", true},
                                           Golden{"demonstration", false}),
                         [](const ::testing::TestParamInfo<Golden>& p) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "fire-round-ring" becomes "fire_round_ring".
                             // Two scenarios whose names differ only in '-' against '_' would
                             // collide here.
                             std::string n = p.param.name;
                             for (char& ch : n) {
                                 if (ch == '-') ch = '_';
                             }
                             return n;
                         });

// --- the log in plain words -------------------------------------------------------------------

// The golden logs, and every kind of event the log tells found in at least one of them.
TEST(GoldenLog, MatchesLineByLineAndTellsEveryKindOfEvent) {
    // Collects a text key for each kind of event met, across all three logs together. One log need
    // not show everything; the check at the end is on their union.
    std::set<std::string> seen;
    for (const char* name : {"fire-broken-link", "history-tour", "resend-after-restore"}) {
        const fs::path golden = kSource / "tests/trace/golden" / (std::string(name) + ".log");
        std::string text;
        StringOut ignored;
        Spool summary;
        TracePrinter actions(ignored, summary, Format::Text);
        runScenario(parseScenario(readFile(kSource / "scenarios" / (std::string(name) + ".txt"))), actions,
                    [&](const RunEvent& e, Ms time) {
                        text += words::line(e, time) + '\n';
                        // Builds the key from enum numbers. A delivery leaves two keys, "receipt
                        // N" and "<kind> onward N", the second with " at break" when the copy
                        // stood at a broken link. A refusal or removal adds its detail and then "
                        // token" if the event has a link (0 or higher) or " queue" if it has none.
                        std::string kind = std::to_string(static_cast<int>(e.kind));
                        if (e.kind == EventKind::Delivered) {
                            seen.insert("receipt " + std::to_string(e.detail));
                            kind.append(" onward ").append(std::to_string(e.onward));
                            if (e.atBreak) kind.append(" at break");
                        } else if (e.kind == EventKind::Refused || e.kind == EventKind::Removed) {
                            kind.append(" ").append(std::to_string(e.detail));
                            kind.append(e.link >= 0 ? " token" : " queue");
                        }
                        seen.insert(kind);
                    });
        const auto got = lines(text);
        const auto want = lines(readFile(golden));
        ASSERT_FALSE(want.empty()) << golden;
        for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
            ASSERT_EQ(got[i], want[i]) << golden << " line " << i + 1;
        }
        EXPECT_EQ(got.size(), want.size()) << golden;
    }
    const auto k = [](EventKind e) { return std::to_string(static_cast<int>(e)); };
    const auto onward = [&](Onward o) {
        return k(EventKind::Delivered) + " onward " + std::to_string(static_cast<int>(o));
    };
    // The generic parameter lets one lambda take both the Refusal and the Removal enum. The text
    // passed as where must carry its leading space, since the key is compared character by
    // character with the one built in the callback.
    const auto detail = [&](EventKind e, auto d, const char* where) {
        return k(e) + " " + std::to_string(static_cast<int>(d)) + where;
    };
    // The list of keys the logs must show between them, spelled just as the callback spells them.
    // Ended appears both with and without " at break", while Bounced is asked for only at a break.
    // A new kind of event is not demanded until it gets an entry here and a scenario that produces
    // it.
    const std::vector<std::string> every{
        k(EventKind::Command),
        k(EventKind::Created),
        k(EventKind::Loaded),
        detail(EventKind::Refused, Refusal::QueueFull, " queue"),
        detail(EventKind::Refused, Refusal::PortClosed, " queue"),
        "receipt 0",
        "receipt 1",
        "receipt 2",
        "receipt 3",
        "receipt 4",
        onward(Onward::Forwarded),
        onward(Onward::Bounced) + " at break",
        onward(Onward::Dropped),
        onward(Onward::Ended) + " at break",
        onward(Onward::Ended),
        detail(EventKind::Removed, Removal::LostWithLink, " token"),
        detail(EventKind::Removed, Removal::LostWithLink, " queue"),
        detail(EventKind::Removed, Removal::Cleared, " token"),
        detail(EventKind::Removed, Removal::Cleared, " queue"),
        k(EventKind::LinkBroken),
        k(EventKind::LinkRestored),
        k(EventKind::PingsOn),
        k(EventKind::PingsOff),
        k(EventKind::Speed),
        k(EventKind::Paused),
        k(EventKind::Resumed),
        k(EventKind::Resent),
    };
    for (const std::string& want : every) EXPECT_TRUE(seen.count(want) > 0) << "no golden log has event " << want;
}

TEST(GoldenTrace, FullQueueScenarioReallyDrops) {
    // The scenario is only worth its golden while it shows the drop it is named after.
    const auto text = readFile(kSource / "tests/trace/golden/full-queue-drop.trace");
    // A delivery's line ends with what became of the copy, so the leading space and the newline
    // tie the match to that last word.
    EXPECT_NE(text.find(" dropped\n"), std::string::npos);
}

// --- reading scenarios ---------------------------------------------------------------------------

struct Good {
    const char* text;
    Verb verb;
    const char* control;  // the control whose command it is (Verb::Command)
    // Times are kept as a segment and an offset in milliseconds from that segment's start. A quiet
    // wait has no length known in advance, so what follows it is counted in a new segment.
    int segment;
    Ms offset;
};

TEST(ScenarioFormat, ReadsEveryActionAndTime) {
    // Panel and link numbers in control names count from 0, so "fire 1" is cmdFire(0). A tick is
    // 25 ms, hence "+10 ticks" gives 250. A run step's offset is the moment it ends: "at 1s run
    // 100 ticks" gives 1000 + 100 * 25 = 3500. Both "restore 4-1" and "restore 1-4" lead to link
    // 5.
    const std::vector<Good> cases = {
        {"fire 1", Verb::Command, "cmdFire(0)", 0, 0},
        {"at 2s FAULT 6", Verb::Command, "cmdFault(5)", 0, 2000},
        {"at 1.5s reset 3", Verb::Command, "cmdReset(2)", 0, 1500},
        {"at 0.025 s clear", Verb::Command, "cmdClear", 0, 25},
        {"+10 ticks break 6-3", Verb::Command, "cmdBreakLink(2)", 0, 250},
        {"+10ticks restore 4-1", Verb::Command, "cmdRestoreLink(5)", 0, 250},
        {"+1 tick restore 1-4", Verb::Command, "cmdRestoreLink(5)", 0, 25},
        {"+ 250ms break 5-6", Verb::Command, "cmdBreakLink(3)", 0, 250},
        {"at 0 pause", Verb::Command, "cmdPause", 0, 0},
        {"step", Verb::Command, "cmdStep", 0, 0},
        {"restart", Verb::Command, "cmdRestart", 0, 0},
        {"slow", Verb::Command, "mnuSlow", 0, 0},
        {"normal", Verb::Command, "mnuNormal", 0, 0},
        {"pings on", Verb::Command, "mnuPing", 0, 0},
        {"pings off", Verb::Command, "mnuPing", 0, 0},
        {"all panels fault", Verb::Command, "mnuAllFault", 0, 0},
        {"all panels fire", Verb::Command, "mnuAllFire", 0, 0},
        {"All Panels Fire and Fault", Verb::Command, "mnuAllFireFault", 0, 0},
        {"fill fault buffers", Verb::Command, "mnuFillFault", 0, 0},
        {"fill fire buffers", Verb::Command, "mnuFillFire", 0, 0},
        {"fill panel 4 buffers", Verb::Command, "mnuFill(3)", 0, 0},
        {"fill all event buffers", Verb::Command, "mnuFillAll", 0, 0},
        {"demo", Verb::Command, "mnuDemo", 0, 0},
        {"demo replay", Verb::Command, "cmdDemoRepeat", 0, 0},
        {"demo previous", Verb::Command, "cmdDemoBack", 0, 0},
        {"demo next", Verb::Command, "cmdDemoNext", 0, 0},
        {"demo end", Verb::Command, "cmdEndDemo", 0, 0},
        {"exit  # the program ends here", Verb::Command, "mnuExit", 0, 0},
        {"run 5s", Verb::Run, "", 0, 5000},
        {"at 1s run 100 ticks", Verb::Run, "", 0, 3500},
        {"run until quiet", Verb::RunUntilQuiet, "", 0, 0},
    };
    for (const auto& c : cases) {
        const Scenario s = parseScenario(c.text);
        ASSERT_TRUE(s.ok()) << c.text << ": " << s.errors[0].message;
        ASSERT_EQ(s.steps.size(), 1U) << c.text;
        const Step& st = s.steps[0];
        EXPECT_EQ(st.verb, c.verb) << c.text;
        if (st.verb == Verb::Command) {
            // st.command is an index into the command table, and is read only after the verb has
            // been checked, because the run verbs have no command to look up.
            EXPECT_EQ(commands()[static_cast<std::size_t>(st.command)].name, c.control) << c.text;
        }
        EXPECT_EQ(st.segment, c.segment) << c.text;
        EXPECT_EQ(st.offset, c.offset) << c.text;
    }
    // The one toggle entry has a command for each way.
    EXPECT_EQ(actionWords(parseScenario("pings on").steps.at(0)), "pings on");
    // Mixed case and a double space between words must read the same as the plain spelling.
    EXPECT_EQ(actionWords(parseScenario("Pings  OFF").steps.at(0)), "pings off");
}

// The scenario language is the command table's words: each row's words read back as that row,
// in capitals too, and a link named from its other end is the same link.
TEST(ScenarioFormat, EveryCommandsWordsReadBackAsIt) {
    const auto table = commands();
    // Two rows with the same words would fail here, since the text can read back as only one of
    // them. The table's words therefore have to stay unique even when case is ignored.
    for (std::size_t k = 0; k < table.size(); ++k) {
        std::string upper = table[k].words;
        // The cast to unsigned char is required: toupper is undefined for a negative value other
        // than EOF, which a plain char above 127 can be.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (const std::string& text : {table[k].words, upper}) {
            const Scenario s = parseScenario(text);
            ASSERT_TRUE(s.ok()) << text << ": " << s.errors[0].message;
            ASSERT_EQ(s.steps.size(), 1U) << text;
            EXPECT_EQ(s.steps[0].command, static_cast<int>(k)) << text;
        }
    }
    EXPECT_EQ(parseScenario("restore 3-6").steps.at(0).command, parseScenario("restore 6-3").steps.at(0).command);
}

TEST(ScenarioFormat, TimesAddUpAndQuietWaitsStartNewSegments) {
    const Scenario s = parseScenario(
        "at 1s fire 1\n"
        "+500ms fault 2\n"
        "run 2s\n"
        "reset 3\n"
        "run until quiet limit 90s\n"
        "+4 ticks clear\n"
        "run until quiet\n");
    ASSERT_TRUE(s.ok());
    ASSERT_EQ(s.steps.size(), 7U);
    // Worked through: 1000, then + 500 = 1500, then the run of 2 s ends at 3500, where reset 3 and
    // the first quiet wait also stand. The wait belongs to the segment it closes. The next line
    // opens segment 1, and its 4 ticks are 4 * 25 = 100 ms, which the last wait shares.
    const std::vector<std::pair<int, Ms>> want = {{0, 1000}, {0, 1500}, {0, 3500}, {0, 3500},
                                                  {0, 3500}, {1, 100},  {1, 100}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(s.steps[i].segment, want[i].first) << "step " << i;
        EXPECT_EQ(s.steps[i].offset, want[i].second) << "step " << i;
    }
    // 90 s is stored as 90000 ms; a wait written without a limit gets the default one.
    EXPECT_EQ(s.steps[4].limit, 90000);
    EXPECT_EQ(s.steps[6].limit, kDefaultQuietLimitMs);
}

struct Bad {
    const char* text;
    int line;
    // Counted from 1 in characters, with a tab as one column. When something is missing the column
    // is one past the text, so plain "fire" reports column 5.
    int column;
    const char* message;  // a part of the error's text
};

TEST(ScenarioFormat, BadInputNamesLineColumnAndWhatWasExpected) {
    // The longest time is 100000 s. "+4000001 ticks" is 100000025 ms and just exceeds it, and two
    // runs of 60000 s and 50000 s exceed it on the second line. Quiet limits count towards the
    // total as well: 60000 + 1 + 50000 is too long. A bare 0 needs no unit, as the table of good
    // lines shows, but "0.0" does. A missing unit is reported where the number starts, a wrong one
    // where the unit stands.
    const std::vector<Bad> cases = {
        {"jump 3", 1, 1, "unknown action \"jump\""},
        {"fire 7", 1, 6, "expected a panel number 1-6, found \"7\""},
        {"fire 0", 1, 6, "expected a panel number 1-6"},
        {"fire", 1, 5, "expected a panel number 1-6, found the end of the line"},
        {"fire 12", 1, 6, "expected a panel number 1-6"},
        {"break 1-3", 1, 7, "panels 1 and 3 are not neighbours"},
        {"break 2-5", 1, 7, "panels 2 and 5 are not neighbours"},
        {"restore 3-3", 1, 9, "panels 3 and 3 are not neighbours"},
        {"break 7-1", 1, 7, "expected a link named by two neighbouring panels"},
        {"break", 1, 6, "expected a link"},
        {"at -1s fire 1", 1, 4, "cannot be negative"},
        {"+-5s fire 1", 1, 2, "cannot be negative"},
        {"at 5 fire 1", 1, 4, "expected a unit (s, ms or ticks)"},
        {"at 5h fire 1", 1, 5, "found \"h\""},
        {"at 1.5ms fire 1", 1, 4, "whole number of ms"},
        {"+0.5 ticks fire 1", 1, 2, "expected a whole number of ticks, found \"0.5\""},
        {"at 0.0 fire 1", 1, 4, "expected a unit (s, ms or ticks) after \"0.0\""},
        {"at 1.2345s fire 1", 1, 4, "at most 3 decimals"},
        {"at 100001s fire 1", 1, 4, "time too large"},
        {"at 99999999999999999999999999s fire 1", 1, 4, "time too large"},
        {"+4000001 ticks fire 1", 1, 2, "time too large"},
        {"at 2s fire 1\nat 1s fire 2", 2, 4, "time goes backwards"},
        {"run 60000s\nrun 50000s", 2, 1, "time too large"},
        {"run until quiet limit 60000s\n+1s clear\nrun until quiet limit 50000s", 3, 1, "longer than 100000s"},
        {"run until quiet\nat 5s fire 1", 2, 1, "\"at\" cannot follow \"run until quiet\""},
        {"run until quiet limit 0", 1, 1, "can never be met"},
        {"run until done", 1, 11, "expected \"quiet\" after \"run until\""},
        {"run", 1, 4, "expected a duration"},
        {"pings maybe", 1, 7, "expected \"on\" or \"off\""},
        {"all panels smoke", 1, 12, "expected \"fault\" or \"fire\""},
        {"all panels fire and reset", 1, 21, "expected \"fault\" after \"all panels fire and\""},
        {"fill panel 9 buffers", 1, 12, "expected a panel number 1-6"},
        {"fill panel 2", 1, 13, "expected \"buffers\""},
        {"demo forward", 1, 6, "expected \"replay\", \"previous\", \"next\", \"end\""},
        {"fire 1 now", 1, 8, "unexpected \"now\""},
        {"at 1s", 1, 6, "expected an action"},
        {"+", 1, 2, "expected a duration"},
        {"\n\n  # fine\n\tfire\xff", 4, 2, "unknown action \"fire\\xff\""},
    };
    for (const auto& c : cases) {
        const Scenario s = parseScenario(c.text);
        // One mistake must give one error, with no follow-up errors from the rest of the line. The
        // assertion also protects the access to errors[0] below.
        ASSERT_EQ(s.errors.size(), 1U) << c.text;
        const ParseError& e = s.errors[0];
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_EQ(e.column, c.column) << c.text << ": " << e.message;
        EXPECT_NE(e.message.find(c.message), std::string::npos) << c.text << ": " << e.message;
        EXPECT_EQ(checkParse(c.text), "") << c.text;
    }
}

TEST(ScenarioFormat, EveryBadLineIsReportedNotJustTheFirst) {
    const Scenario s = parseScenario("fire 9\nfire 1\nbreak 1-5\n");
    ASSERT_EQ(s.errors.size(), 2U);
    EXPECT_EQ(s.errors[0].line, 1);
    EXPECT_EQ(s.errors[1].line, 3);
}

TEST(ScenarioFormat, ErrorsPastTheTwentiethAreCountedNotKept) {
    std::string text;
    for (int i = 0; i < 25; ++i) text += "jump\nfire 1\n";
    const Scenario s = parseScenario(text);
    EXPECT_FALSE(s.ok());
    ASSERT_EQ(s.errors.size(), kMaxErrors);
    EXPECT_EQ(s.errors.back().line, 39);
    EXPECT_EQ(s.moreErrors, 5U);
    EXPECT_EQ(s.steps.size(), 25U);
    EXPECT_EQ(parseScenario(text, SIZE_MAX).errors.size(), 25U);
    // With room for no errors the list is empty, yet ok() must be false. It therefore has to take
    // the counted errors into account and not just the list.
    EXPECT_FALSE(parseScenario(text, 0).ok());
    EXPECT_EQ(checkParse(text), "");
}

// Inputs the fuzzer found or was seeded with: the parser must stay sound on each.
TEST(ScenarioFormat, FuzzCorpusStaysSound) {
    int files = 0;
    for (const auto& entry : fs::directory_iterator(kSource / "tests/trace/corpus")) {
        const std::string text = readFile(entry.path());
        EXPECT_EQ(checkParse(text), "") << entry.path();
        ++files;
    }
    // Without this an empty corpus folder would let the test pass without having parsed anything.
    EXPECT_GT(files, 0);
}

// --- running -------------------------------------------------------------------------------------

std::vector<std::string> actionLines(const TraceResult& r) {
    std::vector<std::string> out;
    for (const auto& e : r.events) {
        if (e.isAction) out.push_back(eventLine(e));
    }
    return out;
}

// A refused control is recorded with its reason and the run goes on. The lines print the command
// table's own words, which is why "break 3-2" comes back as "break 2-3". Pause stops the clock, so
// the later entries stay at tick 0, and switching pings or breaking a link is still accepted then.
TEST(Runner, ControlsTheWindowWouldRefuseAreShownAsIgnored) {
    const TraceResult r = runText(
        "at 0 restore 1-2\n"
        "step\n"
        "restart\n"
        "pings off\n"
        "demo next\n"
        "pause\n"
        "pause\n"
        "normal\n"
        "break 2-3\n"
        "break 3-2\n"
        "pings on\n"
        "pings on\n");
    const std::vector<std::string> want = {
        "0 action restore 1-2 (ignored: the link is not broken)",
        "0 action step (ignored: Step is disabled)",
        "0 action restart (ignored: Restart is disabled)",
        "0 action pings off (ignored: pings are already off)",
        "0 action demo next (ignored: the demonstration panel is hidden)",
        "0 action pause",
        "0 action pause (ignored: Pause is disabled)",
        "0 action normal (ignored: Normal is disabled)",
        "0 action break 2-3",
        "0 action break 2-3 (ignored: the link is already broken)",
        "0 action pings on",
        "0 action pings on (ignored: pings are already on)",
    };
    EXPECT_EQ(actionLines(r), want);
}

TEST(Runner, TicksCountTheClockAndStepsButNotPausedTime) {
    // Paused for ten seconds with three Steps: three ticks, and the fire's copies move by three.
    const TraceResult r = runText(
        "at 100ms pause\n"
        "fire 1\n"
        "+1s step\n"
        "step\n"
        "step\n"
        "+10s restart\n");
    // Ticks are due at 25, 50 and 75 ms before the Pause at 100 ms, which makes three, and the
    // three Steps add three more. The paused 1 s and 10 s add to the time, 100 + 1000 + 10000 =
    // 11100 ms, but not to the ticks.
    EXPECT_EQ(r.endTick, 3 + 3);  // the tick due at 100 ms comes after the Pause
    EXPECT_EQ(r.endTime, 11100);
    // An action at the moment a tick is due comes before that tick, as a click does in the window.
    const TraceResult atTick = runText("at 50 ticks fire 1\n");
    ASSERT_FALSE(atTick.events.empty());
    // 50 ticks is 1250 ms, the very moment tick 50 is due. The fire goes first and is stamped with
    // tick 49; tick 50 still runs before the end.
    EXPECT_EQ(atTick.events[0].tick, 49);
    EXPECT_EQ(atTick.endTick, 50);
}

TEST(Runner, ExitEndsTheRunAndNothingAfterItHappens) {
    const TraceResult r = runText("at 1s exit\nat 5s fire 1\nrun until quiet\n");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.endTime, 1000);
    // 1 s is 40 ticks, and the action comes ahead of the tick due at its moment, hence 39.
    EXPECT_EQ(actionLines(r), std::vector<std::string>{"39 action exit"});
}

// Records each report of a run with the number of events reported before it.
class Timeline final : public TraceSink {
public:
    void event(const Event& e) override { events.push_back(e); }
    void message(const SentMessage& m) override { handed.emplace_back(m, events.size()); }
    void end(const RunEnd& e) override {
        ended = events.size();
        last = e;
    }
    std::vector<Event> events;
    std::vector<std::pair<SentMessage, std::size_t>> handed;
    std::size_t ended = 0;
    std::optional<RunEnd> last;
};

TEST(Runner, AQuietWaitThatRunsOutStopsTheRunOnItsLine) {
    const TraceResult r = runText("fill fault buffers\n\nrun until quiet limit 2s\nfire 1\n");
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->line, 3);
    EXPECT_EQ(r.error->column, 1);
    EXPECT_EQ(r.error->message, "run until quiet: the network was still busy after the limit of 2s");
    // Nothing after the wait ran; the fills' messages are still in the summary, cut short.
    EXPECT_EQ(actionLines(r), std::vector<std::string>{"0 action fill fault buffers"});
    EXPECT_EQ(r.endTime, 2000);
    EXPECT_FALSE(r.quietSince);
    EXPECT_FALSE(r.messages.empty());

    // The run hands back where it stopped, as its end told the sink; a run to its end, nothing.
    Timeline t;
    const auto stopped = runScenario(parseScenario("fill fault buffers\n\nrun until quiet limit 2s\nfire 1\n"), t);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->line, 3);
    EXPECT_EQ(stopped->message, r.error->message);
    ASSERT_TRUE(t.last);
    ASSERT_TRUE(t.last->error);
    EXPECT_EQ(t.last->error->line, 3);
    EXPECT_FALSE(runScenario(parseScenario("fire 1\nrun until quiet\n"), t));
}

TEST(Runner, ClicksDuringADemonstrationPauseRunAtTheirTimes) {
    // "Next" half-way through step 0's pause: step 1 takes over and switches pings on, so a
    // ping pair follows on the fifth tick after step 1's own pause, which ends with tick 60.
    const TraceResult r = runText("at 0 demo\nat 500ms demo next\nrun 5s\n");
    // 500 ms is 20 ticks; the click comes before the tick due then and so carries 19.
    EXPECT_EQ(actionLines(r), (std::vector<std::string>{"0 action demo", "19 action demo next"}));
    ASSERT_FALSE(r.messages.empty());
    EXPECT_EQ(r.messages[0].msg.cond, cond::kPing);
    EXPECT_EQ(r.messages[0].sent, 60 + 5);

    // A pause is not traffic: the quiet wait ends at once and the fire goes out at the scenario's
    // time, inside step 0's pause.
    const TraceResult quiet = runText("at 0 demo\nrun until quiet\nfire 1\nrun 2s\n");
    EXPECT_EQ(actionLines(quiet), (std::vector<std::string>{"0 action demo", "0 action fire 1"}));
    // The quiet wait took no time, so the fire stands at 0 and the run of 2 s ends at 2000. Had
    // the wait sat through the pause, the end would lie later.
    EXPECT_EQ(quiet.endTime, 2000);
}

TEST(Runner, SummaryNamesThePanelsAMessageNeverReached) {
    // Two breaks cut Panel 2 off: Panel 1's fire reaches the other four only.
    std::ostringstream out;
    printText(out, runText("at 0 break 1-2\nbreak 2-3\nrun until quiet\nfire 1\nrun until quiet\n"));
    const std::string text = out.str();
    // The leading newline ties the match to the start of a line. The text is then cut from just
    // after it up to the next newline, which leaves the one summary line without either.
    const auto start = text.find("\nmessage P1 seq 2 fire sent ");
    ASSERT_NE(start, std::string::npos) << text;
    const std::string line = text.substr(start + 1, text.find('\n', start + 1) - start - 1);
    // "last" shows a dash instead of a figure when some panel was never reached, and "never" names
    // that panel. A message that reached everyone shows the reverse, a figure after "last" and a
    // dash after "never".
    EXPECT_TRUE(line.ends_with(" last - never P2")) << line;
}

TEST(Runner, SummaryCreditsEveryArrivalToItsOwnMessage) {
    // Under this load senders reuse their numbers while older copies still travel, so several
    // messages in the summary share source and sequence; each keeps the arrivals of its own copies.
    const TraceResult r = runText(readFile(kSource / "scenarios/fill-all-load.txt"));
    ASSERT_FALSE(r.error);
    // Messages are looked up by id, because source and sequence are shared by several of them
    // under this load. Two summary entries with one id would make the emplace fail.
    std::map<MessageId, std::size_t> byId;
    std::map<std::pair<int, int>, int> sameNumber;
    for (std::size_t i = 0; i < r.messages.size(); ++i) {
        EXPECT_TRUE(byId.emplace(r.messages[i].id, i).second) << "two summary lines for one message";
        ++sameNumber[{r.messages[i].msg.source, r.messages[i].msg.sequence}];
    }
    // Guards the test's premise: if the load stopped producing reused numbers, the checks below
    // would pass without testing what they are for.
    EXPECT_GT(std::count_if(sameNumber.begin(), sameNumber.end(), [](const auto& n) { return n.second > 1; }), 0);
    std::map<std::pair<MessageId, int>, Tick> first;
    for (const auto& e : r.events) {
        if (e.isAction) continue;
        const Delivery& d = e.delivery.delivery;
        ASSERT_TRUE(byId.contains(d.copy.id)) << eventLine(e);
        // Events come in time order and try_emplace leaves an existing entry alone, so the tick
        // kept is the first arrival. Acted and Passed both count as reaching the panel; the other
        // receipts do not.
        if (d.receipt == Receipt::Acted || d.receipt == Receipt::Passed)
            first.try_emplace({d.copy.id, d.panel}, e.tick);
    }
    for (const auto& m : r.messages) {
        for (int p = 0; p < kPanels; ++p) {
            if (p == m.msg.source) continue;
            const auto it = first.find({m.id, p});
            ASSERT_NE(it, first.end()) << m.msg.text() << " sent at " << m.sent << " never at panel " << p + 1;
            EXPECT_EQ(m.reached[p], it->second) << m.msg.text() << " sent at " << m.sent << ", panel " << p + 1;
        }
    }
    // Each message reached the other five panels, so each panel should have counted the same fires
    // and faults, its own presses included. Comparing with panel 0 is enough to show that they
    // agree.
    for (int p = 1; p < kPanels; ++p) {
        EXPECT_EQ(r.panels[p].fires, r.panels[0].fires) << "panel " << p + 1;
        EXPECT_EQ(r.panels[p].faults, r.panels[0].faults) << "panel " << p + 1;
    }
}

TEST(Runner, EachMessageIsHandedOverOnceWhenItsLastCopyHasEnded) {
    Timeline t;
    runScenario(parseScenario(readFile(kSource / "scenarios/fill-all-load.txt")), t);
    ASSERT_GT(t.handed.size(), 100U);
    std::vector<bool> seen(t.handed.size());
    std::map<MessageId, std::size_t> lastArrival;
    for (std::size_t i = 0; i < t.events.size(); ++i) {
        // Later arrivals overwrite earlier ones, leaving the index of the last one for each
        // message.
        if (!t.events[i].isAction) lastArrival[t.events[i].delivery.delivery.copy.id] = i;
    }
    std::size_t early = 0;
    for (const auto& [m, at] : t.handed) {
        // Numbered in the order sent, each once.
        ASSERT_LT(m.number, seen.size());
        EXPECT_FALSE(seen[m.number]) << m.msg.text();
        seen[m.number] = true;
        // No copy arrives after its message was handed over.
        const auto it = lastArrival.find(m.id);
        ASSERT_NE(it, lastArrival.end()) << m.msg.text();
        EXPECT_LT(it->second, at) << m.msg.text() << " sent at " << m.sent;
        // Counts the messages handed over in the first half of the events. More than a quarter of
        // them must fall there, which a sink fed only at the end of the run could not reach.
        if (at < t.events.size() / 2) ++early;
    }
    // Handed over as the run goes, not all at its end.
    EXPECT_GT(early, t.handed.size() / 4) << early << " of " << t.handed.size();
    EXPECT_EQ(t.ended, t.events.size());
}

TEST(Runner, AMessageSentAgainIsHandedOverOnlyAfterItsNewCopiesHaveEnded) {
    // Panel 6's fire comes home beside the new break as its last copy; Panel 6 sends it again
    // over the restored link, and the message is over once that copy has gone round as well.
    Timeline t;
    runScenario(parseScenario(readFile(kSource / "scenarios/resend-after-restore.txt")), t);
    const auto resent = std::find_if(t.events.begin(), t.events.end(), [](const Event& e) { return e.isResent; });
    ASSERT_NE(resent, t.events.end());
    const MessageId fire = resent->resent.copy.id;
    std::size_t lastArrival = 0;
    for (std::size_t i = 0; i < t.events.size(); ++i) {
        const Event& e = t.events[i];
        if (!e.isAction && !e.isNote && !e.isResent && e.delivery.delivery.copy.id == fire) lastArrival = i;
    }
    EXPECT_GT(lastArrival, static_cast<std::size_t>(resent - t.events.begin()));
    const auto handed =
        std::find_if(t.handed.begin(), t.handed.end(), [&](const auto& h) { return h.first.id == fire; });
    ASSERT_NE(handed, t.handed.end());
    EXPECT_LT(lastArrival, handed->second);
    for (int p = 0; p < kPanels; ++p) {
        if (p != handed->first.msg.source) {
            EXPECT_GE(handed->first.reached[p], 0) << "panel " << p + 1;
        }
    }
}

// The chart of each of these runs, byte for byte: its layout, colours, marks, hop titles, the
// breaks' bands and the copies lost with a link.
TEST(Report, SvgMatchesItsGolden) {
    for (const char* name :
         {"fire-round-ring", "fire-broken-link", "full-queue-drop", "resend-after-restore", "break-in-flight"}) {
        const TraceResult r = runText(readFile(kSource / "scenarios" / (std::string(name) + ".txt")));
        std::ostringstream svg;
        printSvg(svg, r);
        const auto got = lines(svg.str());
        const auto want = lines(readFile(kSource / "tests/trace/golden" / (std::string(name) + ".svg")));
        ASSERT_FALSE(want.empty()) << name;
        for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
            ASSERT_EQ(got[i], want[i]) << name << ".svg line " << i + 1;
        }
        EXPECT_EQ(got.size(), want.size()) << name;
    }
}

// The chart the window and the page draw from the History (a store of the run's events followed
// as it grows) writes the same SVG as the trace tool: three scenarios and one random run.
TEST(Report, TheHistorysChartWritesTheTracesSvg) {
    std::vector<std::string> texts;
    for (const char* name : {"fire-broken-link", "break-in-flight", "resend-after-restore"}) {
        texts.push_back(readFile(kSource / "scenarios" / (std::string(name) + ".txt")));
    }
    std::mt19937 rng(2027);
    const std::array<const char*, 8> verbs{"fire 1",    "fire 4",      "fault 2",   "reset 6",
                                           "break 1-2", "restore 1-2", "break 3-6", "clear"};
    std::string random;
    for (int i = 0; i < 40; ++i) {
        random += '+';
        random += std::to_string(rng() % 80);
        random += " ticks ";
        random += verbs[rng() % verbs.size()];
        random += '\n';
    }
    texts.push_back(random + "run until quiet\n");
    for (const std::string& text : texts) {
        const TraceResult r = runText(text);
        ASSERT_FALSE(r.runEvents.empty());
        EventStore store(r.runEvents.size());
        chart::Chart c;
        for (const RunEvent& e : r.runEvents) {
            store.add(e);
            if (store.size() % 97 == 0) c.follow(store);
        }
        c.follow(store);
        std::ostringstream svg;
        printSvg(svg, r);
        EXPECT_EQ(chart::svgOf(c, 0, r.endTick), svg.str()) << text;
    }
}

// A run as the window keeps it, charted from its History, and the trace tool's chart of that run
// saved as a scenario: the same bytes. Three scripted runs and one random one.
TEST(Report, ASavedRunsSvgIsTheWindowsChart) {
    std::vector<std::string> texts = {
        "fire 1\n+8s run 1s\n",
        "break 3-6\n+2s fire 1\n+1s fault 4\n+3s restore 3-6\n+6s run 1s\n",
        "normal\npings on\n+1s fill all event buffers\n+3s clear\n+2s break 1-2\n+4s run 1s\n",
    };
    std::mt19937 rng(26);
    const std::array<const char*, 9> verbs{"fire 2",    "fire 5",      "fault 3",
                                           "reset 1",   "break 2-3",   "restore 2-3",
                                           "break 6-5", "restore 6-5", "fill panel 4 buffers"};
    std::string random;
    for (int i = 0; i < 30; ++i) {
        random += '+';
        random += std::to_string(100 + rng() % 1500);
        random += "ms ";
        random += verbs[rng() % verbs.size()];
        random += '\n';
    }
    texts.push_back(random + "+5s run 1s\n");
    for (const std::string& text : texts) {
        // The window's run: each command at its time, on the live History.
        VirtualHost host;
        History live(host);
        host.setTimerSink([&live](TimerId id) { live.onTimer(id); });
        const Scenario s = parseScenario(text);
        ASSERT_TRUE(s.ok()) << text;
        Ms end = 0;
        for (const Step& step : s.steps) {
            end = std::max(end, step.offset);
            if (step.verb != Verb::Command) continue;
            const Command& c = commands()[static_cast<std::size_t>(step.command)];
            host.at(step.offset, [&live, &c] { live.perform(c); });
        }
        host.runUntil(end);
        chart::Chart c;
        c.follow(live.events());
        const std::string window = chart::svgOf(c, 0, live.live().net.tickCount());

        const RunText saved = saveRun(live, SavedBy{"the tests", "2027-01-02 21:00:00 UTC"});
        ASSERT_EQ(saved.problem, "");
        std::ostringstream traced;
        printSvg(traced, runText(saved.text));
        EXPECT_EQ(traced.str(), window) << saved.text;
        EXPECT_GE(c.hops().size(), 12U) << text;  // a whole fire round the ring at least
    }
}

TEST(Report, JsonAndSvgCarryTheSameEvents) {
    const TraceResult r = runText(readFile(kSource / "scenarios/fire-round-ring.txt"));
    std::ostringstream json;
    printJson(json, r);
    const auto j = lines(json.str());
    ASSERT_GE(j.size(), 2U);
    EXPECT_EQ(j[0], R"({"tick":0,"ms":0,"type":"action","line":4,"action":"fire 1"})");
    EXPECT_EQ(j[1], R"({"tick":37,"ms":925,"type":"delivery","link":5,"end":"B","panel":4,)"
                    R"("message":" 0, 1,-1, 1","receipt":"acted","onward":"forwarded","departed":12})");
    EXPECT_EQ(j.back(), R"({"type":"end","tick":231,"ms":5775,"exited":false})");

    std::ostringstream svg;
    printSvg(svg, r);
    const std::string s = svg.str();
    std::size_t hops = 0;
    for (auto pos = s.find("</title></line>"); pos != std::string::npos; pos = s.find("</title></line>", pos + 1))
        ++hops;
    EXPECT_EQ(hops, r.events.size() - 1);                        // every delivery, not the action
    EXPECT_NE(s.find("stroke=\"#ff0000\""), std::string::npos);  // fire hops in the token's red
    EXPECT_EQ(s.rfind("</svg>\n"), s.size() - 7);
}

// A copy sent again after a restore prints one line, at the tick and right after the line of the
// copy whose end caused it, or after the break that lost the last copies; JSON carries the same
// event; the summary credits the new copies' arrivals; the chart draws their hops only.
TEST(Report, ResentLinesFollowTheEndThatCausedThem) {
    const std::string homeEnded =
        "break 6-5\nrun until quiet\nfire 6\n+1 tick restore 6-5\n+1 tick break 1-2\nrun until quiet\n";
    const std::string lostAtBreak =
        "break 1-2\nbreak 3-6\nfire 4\n+40 ticks restore 1-2\n+1 tick break 2-3\nrun until quiet\n";
    for (const std::string& text : {homeEnded, lostAtBreak}) {
        const TraceResult r = runText(text);
        ASSERT_FALSE(r.error);
        int resent = 0;
        std::size_t deliveries = 0;
        for (std::size_t i = 0; i < r.events.size(); ++i) {
            const Event& e = r.events[i];
            if (!e.isAction && !e.isResent) ++deliveries;
            if (!e.isResent) continue;
            ++resent;
            std::size_t j = i;
            while (j > 0 && r.events[j - 1].isResent) --j;
            ASSERT_GT(j, 0U) << eventLine(e);
            const Event& cause = r.events[j - 1];
            EXPECT_EQ(cause.tick, e.tick) << eventLine(e);
            if (cause.isAction) {
                EXPECT_TRUE(cause.action.words.starts_with("break ")) << eventLine(cause) << "\n" << eventLine(e);
            } else {
                const Delivery& d = cause.delivery.delivery;
                EXPECT_EQ(d.copy.id, e.resent.copy.id) << eventLine(cause) << "\n" << eventLine(e);
                EXPECT_TRUE(d.onward == Onward::Ended || d.onward == Onward::Dropped) << eventLine(cause);
            }
        }
        EXPECT_GT(resent, 0) << text;
        std::ostringstream svg;
        printSvg(svg, r);
        std::size_t hops = 0;
        const std::string hopEnd = "</title></line>";
        for (auto pos = svg.str().find(hopEnd); pos != std::string::npos; pos = svg.str().find(hopEnd, pos + 1)) ++hops;
        EXPECT_EQ(hops, deliveries);
    }

    // Here every panel is joined to every other at the end, and every message reaches them all.
    const TraceResult r = runText(homeEnded);
    for (const auto& m : r.messages) {
        for (int p = 0; p < kPanels; ++p) {
            if (p != m.msg.source) {
                EXPECT_GE(m.reached[p], 0) << m.msg.text() << " never at panel " << p + 1;
            }
        }
    }
    const auto at = std::find_if(r.events.begin(), r.events.end(), [](const Event& e) { return e.isResent; });
    ASSERT_NE(at, r.events.end());
    EXPECT_EQ(eventLine(*(at - 1)), R"(492 L2 B P6 " 5, 2,-1, 1" home ended)");
    EXPECT_EQ(eventLine(*at), R"(492 L3 B P6 " 5, 2,-1, 1" resent forwarded)");
    std::ostringstream json;
    printJson(json, r);
    const std::string want = R"({"tick":492,"ms":)" + std::to_string(at->time) +
                             R"(,"type":"resent","link":3,"end":"B","panel":6,"message":" 5, 2,-1, 1",)"
                             R"("onward":"forwarded"})";
    EXPECT_EQ(lines(json.str()).at(static_cast<std::size_t>(at - r.events.begin())), want);
    std::ostringstream text;
    printText(text, r);
    EXPECT_NE(text.str().find("\nmessage P6 seq 2 fire sent 354 last +236 never -\n"), std::string::npos) << text.str();
}

// Messages end out of the order they were sent in; the summary lists them in that order: those
// that end a little late wait, and one held back past the window is put in its place at the end.
TEST(Report, SummaryLinesComeOutInTheOrderSent) {
    // Three windows' worth of messages, so that one kept back to the end is certain to fall
    // outside the window.
    const std::uint64_t n = SentOrder::kWindow * 3;
    std::vector<std::uint64_t> ending;
    for (std::uint64_t i = 1; i < n; ++i) {
        if (i != 7) ending.push_back(i);
    }
    // Swaps neighbours, turning 1, 2, 3, 4, 5, 6, 8, 9 into 2, 1, 4, 3, 6, 5, 9, 8. These are
    // slightly out of order and must be absorbed without counting as late. The bound i + 1 leaves
    // a last unpaired entry alone.
    for (std::size_t i = 0; i + 1 < ending.size(); i += 2) std::swap(ending[i], ending[i + 1]);
    ending.push_back(7);
    ending.push_back(0);
    Spool spool;
    SentOrder order(spool);
    for (const std::uint64_t k : ending) order.add(k, "line " + std::to_string(k) + "\n");
    // Only the two added at the very end, 7 and 0, count as late; they must still appear in their
    // places in the copied text.
    EXPECT_EQ(order.late(), 2U);
    StringOut out;
    order.copyTo(out);
    std::string want;
    for (std::uint64_t k = 0; k < n; ++k) want += "line " + std::to_string(k) + "\n";
    EXPECT_EQ(out.text(), want);
}

// --- the program ---------------------------------------------------------------------------------

// A scratch directory for one test, removed with it.
class Scratch {
public:
    // The process number keeps test programs running side by side apart, and the first removal
    // clears what an earlier process with the same number may have left. Two objects alive in one
    // process would share the folder, and the first to go would empty it for the other, so a test
    // holds one at a time.
    Scratch() : dir_(fs::temp_directory_path() / ("kelvara-trace-test-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // A copy would remove the folder in its own destructor while the original still uses it.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { fs::remove_all(dir_); }
    [[nodiscard]] const fs::path& dir() const { return dir_; }
    // The stream is a temporary, destroyed at the end of its statement, so the text is flushed and
    // the file closed before the path is returned. An existing file is overwritten, and a folder
    // within the name must already exist.
    fs::path file(const std::string& name, const std::string& text) const {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

private:
    fs::path dir_;
};

struct Ran {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// Runs `line` in the shell with its standard output and error caught in files; redirections in
// line apply inside those and win.
Ran shell(const Scratch& scratch, const std::string& line) {
    const fs::path out = scratch.dir() / "stdout";
    const fs::path err = scratch.dir() / "stderr";
    const int raw = std::system(("(" + line + ") >" + out.string() + " 2>" + err.string()).c_str());
    Ran r;
    // system returns a wait status, not an exit status, so it has to be taken apart. 128 plus the
    // signal is also how a shell reports a child ended by a signal, so both ways give the same
    // number.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

std::string lastLine(const std::string& text) {
    const auto all = lines(text);
    return all.empty() ? std::string() : all.back();
}

struct ProgramCase {
    const char* name;
    std::string command;  // @BIN@ the program, @DIR@ the scratch directory, @S@ a good scenario
    int status;
    std::string stderrPart;  // a part of standard error ("" when it must be empty)
    std::string lastOut;     // the last line of standard output; "" when it must be empty, "*" any
};

// A run saved from the History (clicks between ticks and right after them, as a window's come)
// and given to the program: `--log` prints the History's list of the run it came from, line for line.
TEST(Program, LogOfASavedRunIsTheHistoryOfTheRunItCameFrom) {
    const Scratch scratch;
    VirtualHost host;
    History history(host);
    host.setTimerSink([&](TimerId id) { history.onTimer(id); });
    std::mt19937 rng(7);
    const auto table = commands();
    Ms t = 0;
    for (int i = 0; i < 60; ++i) {
        // A third of them on a link tick's own millisecond, after the tick.
        t += static_cast<Ms>(rng() % 400);
        if (rng() % 3 == 0) t = std::max(host.now(), t - t % 25);
        host.runUntil(t);
        const Command& c = table[rng() % table.size()];
        if (c.control != "mnuExit") history.perform(c);
    }
    host.runFor(20'000);
    const RunText saved = saveRun(history, SavedBy{"the tests", "2027-01-02 20:41:07 UTC"});
    ASSERT_EQ(saved.problem, "");
    const fs::path file = scratch.file("run.txt", saved.text);
    const Ran r = shell(scratch, std::string(KELVARA_TRACE_BIN) + " --log " + file.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = lines(r.out);
    const auto want = lines(historyText(history.events()));
    ASSERT_GT(want.size(), 500U);
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
}

// Exit statuses and messages, as a user sees them: every failure an error line on standard error
// and its own status, and no trace unless the run was carried out.
TEST(Program, ExitStatusAndMessages) {
    const Scratch scratch;
    const std::string dir = scratch.dir().string();
    scratch.file("ok.txt", "at 0 fire 1\nrun until quiet\n");
    scratch.file("bad.txt", "fire 1\nfire 8\n");
    scratch.file("bad\x1b.txt", "fire 1\nfire 8\n");
    scratch.file("at.txt", "fire 1\nrun until quiet\nat 5s clear\n");
    scratch.file("limit.txt", "fill all event buffers\nrun until quiet limit 1s\n");
    scratch.file("expect.txt", "at 0 break 3-6\nexpect link 3-6 broken\n+2s expect panel 4 shows fire from 1\n");
    // A run that stops says so, whatever its expects.
    scratch.file("stopped-expect.txt",
                 "fill all event buffers\nexpect panel 1 counts fires 99\nrun until quiet limit 1s\n");
    std::string jumps;
    for (int i = 0; i < 1000; ++i) jumps += "jump\n";
    scratch.file("jumps.txt", jumps);
    std::string big;
    while (big.size() <= 10'000'000) big += "jump\n";
    scratch.file("big.txt", big);
    std::string atLimit;
    while (atLimit.size() < kMaxScenarioBytes) atLimit += std::string(63, '#') + "\n";
    scratch.file("at-limit.txt", atLimit);
    scratch.file("past-limit.txt", atLimit + "\n");
    std::string longSay = "title Long\nsay";
    for (int i = 0; i < 160; ++i) longSay += " word";
    scratch.file("long.txt", longSay + "\nfire 1\n");
    fs::create_directories(scratch.dir() / "sub");
    const std::string noSpace = "kelvara-trace: error: cannot write the trace: No space left on device";
    const std::string stopped = "stopped: run until quiet: the network was still busy after the limit of 1s (line 2)";

    const std::vector<ProgramCase> cases = {
        {"a run", "@BIN@ @DIR@/ok.txt", 0, "", "end tick 231 time 5775ms"},
        {"from standard input", "@BIN@ - <@DIR@/ok.txt", 0, "", "end tick 231 time 5775ms"},
        {"a caption longer than the box", "@BIN@ @DIR@/long.txt", 0,
         "long.txt:2: warning: the caption is longer than the box shows at once; it scrolls", "*"},
        {"a bad line", "@BIN@ @DIR@/bad.txt", 2, "bad.txt:2:6: error: expected a panel number 1-6, found \"8\"", ""},
        {"at after a quiet wait", "@BIN@ @DIR@/at.txt", 2, "at.txt:3:1: error: \"at\" cannot follow", ""},
        {"no such file", "@BIN@ @DIR@/nope.txt", 2,
         "kelvara-trace: error: cannot read " + dir + "/nope.txt: No such file or directory", ""},
        {"a directory", "@BIN@ @DIR@", 2, "kelvara-trace: error: cannot read " + dir + ": Is a directory", ""},
        {"standard input closed", "@BIN@ - <&-", 2, "kelvara-trace: error: cannot read standard input: it is closed",
         ""},
        {"standard input a directory", "@BIN@ - <@DIR@", 2,
         "kelvara-trace: error: cannot read standard input: Is a directory", ""},
        {"a quiet limit reached", "@BIN@ @DIR@/limit.txt", 3,
         "limit.txt:2:1: stopped: run until quiet: the network was still busy after the limit of 1s", stopped},
        {"a quiet limit reached, JSON", "@BIN@ --json @DIR@/limit.txt", 3, "limit.txt:2:1: stopped",
         R"({"type":"stopped","line":2,"column":1,)"
         R"("message":"run until quiet: the network was still busy after the limit of 1s"})"},
        {"an expect that fails", "@BIN@ @DIR@/expect.txt", 4,
         "expect.txt:3:5: expect panel 4 shows fire from 1 failed at 2.000s: Panel 4 shows no fire from Panel 1",
         "end tick 80 time 2s"},
        {"a stopped run with a failed expect", "@BIN@ @DIR@/stopped-expect.txt", 3, "stopped-expect.txt:3:1: stopped",
         "stopped: run until quiet: the network was still busy after the limit of 1s (line 3)"},
        {"output on a full device", "@BIN@ @S@ >/dev/full", 1, noSpace, ""},
        {"output on a full device, JSON", "@BIN@ --json @S@ >/dev/full", 1, noSpace, ""},
        {"a long trace on a full device", "@BIN@ --json --svg @DIR@/c.svg @SRC@/scenarios/fill-all-load.txt >/dev/full",
         1, noSpace, ""},
        {"output closed", "@BIN@ --svg @DIR@/c.svg @S@ >&-", 1,
         "kelvara-trace: error: cannot write the trace: standard output is closed", ""},
        {"a chart in a missing directory", "@BIN@ --svg @DIR@/none/c.svg @S@", 1,
         "kelvara-trace: error: cannot write " + dir + "/none/c.svg: No such file or directory", ""},
        {"a chart on a directory", "@BIN@ --svg @DIR@/sub @S@", 1,
         "kelvara-trace: error: cannot write " + dir + "/sub: Is a directory", ""},
        {"many bad lines", "@BIN@ @DIR@/jumps.txt", 2, "jumps.txt: ... and 980 more errors", ""},
        {"too large", "@BIN@ @DIR@/big.txt", 2,
         "big.txt: error: larger than 2 MiB (2097152 bytes), the most a scenario may have; nothing was run", ""},
        {"endless input", "yes fire 1 | timeout 60 @BIN@ -", 2, "<stdin>: error: larger than 2 MiB", ""},
        {"as large as may be", "@BIN@ @DIR@/at-limit.txt", 0, "", "end tick 0 time 0s"},
        {"one byte more", "@BIN@ - <@DIR@/past-limit.txt", 2, "<stdin>: error: larger than 2 MiB", ""},
        {"help on a full device", "@BIN@ --help >/dev/full", 1, noSpace, ""},
        {"a name with control characters", "@BIN@ '@DIR@/new\nline\t.txt'", 2,
         "kelvara-trace: error: cannot read \"" + dir + "/new\\x0aline\\x09.txt\": No such file or directory", ""},
        {"errors in a file whose name has them", "@BIN@ @DIR@/bad?.txt", 2,
         "\"" + dir + "/bad\\x1b.txt\":2:6: error:", ""},
        // A reader that stops early ends the run quietly, with the status of a trace cut short.
        {"a reader that stops early",
         "{ @BIN@ --svg @DIR@/c.svg @SRC@/scenarios/fill-all-load.txt; echo $? >@DIR@/status; } | head -c 10 "
         ">/dev/null; exit $(cat @DIR@/status)",
         1, "", ""},
        // --log once said "cannot write the trace: Broken pipe" there.
        {"a reader of the log that stops early",
         "{ @BIN@ --log @SRC@/scenarios/fill-all-load.txt; echo $? >@DIR@/status; } | head -1 >/dev/null; "
         "exit $(cat @DIR@/status)",
         1, "", ""},
    };
    for (const auto& c : cases) {
        std::string line = c.command;
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"@BIN@", KELVARA_TRACE_BIN},
                 {"@DIR@", dir},
                 {"@SRC@", kSource.string()},
                 {"@S@", (kSource / "scenarios/fire-round-ring.txt").string()}}) {
            for (auto at = line.find(from); at != std::string::npos; at = line.find(from))
                line.replace(at, from.size(), to);
        }
        fs::remove(scratch.dir() / "c.svg");
        const Ran r = shell(scratch, line);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        if (c.stderrPart.empty()) {
            EXPECT_EQ(r.err, "") << c.name;
        } else {
            EXPECT_NE(r.err.find(c.stderrPart), std::string::npos) << c.name << ": " << r.err;
            // One failure, one message; a bad scenario lists its lines.
            if ((c.status != 2 || c.name == std::string("too large")) &&
                c.name != std::string("a stopped run with a failed expect")) {
                EXPECT_EQ(lines(r.err).size(), 1U) << c.name << ": " << r.err;
            }
        }
        if (c.lastOut.empty()) {
            EXPECT_EQ(r.out, "") << c.name;
        } else if (c.lastOut != "*") {
            EXPECT_EQ(lastLine(r.out), c.lastOut) << c.name;
        }
        // A chart is left only when it was written whole.
        EXPECT_FALSE(fs::exists(scratch.dir() / "c.svg")) << c.name;
    }
    // The first twenty errors and the count of the others.
    const Ran many = shell(scratch, std::string(KELVARA_TRACE_BIN) + " " + dir + "/jumps.txt");
    EXPECT_EQ(lines(many.err).size(), kMaxErrors + 1);
}

// --- the chart's file ------------------------------------------------------------------------------

// What --svg names before the run, and how the run ends.
enum class ChartTarget { OldChart, Missing, LinkToOldChart, FifoWithReader, DeviceNode };
// Whole must give status 0. In TraceFails standard output goes to the full device; in ChartFails
// the trace can be written and the chart's own write fails, in a way that depends on the target.
enum class RunEnd { Whole, TraceFails, ChartFails };

// The names stand in the order of the enum's values, so a new target needs an entry at the same
// place here and in chartTargetId; at() throws for one that was forgotten.
void PrintTo(ChartTarget t, std::ostream* os) {
    static constexpr std::array<const char*, 5> kNames = {"old chart", "missing", "link to old chart", "FIFO",
                                                          "device node"};
    *os << kNames.at(static_cast<std::size_t>(t));
}

std::string chartTargetId(const ::testing::TestParamInfo<ChartTarget>& p) {
    static constexpr std::array<const char*, 5> kIds = {"OldChart", "Missing", "Link", "Fifo", "DeviceNode"};
    return kIds.at(static_cast<std::size_t>(p.param));
}

// Every entry of a folder with its kind, a link with where it points.
std::map<std::string, std::string> entries(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        // symlink_status describes the link itself where status would follow it. This is how a
        // link replaced by a plain file is noticed.
        const auto st = e.symlink_status();
        std::string kind = fs::is_symlink(st)          ? "link to " + fs::read_symlink(e.path()).string()
                           : fs::is_regular_file(st)   ? "file"
                           : fs::is_fifo(st)           ? "fifo"
                           : fs::is_character_file(st) ? "char device"
                                                       : "other";
        if (fs::is_character_file(st)) {
            // std::filesystem does not offer device numbers, so lstat supplies them. They show
            // that the node is still the same device and not just some device.
            struct stat node {};
            ::lstat(e.path().c_str(), &node);
            kind += " " + std::to_string(major(node.st_rdev)) + "," + std::to_string(minor(node.st_rdev));
        }
        out[e.path().filename().string()] = kind;
    }
    return out;
}

// Whether a file holds exactly want; a mismatch is told by sizes and beginnings, not whole charts.
::testing::AssertionResult holds(const std::string& got, const std::string& want) {
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.size() << " bytes beginning " << got.substr(0, 40) << " where "
                                         << want.size() << " bytes beginning " << want.substr(0, 40) << " belong";
}

class ChartFile : public ::testing::TestWithParam<ChartTarget> {};

// However the run ends, the tool leaves nothing behind but the chart it was asked for: an earlier
// chart (also one reached through a link) is replaced only by a whole new one and otherwise stays
// byte for byte, a missing one appears only whole, and a FIFO or a device is written to and left
// in place. No temporary file is ever left over.
TEST_P(ChartFile, OnlyAWholeChartTakesThePlaceOfWhatWasThere) {
    const ChartTarget target = GetParam();
    const Scratch scratch;
    const fs::path dir = scratch.dir() / "charts";
    const std::string chart = (dir / "chart.svg").string();
    const std::string scenario = (kSource / "scenarios/fill-all-load.txt").string();
    const std::string bin = KELVARA_TRACE_BIN;
    // The reference chart is written outside the charts folder, which is later compared entry by
    // entry and must hold nothing but the target.
    const Ran reference = shell(scratch, bin + " --svg " + (scratch.dir() / "want.svg").string() + " " + scenario);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string whole = readFile(scratch.dir() / "want.svg");
    ASSERT_GT(whole.size(), 300'000U);  // larger than a pipe holds, and than the file size limit below
    const std::string old = "<svg>an earlier chart</svg>\n";
    const std::string got = (scratch.dir() / "got").string();

    // The folder is built afresh for each way of ending, so that no round sees what the one before
    // it left.
    for (const RunEnd end : {RunEnd::Whole, RunEnd::TraceFails, RunEnd::ChartFails}) {
        const std::string where = "end " + std::to_string(static_cast<int>(end));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::remove(got);
        std::string before;  // set-up run in the shell
        std::string limit;
        std::string after;
        std::string failure = "cannot write " + chart + ": File too large";
        std::map<std::string, std::string> want;
        switch (target) {
            case ChartTarget::OldChart:
                scratch.file("charts/chart.svg", old);
                want = {{"chart.svg", "file"}};
                break;
            case ChartTarget::Missing:
                // When the run fails the wanted listing stays empty: neither a partial chart nor a
                // temporary file may appear.
                if (end == RunEnd::Whole) want = {{"chart.svg", "file"}};
                break;
            case ChartTarget::LinkToOldChart:
                scratch.file("charts/kept.svg", old);
                fs::create_symlink("kept.svg", chart);
                // Both names are expected whatever the end: the link must still be a link, and
                // only the file it points to may change.
                want = {{"chart.svg", "link to kept.svg"}, {"kept.svg", "file"}};
                break;
            case ChartTarget::FifoWithReader:
                ASSERT_EQ(::mkfifo(chart.c_str(), 0600), 0);
                // A reader that stops after ten bytes makes the chart's write fail.
                before = (end == RunEnd::ChartFails ? "head -c 10 " : "cat ") + chart + " >" + got + " & ";
                // Saves the tool's status, waits for the reader so that its output file is
                // complete, then exits with the saved status; otherwise the status would be that
                // of wait.
                after = "; s=$?; wait; exit $s";
                failure = "cannot write " + chart + ": Broken pipe";
                want = {{"chart.svg", "fifo"}};
                break;
            case ChartTarget::DeviceNode: {
                // The machine's null device, and its full device to make the write fail, made afresh here.
                const dev_t node = end == RunEnd::ChartFails ? makedev(1, 7) : makedev(1, 3);
                // The skip leaves the whole test in its first round, so without the needed rights
                // this target is not tested at all.
                if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
                if (::mknod(chart.c_str(), S_IFCHR | 0600, node) != 0) {
                    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
                }
                failure = "cannot write " + chart + ": No space left on device";
                want = {{"chart.svg", end == RunEnd::ChartFails ? "char device 1,7" : "char device 1,3"}};
                break;
            }
        }
        const bool fileTarget = target != ChartTarget::FifoWithReader && target != ChartTarget::DeviceNode;
        // A file that grows past its size limit brings the signal XFSZ, which would end the
        // program. Ignored signals stay ignored across exec, so with the empty trap the write
        // fails instead and the tool can report "File too large". The FIFO and the device have
        // their own ways to fail and need no limit.
        if (end == RunEnd::ChartFails && fileTarget) limit = "trap '' XFSZ; prlimit --fsize=400000 ";
        const std::string out = end == RunEnd::TraceFails ? " >/dev/full" : " >/dev/null";
        // The order of the pieces matters: the reader must be started first, the limit stands
        // directly before the program it applies to, and the wait for the reader comes last. The
        // redirection inside the line wins over the one shell() adds, so r.out stays empty here.
        const Ran r = shell(scratch, before + limit + bin + " --svg " + chart + " " + scenario + out + after);

        if (end == RunEnd::Whole) {
            EXPECT_EQ(r.status, 0) << where << ": " << r.err;
            EXPECT_EQ(r.err, "") << where;
        } else {
            EXPECT_EQ(r.status, 1) << where;
            const std::string why = end == RunEnd::TraceFails
                                        ? "kelvara-trace: error: cannot write the trace: No space left on device\n"
                                        : "kelvara-trace: error: " + failure + "\n";
            // An exact comparison, so a second message, for instance from cleaning up, would fail
            // the test too.
            EXPECT_EQ(r.err, why) << where;
        }
        EXPECT_EQ(entries(dir), want) << where;
        const std::string expected = end == RunEnd::Whole ? whole : old;
        switch (target) {
            case ChartTarget::OldChart:
            case ChartTarget::Missing:
                // The chart may rightly be absent when it was missing and the run failed. The
                // condition cannot hide a lost chart, as the listing compared above would already
                // differ.
                if (fs::exists(chart)) {
                    EXPECT_TRUE(holds(readFile(chart), expected)) << where;
                }
                break;
            case ChartTarget::LinkToOldChart: EXPECT_TRUE(holds(readFile(dir / "kept.svg"), expected)) << where; break;
            case ChartTarget::FifoWithReader:
                // After a failed trace the reader must have received nothing at all, so the
                // chart's bytes may not go to the FIFO before the trace is known to be written.
                EXPECT_TRUE(holds(readFile(got), end == RunEnd::Whole        ? whole
                                                 : end == RunEnd::ChartFails ? whole.substr(0, 10)
                                                                             : std::string()))
                    << where;
                break;
            case ChartTarget::DeviceNode: break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, ChartFile,
                         ::testing::Values(ChartTarget::OldChart, ChartTarget::Missing, ChartTarget::LinkToOldChart,
                                           ChartTarget::FifoWithReader, ChartTarget::DeviceNode),
                         chartTargetId);

// A new chart gets the mode any new file gets, and replacing a file keeps a link to it a link.
TEST(ChartFile, ANewChartHasTheUsualModeOfANewFile) {
    const Scratch scratch;
    const fs::path chart = scratch.dir() / "chart.svg";
    const Ran r = shell(scratch, "umask 027; " + std::string(KELVARA_TRACE_BIN) + " --svg " + chart.string() + " " +
                                     (kSource / "scenarios/fire-round-ring.txt").string() + " >/dev/null");
    ASSERT_EQ(r.status, 0) << r.err;
    // A new file asks for mode 0666, and a umask of 027 leaves 0640: read and write for the owner,
    // read for the group. A chart that kept the 0600 usual for temporary files would fail here.
    EXPECT_EQ(fs::status(chart).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A chart the user made read-only is not replaced behind the user's back.
TEST(ChartFile, AReadOnlyChartStaysAsItIs) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    const Scratch scratch;
    const fs::path chart = scratch.file("chart.svg", "kept\n");
    fs::permissions(chart, fs::perms::owner_read);
    const Ran r = shell(scratch, std::string(KELVARA_TRACE_BIN) + " --svg " + chart.string() + " " +
                                     (kSource / "scenarios/fire-round-ring.txt").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kelvara-trace: error: cannot write " + chart.string() + ": Permission denied\n");
    EXPECT_EQ(readFile(chart), "kept\n");
}

// A run ended by a signal while its chart is written takes its temporary file with it, and still
// ends by that signal.
TEST(ChartFile, ASignalTakesTheTemporaryFileAlong) {
    const Scratch scratch;
    std::string text = "normal\nfill all event buffers\n";
    // Adds 9999 loads two seconds apart, 20000 simulated seconds with the last line, so that the
    // signal arrives while the run is still going. The text is about 270 kB, well within the size
    // limit for a scenario.
    for (int t = 2; t < 20000; t += 2) text += "+2s fill all event buffers\n";
    const fs::path scenario = scratch.file("long.txt", text + "+2s run 0\n");
    const fs::path dir = scratch.dir() / "charts";
    fs::create_directories(dir);
    const std::string chart = (dir / "chart.svg").string();
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::signal(sig, SIG_DFL);
            ::execl(KELVARA_TRACE_BIN, KELVARA_TRACE_BIN, "--svg", chart.c_str(), scenario.c_str(), nullptr);
            ::_exit(127);
        }
        // Until the temporary file is there.
        bool made = false;
        // Looks every 10 ms for up to about 10 s. The first entry in the folder shows that the
        // chart has been begun, which is the state the signal has to meet.
        for (int i = 0; i < 1000 && !made; ++i) {
            made = !fs::is_empty(dir);
            if (!made) ::usleep(10'000);
        }
        // Not a fatal check: the child must still be signalled and waited for below, even if no
        // file appeared.
        EXPECT_TRUE(made) << "signal " << sig;
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Asks for an end by the signal itself. A program that caught it, cleaned up and then
        // exited with a status of its own would not pass, since its parent could no longer tell
        // what ended it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
        EXPECT_EQ(entries(dir), (std::map<std::string, std::string>{})) << "signal " << sig;
    }
}

// The chart never takes the place of the scenario it shows, however the scenario is named, and an
// empty name is a mistake rather than a chart written nowhere.
TEST(ChartFile, NeverReplacesTheScenario) {
    const Scratch scratch;
    const std::string text = (readFile(kSource / "scenarios/fire-round-ring.txt"));
    const fs::path s = scratch.file("s.txt", text);
    fs::create_symlink("s.txt", scratch.dir() / "link.txt");
    // A hard link shares no name or link target with the scenario, so the tool can recognise it
    // only by the identity of the file. The case that reads standard input needs the same, as no
    // scenario name is given there.
    fs::create_hard_link(s, scratch.dir() / "hard.txt");
    const std::string bin = KELVARA_TRACE_BIN;
    const std::string dir = scratch.dir().string();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--svg " + dir + "/s.txt " + dir + "/s.txt", "--svg " + dir + "/s.txt names the scenario itself"},
        {"--svg " + dir + "/link.txt " + dir + "/s.txt", "--svg " + dir + "/link.txt names the scenario itself"},
        {"--svg " + dir + "/hard.txt " + dir + "/link.txt", "--svg " + dir + "/hard.txt names the scenario itself"},
        {"--svg " + dir + "/s.txt - <" + dir + "/s.txt", "--svg " + dir + "/s.txt names the scenario itself"},
        {"--svg '' " + dir + "/s.txt", "--svg needs a file name, not an empty one"},
    };
    for (const auto& [args, message] : cases) {
        const Ran r = shell(scratch, bin + " " + args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        // Compares the first line of the error output alone; at() throws if there was none. The
        // remark about a file of its own belongs to the cases that name the scenario, not to the
        // empty name.
        EXPECT_EQ(lines(r.err).at(0),
                  "kelvara-trace: error: " + message +
                      (message.starts_with("--svg needs") ? "" : "; the chart needs a file of its own"))
            << args;
        EXPECT_EQ(readFile(s), text) << args;
        EXPECT_TRUE(fs::is_symlink(scratch.dir() / "link.txt")) << args;
    }
    EXPECT_EQ(entries(scratch.dir()).size(), 5U);  // the three names, standard output's and error's files
}

TEST(Program, AStoppedRunPrintsItsSummaryAndItsWholeChart) {
    const Scratch scratch;
    const fs::path limit = scratch.file("limit.txt", "fill all event buffers\nrun until quiet limit 1s\nfire 1\n");
    const fs::path chart = scratch.dir() / "chart.svg";
    const Ran r = shell(scratch, std::string(KELVARA_TRACE_BIN) + " --svg " + chart.string() + " " + limit.string());
    EXPECT_EQ(r.status, 3);
    const auto out = lines(r.out);
    ASSERT_GE(out.size(), 9U);
    // The limit of 1 s is 40 ticks of 25 ms. The end line is the last but one because the line
    // telling why the run stopped follows it.
    EXPECT_EQ(out[out.size() - 2], "end tick 40 time 1s");
    EXPECT_NE(r.out.find("\nsummary\n"), std::string::npos);
    EXPECT_EQ(r.out.find("action fire 1"), std::string::npos);  // nothing after the wait ran
    const std::string svg = readFile(chart);
    EXPECT_TRUE(svg.ends_with("</svg>\n")) << svg.size();
    EXPECT_NE(svg.find("fill all event buffers</text>"), std::string::npos);
}

// The program's own output is its trace whatever the run's length: a run ten times as long
// needs no more memory.
TEST(Program, MemoryStaysTheSameHoweverLongTheRun) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own bookkeeping grows with what is freed";
#else
    const Scratch scratch;
    // Builds a load of the given length: for 500 it adds a line at 2, 4 and so on up to 498 s, and
    // the final "+2s run 0" brings the run to 500 s. The traffic per second is the same for any
    // length, so only the duration differs between two loads.
    const auto load = [&](int seconds) {
        std::string text = "normal\nfill all event buffers\n";
        for (int t = 2; t < seconds; t += 2) text += "+2s fill all event buffers\n";
        return scratch.file("load" + std::to_string(seconds) + ".txt", text + "+2s run 0\n");
    };
    // Starts the program directly, without shell(), because wait4 returns the resource use of this
    // one child. On Linux ru_maxrss is its peak resident memory in kB.
    const auto peakKb = [&](const fs::path& scenario, bool chart) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            const std::string svg = (scratch.dir() / "chart.svg").string();
            if (chart) {
                ::execl(KELVARA_TRACE_BIN, KELVARA_TRACE_BIN, "--json", "--svg", svg.c_str(), scenario.c_str(),
                        nullptr);
            } else {
                ::execl(KELVARA_TRACE_BIN, KELVARA_TRACE_BIN, scenario.c_str(), nullptr);
            }
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << scenario;
        return usage.ru_maxrss;
    };
    const fs::path shortRun = load(500);
    const fs::path longRun = load(5000);
    // Measured with and without a chart, since the chart is a second output that could build up in
    // memory while the trace is being streamed.
    for (const bool chart : {false, true}) {
        const long shortKb = peakKb(shortRun, chart);
        const long longKb = peakKb(longRun, chart);
        // The longer scenario's own text and steps take about 0.5 MB more.
        EXPECT_LT(longKb, shortKb + 2048)
            << "chart " << chart << ": " << shortKb << " kB for 500 s, " << longKb << " kB for 5000 s";
    }
#endif
}

// Memory running out anywhere, while the scenario is read, the run goes or the trace and the chart
// are written, ends in an error line and status 1: never a trace cut short with status 0.
TEST(Program, RunningOutOfMemoryIsAnErrorWherever) {
    const Scratch scratch;
    const fs::path scenario = kSource / "scenarios/fire-round-ring.txt";
    const fs::path chart = scratch.dir() / "chart.svg";
    for (const std::string& options : {"--svg " + chart.string(), std::string("--json")}) {
        const std::string command = std::string(KELVARA_TRACE_OOM_BIN) + " " + options + " " + scenario.string();
        // A first run with -1 fails nothing and reports how many allocations the whole run makes.
        // It also supplies the output and the chart that later successful runs must reproduce.
        const Ran whole = shell(scratch, "KELVARA_FAIL_AFTER=-1 " + command);
        ASSERT_EQ(whole.status, 0) << whole.err;
        const std::string wholeChart = readFile(chart);
        long allocations = 0;
        ASSERT_EQ(std::sscanf(whole.err.c_str(), "allocations %ld", &allocations), 1) << whole.err;
        ASSERT_GT(allocations, 100);
        int failed = 0;
        // "0" makes every allocation after the first n fail, "1" just the next one. The second is
        // the harder case for error handling, as the program can allocate again afterwards and
        // might carry on with a part missing.
        for (const char* once : {"0", "1"}) {
            // n = 0 fails the very first allocation. The upper end is included: with n equal to
            // the full count nothing is refused, so the run should succeed.
            for (long n = 0; n <= allocations; ++n) {
                // Without this, a chart left by an earlier successful round would trip the check
                // that a failed run leaves none.
                fs::remove(chart);
                const Ran r = shell(scratch, std::string("KELVARA_FAIL_ONCE=") + once +
                                                 " KELVARA_FAIL_AFTER=" + std::to_string(n) + " " + command);
                const std::string where =
                    options + ", allocation " + std::to_string(n) + (once[0] == '1' ? " only" : "");
                // A run may survive a refused allocation, but then its trace and its chart must be
                // the same, byte for byte, as those of the undisturbed run.
                if (r.status == 0) {
                    ASSERT_EQ(r.out, whole.out) << where;
                    if (options.starts_with("--svg")) {
                        ASSERT_EQ(readFile(chart), wholeChart) << where;
                    }
                } else {
                    ++failed;
                    ASSERT_EQ(r.status, 1) << where << ": " << r.err;
                    ASSERT_EQ(r.err, "kelvara-trace: error: out of memory\n") << where;
                    ASSERT_FALSE(fs::exists(chart)) << where;
                }
            }
        }
        // There are 2 * (allocations + 1) runs for each set of options. With 1000 allocations that
        // is 2002, of which more than 1000 must fail; fewer would suggest that the failures are
        // not reaching the program.
        EXPECT_GT(failed, allocations) << options;  // most allocations are needed
    }
}

}  // namespace
}  // namespace kelvara::trace
