// A run saved as a scenario and played again is the same run: the same inputs at the same times,
// the same events, and every kept moment showing the same picture. And the History's exports.

#include "history/run_file.hpp"

#include "history/history.hpp"
#include "history/words.hpp"
#include "sim/commands.hpp"
#include "sim/scenario.hpp"
#include "vclock/virtual_host.hpp"
#include "view/history_view.hpp"
#include "view/state.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kelvara {
namespace {

const SavedBy kBy{"the tests", "2027-01-02 20:41:07 UTC"};

// The place in the command table of the row with these words.
std::size_t byWords(std::string_view words) {
    const auto table = commands();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].words == words) return i;
    }
    ADD_FAILURE() << "no command " << words;
    return 0;
}

// A run on the virtual clock: commands carried out as clicks are, before the ticks of their moment.
struct Played {
    Played() {
        history = std::make_unique<History>(host, History::Limits{2000, 64, 1U << 16});
        host.setTimerSink([this](TimerId id) { history->onTimer(id); });
    }
    void press(Ms at, std::size_t command) {
        host.at(at, [this, command] { history->perform(commands()[command]); });
    }
    // Plays a saved scenario as the trace tool does: each command at its time within its section,
    // a cue starting the next section's times, to the end of the last line.
    void play(const std::string& text) {
        const Scenario s = parseScenario(text);
        ASSERT_TRUE(s.ok()) << s.errors.front().line << ": " << s.errors.front().message << "\n" << text;
        Ms sectionStart = 0;
        Ms end = 0;
        for (const Step& step : s.steps) {
            const Ms t = sectionStart + step.offset;
            end = std::max(end, t);
            if (step.verb == Verb::Cue) sectionStart = t;
            if (step.verb == Verb::Command) press(t, static_cast<std::size_t>(step.command));
        }
        host.runUntil(end);
    }
    VirtualHost host;
    std::unique_ptr<History> history;
};

// What a front end shows of the moment shown, with the timers that carry it on.
std::string picture(const History& h) {
    view::ViewState v;
    v.read(h.shown());
    std::string out = view::dump(v);
    for (const TimerBook::Slot& s : h.shownTimers()) {
        out += "timer " + std::to_string(s.running) + " " + std::to_string(s.interval) + " " + std::to_string(s.due);
    }
    return out + " tick " + std::to_string(h.shownTick()) + " time " + std::to_string(h.shownTime());
}

std::string eventText(const RunEvent& e) {
    return std::to_string(e.step) + " " + std::to_string(e.time) + " " + std::to_string(e.tick) + " " +
           std::to_string(static_cast<int>(e.kind)) + " " + words::describe(e) + " " + std::to_string(e.detail) +
           std::to_string(e.onward) + std::to_string(e.port) + std::to_string(e.end) + std::to_string(e.atBreak);
}

// Random commands from the whole table but Exit (the demonstration's and a lesson's buttons
// among them, refused or not as the moment has it), at random moments, some on a tick's own.
void randomRun(Played& run, std::uint32_t seed, Ms length) {
    std::mt19937 rng(seed);
    const auto table = commands();
    Ms t = 0;
    for (int i = 0; i < 150; ++i) {
        t += static_cast<Ms>(rng() % 3 == 0 ? 25 * (rng() % 8) : rng() % 300);
        const std::size_t c = rng() % table.size();
        if (table[c].control != "mnuExit") run.press(t, c);
    }
    run.host.runUntil(length);
}

class SavedRun : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SavedRun, ReplaysToTheSameHistoryAtEveryKeptMoment) {
    Played original;
    randomRun(original, GetParam(), 40'000);
    const RunText saved = saveRun(*original.history, kBy);
    ASSERT_EQ(saved.problem, "");
    Played again;
    again.play(saved.text);

    const History& a = *original.history;
    History& b = *again.history;
    ASSERT_EQ(b.journal().records().size(), a.journal().records().size()) << saved.text;
    for (std::size_t i = 0; i < a.journal().records().size(); ++i) {
        const Input& x = a.journal().records()[i];
        const Input& y = b.journal().records()[i];
        ASSERT_TRUE(x.time == y.time && x.first == y.first && x.count == y.count && x.what == y.what &&
                    x.interval == y.interval)
            << "record " << i;
    }
    ASSERT_EQ(b.events().size(), a.events().size());
    for (std::size_t i = 0; i < a.events().size(); ++i) {
        ASSERT_EQ(eventText(b.events()[i]), eventText(a.events()[i])) << "event " << i;
    }
    EXPECT_EQ(historyText(b.events()), historyText(a.events()));
    History& orig = *original.history;
    for (Moment s = a.journal().begin(); s < a.journal().end(); s += 61) {
        orig.seek(s);
        b.seek(s);
        ASSERT_EQ(picture(b), picture(orig)) << "moment " << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SavedRun, ::testing::Values(1U, 2U, 3U, 4U, 5U, 6U));

// A host whose event loop is always a little behind, as a busy window's is: each tick comes `late`
// ms after it was due.
class LateHost final : public Host {
public:
    explicit LateHost(Ms late) : late_(late) {}
    void startTimer(TimerId id, int intervalMs) override { slot(id) = {intervalMs > 0, intervalMs, now_ + intervalMs}; }
    void stopTimer(TimerId id) override { slot(id).running = false; }
    void resumeTimer(TimerId id, int intervalMs, int firstMs) override {
        slot(id) = {intervalMs > 0, intervalMs, now_ + firstMs};
    }
    [[nodiscard]] Ms now() const override { return now_; }
    void endProgram() override { ending_ = true; }
    [[nodiscard]] bool ending() const override { return ending_; }
    // Moves the clock on by a millisecond, delivering the ticks that are `late` by then.
    void step(History& h) {
        ++now_;
        for (int i = 0; i < kTimers; ++i) {
            Slot& s = slots_[static_cast<std::size_t>(i)];
            while (s.running && s.due + late_ <= now_) {
                s.due += s.interval;
                h.onTimer(static_cast<TimerId>(i));
            }
        }
    }

private:
    struct Slot {
        bool running = false;
        int interval = 0;
        Ms due = 0;
    };
    Slot& slot(TimerId id) { return slots_[static_cast<std::size_t>(id)]; }
    std::array<Slot, kTimers> slots_{};
    Ms late_;
    Ms now_ = 0;
    bool ending_ = false;
};

// A click that comes while a tick is overdue counts before that tick, at its due time, so the run
// saved from a window whose ticks come late still replays exactly.
TEST(SavedRunFromALateHost, ReplaysToTheSameHistory) {
    LateHost host(3);
    History h(host, History::Limits{2000, 64, 1U << 16});
    std::mt19937 rng(11);
    const auto table = commands();
    for (Ms t = 1; t <= 30'000; ++t) {
        host.step(h);
        if (rng() % 150 == 0) {
            const std::size_t c = rng() % table.size();
            if (table[c].control != "mnuExit") h.perform(table[c]);
        }
    }
    const RunText saved = saveRun(h, kBy);
    ASSERT_EQ(saved.problem, "");
    Played again;
    again.play(saved.text);
    ASSERT_EQ(again.history->events().size(), h.events().size());
    for (std::size_t i = 0; i < h.events().size(); ++i) {
        ASSERT_EQ(eventText(again.history->events()[i]), eventText(h.events()[i])) << "event " << i;
    }
}

// What the network did, in order, without the commands (a lesson tells its own as the lesson's,
// and its Next presses are cues in the saved run). A link, pings or speed changed by a lesson's
// line that ran on a link tick is told after that tick's events, and a command's change before
// them: those are kept apart, by their time only.
std::vector<std::string> networkEvents(const History& h, bool changes) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < h.events().size(); ++i) {
        const RunEvent& e = h.events()[i];
        if (e.kind == EventKind::Command) continue;
        const bool change = e.kind >= EventKind::LinkBroken && e.kind <= EventKind::Resumed;
        if (change != changes) continue;
        out.push_back(changes ? words::line(e, e.time) : words::line(e, e.time) + " tick " + std::to_string(e.tick));
    }
    return out;
}

// A lesson's run, with the user's own command and Next presses between its lines: saved, the trace
// tool's way of playing it gives the same network events at the same times.
TEST(SavedRunOfALesson, ReplaysToTheSameNetworkEvents) {
    Played original;
    ASSERT_EQ(original.history->openLesson("title T\nsay a\nwait for next\nat 500ms fire 1\n+2s break 3-6\n"
                                           "wait for next\nat 1s restore 3-6\n+50ms pings on\n",
                                           "t.txt"),
              "");
    original.press(1'234, byWords("lesson next"));
    original.press(2'010, byWords("fault 2"));
    original.press(5'000, byWords("lesson next"));
    original.host.runUntil(12'000);
    const RunText saved = saveRun(*original.history, kBy);
    ASSERT_EQ(saved.problem, "");
    EXPECT_NE(saved.text.find("at 1.234s wait for next\nat 0.500s fire 1\nat 0.776s fault 2\nat 2.500s break 3-6\n"
                              "at 3.766s wait for next\nat 1.000s restore 3-6\nat 1.050s pings on\n"),
              std::string::npos)
        << saved.text;
    Played again;
    again.play(saved.text);
    const auto want = networkEvents(*original.history, false);
    ASSERT_GT(want.size(), 40U);
    const auto got = networkEvents(*again.history, false);
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) ASSERT_EQ(got[i], want[i]) << "event " << i;
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(networkEvents(*again.history, true), networkEvents(*original.history, true));
}

TEST(SavedRunText, SaysWhenAndByWhatAndWritesEachCommandAtItsTime) {
    Played run;
    run.press(12'350, byWords("fire 3"));
    run.press(13'000, byWords("normal"));
    run.host.runUntil(20'000);
    const std::string text = saveRun(*run.history, kBy).text;
    EXPECT_NE(text.find("# Saved 2027-01-02 20:41:07 UTC by the tests.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nat 12.350s fire 3\nat 13.000s normal\nat 20.000s run 0\n"), std::string::npos) << text;
    EXPECT_TRUE(parseLesson(text).ok());

    const std::string lesson = saveLesson(*run.history, kBy, true).text;
    const Scenario parsed = parseLesson(lesson);
    ASSERT_TRUE(parsed.ok()) << lesson;
    EXPECT_NE(lesson.find("\ntitle "), std::string::npos);
    // Each of the user's commands: a cue, a caption to fill in, then the command from the cue on.
    EXPECT_NE(lesson.find("at 12.350s wait for next\nat 0.000s say You press FIRE at Panel 3"), std::string::npos)
        << lesson;
    EXPECT_NE(lesson.find("\nat 0.000s fire 3\nat 0.650s wait for next\n"), std::string::npos) << lesson;
    EXPECT_EQ(saveLesson(*run.history, kBy, false).text.find("wait for next"), std::string::npos);
}

// A lesson's run keeps its Next presses as cues, and a run with the demonstration says it is for
// the trace tool (a lesson cannot press the demonstration's buttons).
TEST(SavedRunText, CuesForNextAndTheDemonstrationNamed) {
    Played run;
    ASSERT_EQ(run.history->openLesson("title T\nsay one\nwait for next\nat 1s fire 1\n", "t.txt"), "");
    run.press(2'000, byWords("lesson next"));
    run.host.runUntil(5'000);
    const std::string text = saveRun(*run.history, kBy).text;
    EXPECT_NE(text.find("\nat 2.000s wait for next\nat 1.000s fire 1\nat 3.000s run 0\n"), std::string::npos) << text;

    Played demo;
    demo.press(100, byWords("demo"));
    demo.host.runUntil(3'000);
    const std::string withDemo = saveRun(*demo.history, kBy).text;
    EXPECT_NE(withDemo.find("at 0.100s demo\n"), std::string::npos) << withDemo;
    EXPECT_NE(withDemo.find("replays with kelvara-trace, not as a lesson"), std::string::npos) << withDemo;
    EXPECT_FALSE(parseLesson(withDemo).ok());
    EXPECT_TRUE(parseScenario(withDemo).ok());
}

// A run with more commands than a scenario can hold is not saved as one that cannot be read back.
TEST(SavedRunText, ARunTooLargeToReadBackIsRefused) {
    VirtualHost host;
    History h(host, History::Limits{60'000, 8, 1U << 18, 16});
    host.setTimerSink([&](TimerId id) { h.onTimer(id); });
    const std::size_t pings[] = {byWords("pings on"), byWords("pings off")};
    std::size_t n = 0;
    while (n * 18 <= kMaxScenarioBytes) h.perform(commands()[pings[n++ % 2]]);
    const RunText saved = saveRun(h, kBy);
    EXPECT_TRUE(saved.text.empty());
    EXPECT_NE(saved.problem.find("too many commands"), std::string::npos) << saved.problem;
}

// A lesson's commands are known from the events alone: a run longer than the events kept says that
// the oldest of them are missing, instead of passing for the whole run.
TEST(SavedRunText, ALessonRunPastTheEventsKeptSaysWhatIsMissing) {
    VirtualHost host;
    History h(host, History::Limits{60'000, 8, 1U << 16, 16});
    host.setTimerSink([&](TimerId id) { h.onTimer(id); });
    ASSERT_EQ(h.openLesson("title T\nat 1s fire 1\nat 30s fire 2\n", "t.txt"), "");
    host.runUntil(30'000);
    ASSERT_GT(h.events().dropped(), 0U);
    const std::string text = saveRun(h, kBy).text;
    EXPECT_EQ(text.find("fire 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("at 30.000s fire 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("the lesson's commands before then are missing"), std::string::npos) << text;
}

TEST(HistoryExport, CsvQuotesAsRfc4180AndHasOneRowPerEvent) {
    const struct {
        std::string in, out;
    } cases[] = {{"plain", "plain"},
                 {"a, b", "\"a, b\""},
                 {"say \"hi\"", "\"say \"\"hi\"\"\""},
                 {"two\nlines", "\"two\nlines\""}};
    for (const auto& c : cases) EXPECT_EQ(csvField(c.in), c.out);

    Played run;
    run.press(500, byWords("fire 1"));
    run.host.runUntil(3'000);
    const EventStore& events = run.history->events();
    const std::string csv = historyCsv(events);
    ASSERT_EQ(csv.rfind("time,tick,kind,panel,message,words\r\n", 0), 0U);
    std::size_t rows = 0;
    for (std::size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++rows;
    EXPECT_EQ(rows, events.size() + 1);
    EXPECT_NE(csv.find("\r\n0.500,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",created,Panel 1,\"fire from Panel 1, #1\","), std::string::npos) << csv;
    // The text is the list as the History shows it with no filter, line for line.
    view::HistoryView list;
    list.read(*run.history);
    std::string shown;
    for (std::size_t row = 0; row < list.rowCount(); ++row) shown += list.rowText(*run.history, row) + "\n";
    EXPECT_EQ(historyText(events), shown);

    // Every kind has its name: a command in the past (a branch) once had none, a null string.
    ASSERT_TRUE(run.history->go(HistoryMove::BackTick));
    ASSERT_TRUE(run.history->perform(*bindingFor("cmdFire(1)")));
    EXPECT_NE(historyCsv(run.history->events()).find(",branched,"), std::string::npos);
}

TEST(DocumentCommands, NameFilesByTheirMoment) {
    EXPECT_EQ(documentFileName(*documentCommandFor("mnuSaveRun"), kBy.when), "kelvara-run-20270102-204107.txt");
    EXPECT_EQ(documentFileName(*documentCommandFor("mnuExportCsv"), kBy.when), "kelvara-history-20270102-204107.csv");
    EXPECT_EQ(documentCommandFor("mnuSaveRun")->shortcut, "Ctrl+S");
    EXPECT_EQ(documentCommandFor("cmdFire(0)"), nullptr);
}

}  // namespace
}  // namespace kelvara
