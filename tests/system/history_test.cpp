// The journal and going back in time: any recorded moment rebuilt exactly, back to now as it was,
// and going on from the past as a fresh run of the shortened journal would.

#include "history/history.hpp"

#include "history/words.hpp"
#include "sim/commands.hpp"
#include "sim/lesson.hpp"
#include "sim_fixture.hpp"
#include "view/state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <ranges>
#include <sstream>
#include <string>
#include <vector>

namespace kelvara::test {
namespace {

struct Press {
    Ms at;
    const char* control;
};

struct Script {
    const char* name;
    std::vector<Press> presses;
    Ms length;
};
void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

// What a front end shows of a moment, with the timers that carry it on. A past moment shows its
// clock standing (the run-control buttons as when paused) and a banner: the run's own clock is told
// instead.
std::string picture(const History& h) {
    view::ViewState v;
    v.read(h.shown());
    std::string out;
    std::istringstream lines(view::dump(v));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("cmdPause ") || line.starts_with("cmdStep ") || line.starts_with("cmdRestart ") ||
            line.starts_with("lblHistoryPast "))
            continue;
        out += line + "\n";
    }
    out += h.shown().run.paused() ? "clock paused\n" : "clock runs\n";
    for (const TimerBook::Slot& s : h.shownTimers()) {
        out += "timer " + std::to_string(s.running) + " " + std::to_string(s.interval) + " " + std::to_string(s.due) +
               "\n";
    }
    out += "tick " + std::to_string(h.shownTick()) + " time " + std::to_string(h.shownTime()) + "\n";
    return out;
}

// Everything a moment holds: each subsystem's state, the lesson player's and the timers'.
struct Whole {
    Simulation::State run;
    LessonPlayer lesson;
    TimerBook::Slots timers;
    bool operator==(const Whole&) const = default;
};
Whole whole(const History& h) { return {h.shown().state(), h.shown().lesson, h.shownTimers()}; }
// The parts in which two moments differ, for the failure message.
std::string differences(const Whole& a, const Whole& b) {
    std::string out;
    const auto part = [&out](bool same, const char* name) {
        if (!same) out += std::string(" ") + name;
    };
    part(a.run.net == b.run.net, "network");
    part(a.run.panels == b.run.panels, "panels");
    part(a.run.links == b.run.links, "links");
    part(a.run.run == b.run.run, "run");
    part(a.run.eventTimer == b.run.eventTimer, "event-timer");
    part(a.run.demo == b.run.demo, "demonstration");
    part(a.lesson == b.lesson, "lesson");
    part(a.timers == b.timers, "timers");
    return out;
}

// Rebuilds each kept moment, latest first (each from its checkpoint), then oldest first (each on
// from the one before), and compares it with the live run's whole state at that moment.
void expectWholeStates(History& h, const std::map<Moment, Whole>& kept) {
    ASSERT_GT(kept.size(), 20U);
    std::vector<Moment> order;
    for (const auto& [s, w] : std::views::reverse(kept)) order.push_back(s);
    for (const auto& [s, w] : kept) order.push_back(s);
    for (const Moment s : order) {
        h.seek(s, true);
        ASSERT_EQ(h.shown().check(), "") << "moment " << s;
        const Whole rebuilt = whole(h);
        ASSERT_TRUE(rebuilt == kept.at(s)) << "moment " << s << " differs in" << differences(rebuilt, kept.at(s));
    }
}

// A run of a script on the virtual clock, keeping the picture of every n-th moment as it happened,
// and the whole state of every 7th.
struct Recorded {
    explicit Recorded(const History::Limits& limits = {}) {
        history = std::make_unique<History>(host, limits);
        host.setTimerSink([this](TimerId id) {
            history->onTimer(id);
            keep();
        });
    }
    void play(const Script& script, Moment every) {
        every_ = every;
        for (const Press& p : script.presses) {
            host.at(p.at, [this, control = p.control] {
                perform(*history, control);
                keep();
            });
        }
        host.runUntil(script.length);
    }
    void keep() {
        mostRecords = std::max(mostRecords, history->journal().records().size());
        const Moment s = history->journal().end();
        if (every_ != 0 && s % every_ == 0) pictures[s] = picture(*history);
        if (every_ != 0 && s % 7 == 0) states.insert_or_assign(s, whole(*history));
    }

    VirtualHost host;
    std::unique_ptr<History> history;
    std::map<Moment, std::string> pictures;
    std::map<Moment, Whole> states;
    std::size_t mostRecords = 0;
    Moment every_ = 0;
};

const std::vector<Script>& scripts() {
    static const std::vector<Script> all{
        {"FireWithLinkBroken", {{0, "cmdBreakLink(2)"}, {1000, "cmdFire(0)"}}, 15'000},
        {"BreakInFlight", {{0, "cmdFire(0)"}, {1250, "cmdBreakLink(1)"}}, 20'000},
        {"FullQueueDrop", {{0, "mnuFillFault"}, {100, "mnuNormal"}}, 40'000},
        {"HeavyLoad",
         {{0, "mnuNormal"},
          {10, "mnuFillAll"},
          {2000, "mnuFillAll"},
          {4000, "mnuFillAll"},
          {6000, "mnuAllFireFault"},
          {8000, "mnuFillAll"},
          {9000, "mnuPing"}},
         30'000},
        {"DemonstrationQuickClicks",
         {{0, "mnuDemo"},
          {300, "cmdDemoNext"},
          {320, "cmdDemoNext"},
          {340, "cmdDemoBack"},
          {2600, "cmdDemoNext"},
          {2610, "cmdDemoRepeat"},
          {9000, "cmdDemoNext"},
          {9005, "cmdDemoNext"},
          {16000, "cmdEndDemo"}},
         25'000},
        {"BreaksRestoresPauseStep",
         {{0, "cmdFire(3)"},
          {400, "cmdBreakLink(4)"},
          {900, "cmdPause"},
          {1000, "cmdStep"},
          {1001, "cmdStep"},
          {1200, "cmdClear"},
          {1500, "cmdRestart"},
          {1600, "cmdFault(1)"},
          {2000, "cmdRestoreLink(4)"},
          {2100, "cmdBreakLink(0)"},
          {2150, "cmdBreakLink(3)"},
          {2500, "cmdReset(2)"},
          {5000, "cmdRestoreLink(0)"},
          {5100, "mnuTimer"},
          {5200, "cmdTimeStart"},
          {7000, "cmdTimeSave"},
          {9000, "cmdTimeStop"}},
         20'000},
    };
    return all;
}

// Random sequences of commands from the whole table but Exit, at random moments.
Script randomScript(std::uint32_t seed) {
    std::mt19937 rng(seed);
    Script s{"Random", {}, 30'000};
    const auto table = commands();
    Ms t = 0;
    for (int i = 0; i < 120; ++i) {
        t += static_cast<Ms>(rng() % 400);
        const Command& c = table[rng() % table.size()];
        if (c.control == "mnuExit") continue;
        s.presses.push_back({t, c.name.c_str()});
    }
    return s;
}

class Replay : public ::testing::TestWithParam<Script> {};

TEST_P(Replay, EveryMomentIsRebuiltAsItWas) {
    // Checkpoints every two seconds, so that moments are rebuilt both from the start and from one.
    Recorded run(History::Limits{2000, 64, 1U << 16});
    run.play(GetParam(), 97);
    ASSERT_GT(run.pictures.size(), 5U);
    History& h = *run.history;
    const std::string now = picture(h);
    // Backwards, forwards and jumping about: a moment is the same whatever was shown before.
    std::vector<Moment> order;
    for (auto it = run.pictures.rbegin(); it != run.pictures.rend(); ++it) order.push_back(it->first);
    for (const auto& [s, pic] : run.pictures) order.push_back(s);
    for (std::size_t i = 0; i < run.pictures.size(); i += 3) order.push_back(order[(i * 7) % order.size()]);
    for (const Moment s : order) {
        h.seek(s);
        ASSERT_TRUE(h.inPast() || s == h.journal().end());
        ASSERT_EQ(picture(h), run.pictures.at(s)) << "moment " << s;
    }
    EXPECT_TRUE(h.go(HistoryMove::Now));
    EXPECT_FALSE(h.inPast());
    EXPECT_EQ(picture(h), now);
    expectWholeStates(h, run.states);
}

INSTANTIATE_TEST_SUITE_P(Scripts, Replay,
                         ::testing::Values(scripts()[0], scripts()[1], scripts()[2], scripts()[3], scripts()[4],
                                           scripts()[5], randomScript(1), randomScript(2), randomScript(3)),
                         [](const auto& row) { return std::string(row.param.name) + std::to_string(row.index); });

// A lesson plays in the history like the user's clicks: its lines on its own timer, its commands
// in the list, Next, Previous and a click of the user's between them, every moment rebuilt as it
// was. Opening it starts the history afresh (nothing before the lesson's first moment is kept).
TEST(History, ALessonPlaysInTheHistoryAndEveryMomentOfItIsRebuilt) {
    Recorded run(History::Limits{2000, 64, 1U << 16});
    run.host.runFor(1500);
    perform(*run.history, "cmdFire(3)");
    const BundledLesson* lesson = findBundledLesson("cut-off-panel");
    ASSERT_NE(lesson, nullptr);
    EXPECT_NE(run.history->openLesson("say nothing\nexit\n", "bad.txt"), "");
    ASSERT_EQ(run.history->openLesson(lesson->text, "cut-off-panel.txt"), "");
    EXPECT_EQ(run.history->journal().begin(), run.history->journal().end()) << "the lesson's start is the first moment";
    EXPECT_EQ(run.history->events().size(), 0U);
    const Ms t = run.host.now();
    run.play({"Lesson",
              {{t + 300, "cmdDemoNext"},
               {t + 9000, "cmdDemoNext"},
               {t + 9100, "cmdFault(4)"},
               {t + 14000, "cmdDemoBack"},
               {t + 15000, "cmdDemoNext"},
               {t + 25000, "cmdDemoNext"}},
              t + 40'000},
             53);
    ASSERT_TRUE(run.history->live().lesson.isOpen());
    // The lesson's own commands are in the list, as the user's are.
    int breaks = 0;
    for (std::size_t i = 0; i < run.history->events().size(); ++i) {
        const RunEvent& e = run.history->events()[i];
        if (e.kind == EventKind::Command && commands()[e.command].words.starts_with("break ")) ++breaks;
    }
    EXPECT_GE(breaks, 2);
    for (std::size_t i = 0; i < run.history->events().size(); ++i) {
        const RunEvent& e = run.history->events()[i];
        if (e.kind == EventKind::Command && commands()[e.command].words.starts_with("break ")) {
            EXPECT_EQ(words::describe(e).rfind("The lesson breaks the link between", 0), 0U) << words::describe(e);
        }
    }
    History& h = *run.history;
    const std::string now = picture(h);
    for (auto it = run.pictures.rbegin(); it != run.pictures.rend(); ++it) {
        h.seek(it->first);
        ASSERT_EQ(picture(h), it->second) << "moment " << it->first;
    }
    EXPECT_TRUE(h.go(HistoryMove::Now));
    EXPECT_EQ(picture(h), now);
    expectWholeStates(h, run.states);
}

TEST(History, BackThenForwardToNowGivesTodaysStateAndTheRunGoesOnAsBefore) {
    Recorded a;
    Recorded b;
    a.play(scripts()[3], 0);
    b.play(scripts()[3], 0);
    const std::string now = picture(*a.history);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(a.history->go(HistoryMove::BackTick));
    EXPECT_NE(picture(*a.history), now);
    // Nothing fires while the past is shown: the live run stands still.
    a.host.runFor(5000);
    for (int i = 0; i < 39; ++i) ASSERT_TRUE(a.history->go(HistoryMove::ForwardTick));
    EXPECT_TRUE(a.history->inPast());
    ASSERT_TRUE(a.history->go(HistoryMove::ForwardTick));
    EXPECT_FALSE(a.history->inPast());
    EXPECT_EQ(picture(*a.history), now);
    EXPECT_FALSE(a.history->go(HistoryMove::ForwardTick)) << "nothing lies ahead of now";
    EXPECT_FALSE(a.history->go(HistoryMove::Forward));
    // Picked up where it stood, the run goes on as one that never looked back.
    a.host.runFor(3000);
    b.host.runFor(3000);
    EXPECT_EQ(picture(*a.history), picture(*b.history));
    EXPECT_EQ(a.history->journal().end(), b.history->journal().end());
}

TEST(History, ACommandInThePastGoesOnLikeAFreshRunOfTheShortenedJournal) {
    for (const Script& script : {scripts()[0], scripts()[5], randomScript(7)}) {
        SCOPED_TRACE(script.name);
        Recorded a;
        a.play(script, 0);
        const Moment k = a.history->journal().end() / 3;
        a.history->seek(k);
        ASSERT_TRUE(a.history->inPast());

        // The fresh run: the same presses up to moment k, none after it.
        Recorded b;
        bool pressing = true;
        for (const Press& p : script.presses) {
            b.host.at(p.at, [&b, &pressing, control = p.control] {
                if (pressing) perform(*b.history, control);
            });
        }
        ASSERT_TRUE(b.host.runUntilCondition([&] { return b.history->journal().end() == k; }, script.length));
        pressing = false;
        ASSERT_EQ(picture(*a.history), picture(*b.history));

        ASSERT_TRUE(perform(*a.history, "cmdFire(4)"));
        ASSERT_TRUE(perform(*b.history, "cmdFire(4)"));
        EXPECT_FALSE(a.history->inPast());
        EXPECT_EQ(a.history->journal().end(), k + 1) << "what came after the moment is forgotten";
        EXPECT_EQ(picture(*a.history), picture(*b.history));
        a.host.runFor(4000);
        b.host.runFor(4000);
        EXPECT_EQ(picture(*a.history), picture(*b.history));
        EXPECT_EQ(a.history->journal().end(), b.history->journal().end());
    }
}

TEST(History, SeekingByTimeAndTheLimitsOfWhatIsKept) {
    // One checkpoint a second, five kept: the journal keeps the last four seconds or so.
    Recorded run(History::Limits{1000, 5, 1U << 12});
    run.play({"Fires", {{0, "cmdFire(0)"}, {3000, "cmdFire(2)"}, {7000, "cmdFault(5)"}}, 10'000}, 1);
    History& h = *run.history;
    const Moment first = h.journal().begin();
    EXPECT_GT(first, 0U) << "the oldest part is dropped";
    EXPECT_GE(h.journal().timeAt(first), 5000);
    EXPECT_LE(h.journal().timeAt(first), 6000);
    h.seek(0);
    EXPECT_EQ(h.shownStep(), first) << "the first moment kept is as far back as it goes";
    EXPECT_EQ(picture(h), run.pictures.at(first));
    EXPECT_FALSE(h.go(HistoryMove::Back));
    EXPECT_FALSE(h.go(HistoryMove::BackTick));
    // "history at": the latest moment at or before the time.
    EXPECT_TRUE(h.go(HistoryMove::At, 7000));
    EXPECT_EQ(h.shownTime(), 7000);
    EXPECT_EQ(picture(h), run.pictures.at(h.shownStep()));
    h.go(HistoryMove::At, 7012);
    EXPECT_EQ(h.shownTime(), 7000);
    EXPECT_TRUE(h.go(HistoryMove::At, 99'000)) << "a time after the last input is now";
    EXPECT_FALSE(h.inPast());
}

TEST(History, AFullJournalDropsItsOldestPartAndKeepsRebuilding) {
    // Records for fewer inputs than a checkpoint's interval holds: the present becomes the start.
    Recorded run(History::Limits{60'000, 4, 64});
    Script clicks{"Clicks", {}, 6000};
    for (Ms t = 0; t < 6000; t += 30) clicks.presses.push_back({t, t % 60 == 0 ? "cmdFire(1)" : "cmdReset(1)"});
    run.play(clicks, 1);
    History& h = *run.history;
    EXPECT_GT(h.journal().begin(), 0U);
    EXPECT_LE(h.journal().records().size(), 64U);
    for (Moment s = h.journal().begin(); s < h.journal().end(); s += 5) {
        h.seek(s);
        ASSERT_EQ(picture(h), run.pictures.at(s)) << s;
    }
}

// --- the bounds ----------------------------------------------------------------------------------

// A run whose first record is a long run of link ticks, over several checkpoints, then something
// that writes many records.
struct LongFirstRecord {
    const char* name;
    const char* lesson;   // opened first, or nullptr
    Ms idle;              // before the heavy part
    int commandsPerTick;  // in the heavy part
    std::size_t records;  // kept at most
};
void PrintTo(const LongFirstRecord& r, std::ostream* os) { *os << r.name; }

class JournalBound : public ::testing::TestWithParam<LongFirstRecord> {};

// Dropping the oldest minute gave back nothing when that minute lay inside the first record, and
// the journal grew past its limit for good.
TEST_P(JournalBound, HoldsWhenTheOldestMinuteLiesInsideTheFirstRecord) {
    const LongFirstRecord& row = GetParam();
    Recorded run(History::Limits{1000, 241, row.records});
    if (row.lesson != nullptr) {
        ASSERT_EQ(run.history->openLesson(row.lesson, "x.txt"), "");
    }
    Script script{row.name, {}, 90'000};
    for (Ms t = row.idle; row.commandsPerTick > 0 && t < 12'000; t += Network::kLinkClockMs) {
        for (int i = 0; i < row.commandsPerTick; ++i)
            script.presses.push_back({t, i % 2 == 0 ? "mnuNormal" : "mnuSlow"});
    }
    run.play(script, 211);
    History& h = *run.history;
    EXPECT_LE(run.mostRecords, row.records);
    EXPECT_GT(h.journal().begin(), 0U) << "the journal filled and its oldest part was dropped";
    EXPECT_GE(h.journal().timeAt(h.journal().end()) - h.journal().timeAt(h.journal().begin()), 1000)
        << "at least the last checkpoint's interval is kept";
    for (auto it = run.pictures.lower_bound(h.journal().begin()); it != run.pictures.end(); ++it) {
        h.seek(it->first);
        ASSERT_EQ(picture(h), it->second) << "moment " << it->first;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, JournalBound,
                         ::testing::Values(LongFirstRecord{"IdleThenFortyCommandsATick", nullptr, 3500, 40, 4096},
                                           LongFirstRecord{"LessonLineAfterThreeCheckpointsThenCue",
                                                           "at 3500ms say Look.\nwait for next\n", 0, 0, 64}),
                         [](const auto& row) { return std::string(row.param.name); });

// A lesson waiting at a cue ticks its own timer between the link clock's ticks: the two in turn
// are one record, as a run of link ticks is, and every moment of it is rebuilt as it was.
TEST(History, ALessonWaitingAtACueCostsWhatTheLinkClockAloneCosts) {
    struct Counted {
        std::size_t records;
        Moment inputs;
    };
    const auto run = [](bool lesson) {
        Recorded r;
        if (lesson) {
            EXPECT_EQ(r.history->openLesson("say Wait here.\nwait for next\nsay Done.\n", "x.txt"), "");
        }
        r.play({"Wait", {}, r.host.now() + Ms{10} * 60'000}, 1009);
        History& h = *r.history;
        for (const auto& [s, pic] : r.pictures) {
            h.seek(s);
            EXPECT_EQ(picture(h), pic) << "moment " << s;
        }
        return Counted{h.journal().records().size(), h.journal().end() - h.journal().begin()};
    };
    const Counted idle = run(false);
    const Counted waiting = run(true);
    EXPECT_GT(waiting.inputs, idle.inputs * 19 / 10) << "the lesson's ticks are inputs too";
    EXPECT_LE(idle.records, 11U) << "ten minutes: a record a minute";
    EXPECT_LE(waiting.records, idle.records + 2);
}

// The journal's records read back as the inputs went in: times, timers, the moment at a time, and
// dropping or cutting inside a run of two timers.
TEST(Journal, RunsOfTwoTimersInTurnReadBackInputByInput) {
    struct In {
        TimerId id;
        Ms time;
    };
    std::vector<In> inputs;
    for (Ms t = 0; t < 250; t += 25) {
        inputs.push_back({TimerId::Links, t});
        inputs.push_back({TimerId::Lesson, t + 10});
    }
    inputs.push_back({TimerId::Event, 250});
    inputs.push_back({TimerId::Lesson, 260});
    inputs.push_back({TimerId::Links, 260});  // the same time: a lag of 0
    inputs.push_back({TimerId::Lesson, 285});
    inputs.push_back({TimerId::Links, 285});
    Journal j(64);
    for (const In& in : inputs) j.tick(in.id, in.time, in.id == TimerId::Event ? 200 : 25);
    ASSERT_EQ(j.records().size(), 3U);
    const auto check = [&inputs](const Journal& jj, Moment from) {
        for (Moment s = from; s < inputs.size(); ++s) {
            const Input& r = jj.records()[jj.recordOf(s)];
            ASSERT_EQ(r.timerOf(s), inputs[s].id) << s;
            ASSERT_EQ(r.timeOf(s), inputs[s].time) << s;
            ASSERT_EQ(jj.timeAt(s + 1), inputs[s].time) << s;
            // The latest moment at or before an input's time takes every input of that time.
            Moment after = s + 1;
            while (after < inputs.size() && inputs[after].time == inputs[s].time) ++after;
            ASSERT_EQ(jj.stepAt(inputs[s].time), after) << s;
        }
        ASSERT_EQ(jj.stepAt(inputs[from].time - 1), from);
    };
    check(j, 0);
    Journal dropped = j;
    dropped.dropBefore(5, inputs[4].time);  // inside the first run, on its second timer
    check(dropped, 5);
    dropped.cut(8);
    ASSERT_EQ(dropped.end(), 8U);
    EXPECT_EQ(dropped.timeAt(8), inputs[7].time);
    dropped.tick(TimerId::Links, 100, 25);
    EXPECT_EQ(dropped.records().size(), 1U) << "the run goes on after the cut";
    EXPECT_LT(commands().size() + Input::kCommand, std::size_t{Input::kNone}) << "a record names every command";
}

TEST(History, CommandsAreNamedByTheirControls) {
    VirtualSim s;
    EXPECT_FALSE(perform(*s.history, "cmdHistoryBackTick")) << "nothing before the start";
    s.ticks(10);
    EXPECT_TRUE(perform(*s.history, "cmdHistoryBackTick"));
    EXPECT_TRUE(s.history->inPast());
    EXPECT_EQ(s.history->shownTick(), 9);
    EXPECT_TRUE(perform(*s.history, "cmdHistoryForwardTick"));
    EXPECT_FALSE(s.history->inPast());
    EXPECT_TRUE(perform(*s.history, "cmdHistoryBackTick"));
    EXPECT_TRUE(perform(*s.history, "cmdHistoryNow"));
    EXPECT_FALSE(s.history->inPast());
    EXPECT_FALSE(perform(*s.history, "cmdHistoryNow"));
    // The close box closes the window and goes back to the live run.
    EXPECT_TRUE(perform(*s.history, "mnuHistory"));
    EXPECT_TRUE(perform(*s.history, "cmdHistoryBackTick"));
    EXPECT_TRUE(perform(*s.history, "close"));
    EXPECT_FALSE(s.history->inPast());
    EXPECT_FALSE(s.history->windowOpen());
    EXPECT_FALSE(perform(*s.history, "close")) << "closed and live already";
    // A command the shown moment would not take is refused there, and the past stays shown.
    EXPECT_TRUE(perform(*s.history, "cmdPause"));
    EXPECT_TRUE(perform(*s.history, "cmdStep"));
    EXPECT_TRUE(perform(*s.history, "cmdHistoryBackTick"));
    EXPECT_FALSE(perform(*s.history, "cmdPause"));
    EXPECT_TRUE(s.history->inPast());
}

TEST(History, EventsTellThePressAndEveryPanelActingAndAreCutWithTheJournal) {
    VirtualSim s;
    s.ticks(7);
    ASSERT_TRUE(perform(*s.history, "cmdFire(0)"));
    const Moment press = s.history->journal().end();
    ASSERT_TRUE(s.runUntilQuiet());
    const EventStore& events = s.history->events();
    std::vector<std::string> acted;
    Moment pressedAt = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const RunEvent& e = events[i];
        if (e.kind == EventKind::Command) pressedAt = e.step;
        if (e.kind == EventKind::Delivered && static_cast<Receipt>(e.detail) == Receipt::Acted) {
            acted.push_back(words::describe(e).substr(0, 35));
        }
    }
    EXPECT_EQ(pressedAt, press);
    EXPECT_EQ(words::describe(events[0]), "You press FIRE at Panel 1");
    EXPECT_EQ(acted.size(), 5U);
    for (int p = 2; p <= 6; ++p) {
        EXPECT_EQ(std::count(acted.begin(), acted.end(), "Panel " + std::to_string(p) + " shows fire from Panel 1, #1"),
                  1)
            << p;
    }
    // Going on from the press forgets what its copies did.
    s.history->seek(press);
    ASSERT_TRUE(perform(*s.history, "cmdFault(3)"));
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_LE(events[i].step, press + 1);
    EXPECT_EQ(words::describe(events[events.size() - 1]).rfind("fault from Panel 4, #1 waits in Panel 4's", 0), 0U);
}

// Every event's line, oldest first: what the list shows of a run.
std::vector<std::string> lines(const History& h) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < h.events().size(); ++i) out.push_back(words::line(h.events()[i], h.events()[i].time));
    return out;
}

// Fault: a command in the past deleted everything after the moment, with no way back.
TEST(History, ACutRunIsKeptAndReturnBringsItBackExactlyAtEveryMoment) {
    for (const Script& script : {scripts()[1], scripts()[3], scripts()[5], randomScript(11)}) {
        SCOPED_TRACE(script.name);
        Recorded run(History::Limits{2000, 64, 1U << 16});
        run.play(script, 61);
        History& h = *run.history;
        const std::string now = picture(h);
        const Whole nowWhole = whole(h);
        const std::vector<std::string> before = lines(h);
        const Moment end = h.journal().end();
        EXPECT_FALSE(h.hasRunLeft());
        EXPECT_FALSE(h.go(HistoryMove::Return)) << "no run left yet";

        const Moment k = end / 3;
        run.every_ = 0;  // the pictures are the first run's
        h.seek(k);
        const Ms cutTime = h.shownTime();
        ASSERT_TRUE(perform(h, "cmdFire(4)"));
        ASSERT_TRUE(h.hasRunLeft());
        EXPECT_EQ(h.journal().end(), k + 1);
        const std::vector<std::string> branch = lines(h);
        const auto cut = std::find(
            branch.begin(), branch.end(),
            words::clock(cutTime) + "  You go on from " + words::clock(cutTime) + "; the run you left is kept");
        ASSERT_NE(cut, branch.end()) << "the list says where the run was cut";
        ASSERT_NE(cut + 1, branch.end());
        // The command counts from the next millisecond when a tick of the cut's own came first.
        const std::string press = "  You press FIRE at Panel 5";
        EXPECT_TRUE(*(cut + 1) == words::clock(cutTime) + press || *(cut + 1) == words::clock(cutTime + 1) + press)
            << *(cut + 1);
        run.host.runFor(3000);
        const std::string branchNow = picture(h);
        const Whole branchWhole = whole(h);
        const std::vector<std::string> branchLines = lines(h);
        const Moment branchEnd = h.journal().end();

        ASSERT_TRUE(h.go(HistoryMove::Return));
        EXPECT_TRUE(h.inPast());
        EXPECT_EQ(h.shownStep(), k) << "the moment shown when the run was left";
        EXPECT_EQ(h.journal().end(), end);
        EXPECT_EQ(lines(h), before);
        for (const auto& [s, pic] : run.pictures) {
            if (s > end) continue;
            h.seek(s);
            ASSERT_EQ(picture(h), pic) << "moment " << s;
        }
        expectWholeStates(h, run.states);
        run.host.runFor(1000);
        EXPECT_TRUE(h.go(HistoryMove::Now));
        EXPECT_EQ(picture(h), now) << "now is where the run stood when it was left";
        EXPECT_TRUE(whole(h) == nowWhole) << "now differs in" << differences(whole(h), nowWhole);

        // Return again: the branch made is the run left, live as it was when left.
        ASSERT_TRUE(h.go(HistoryMove::Return));
        EXPECT_FALSE(h.inPast());
        EXPECT_EQ(h.journal().end(), branchEnd);
        EXPECT_EQ(picture(h), branchNow);
        EXPECT_TRUE(whole(h) == branchWhole) << "the branch differs in" << differences(whole(h), branchWhole);
        EXPECT_EQ(lines(h), branchLines);
        ASSERT_TRUE(h.go(HistoryMove::Return));
        EXPECT_EQ(h.journal().end(), end);
    }
}

// Fault: Pause in the past looked harmless and deleted the future. The past's clock stands, so
// it shows as paused: Pause is closed there; Step and Restart go on from it, paused as shown.
TEST(History, ThePastShowsItsClockStandingAndPauseThereCutsNothing) {
    struct Row {
        const char* control;
        bool taken;
        std::vector<std::string> recorded;  // the commands that follow the cut
        bool pausedAfter;
    };
    const std::vector<Row> rows{
        {"cmdPause", false, {}, false},
        {"cmdStep", true, {"pause", "step"}, true},
        {"cmdRestart", true, {"pause", "restart"}, false},
        {"cmdFire(2)", true, {"fire 3"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        VirtualSim s;
        s.ticks(40);
        History& h = *s.history;
        const Moment end = h.journal().end();
        h.seek(20);
        view::ViewState v;
        v.read(h.shown());
        EXPECT_FALSE(v.control(view::findControl("cmdPause")).enabled);
        EXPECT_TRUE(v.control(view::findControl("cmdStep")).enabled);
        EXPECT_FALSE(h.shown().run.paused()) << "the run itself was not paused then";
        EXPECT_EQ(perform(h, row.control), row.taken);
        if (!row.taken) {
            EXPECT_TRUE(h.inPast());
            EXPECT_EQ(h.journal().end(), end);
            EXPECT_FALSE(h.hasRunLeft());
            continue;
        }
        EXPECT_FALSE(h.inPast());
        EXPECT_TRUE(h.hasRunLeft());
        std::vector<std::string> recorded;
        for (const Input& r : h.journal().records()) {
            if (r.isCommand()) recorded.push_back(commands()[r.command()].words);
        }
        EXPECT_EQ(recorded, row.recorded);
        EXPECT_EQ(h.live().run.paused(), row.pausedAfter);
    }
}

// Fault: Back and Forward moved one 25 ms input, nine presses from one event to the next.
TEST(History, BackAndForwardStepThroughTheEventsTheListShows) {
    VirtualSim s;
    History& h = *s.history;
    s.ticks(7);
    ASSERT_TRUE(perform(h, "cmdFire(0)"));
    ASSERT_TRUE(s.runUntilQuiet());
    s.ticks(4);
    const EventStore& ev = h.events();
    ASSERT_GT(ev.size(), 10U);
    for (const HistoryFilter filter : {HistoryFilter{}, HistoryFilter{-1, 3}, HistoryFilter{0, 2}}) {
        SCOPED_TRACE(std::to_string(filter.topic) + " " + std::to_string(filter.panel));
        h.setFilter(filter);
        std::vector<std::ptrdiff_t> shown;
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(ev.size()); ++i) {
            if (filter.passes(ev[static_cast<std::size_t>(i)])) shown.push_back(i);
        }
        ASSERT_GE(shown.size(), 2U);
        ASSERT_FALSE(h.inPast());
        EXPECT_EQ(h.shownEvent(), shown.back()) << "live, the current row is the newest";
        // Back visits every row of the list, newest to oldest, each its own moment.
        for (auto it = shown.rbegin() + 1; it != shown.rend(); ++it) {
            ASSERT_TRUE(h.go(HistoryMove::Back));
            ASSERT_TRUE(h.inPast());
            ASSERT_EQ(h.shownEvent(), *it);
            ASSERT_EQ(h.shownStep(), ev[static_cast<std::size_t>(*it)].step);
        }
        // Before the first row is the first moment kept; then nothing further.
        EXPECT_TRUE(h.go(HistoryMove::Back));
        EXPECT_EQ(h.shownStep(), h.journal().begin());
        EXPECT_FALSE(h.go(HistoryMove::Back));
        for (const std::ptrdiff_t i : shown) {
            ASSERT_TRUE(h.go(HistoryMove::Forward));
            ASSERT_EQ(h.shownEvent(), i);
        }
        EXPECT_TRUE(h.go(HistoryMove::Forward)) << "past the last row is now";
        EXPECT_FALSE(h.inPast());
        // A tick step moves the current row with the moment.
        ASSERT_TRUE(h.go(HistoryMove::To, static_cast<Ms>(ev.dropped() + static_cast<std::uint64_t>(shown[1]))));
        EXPECT_EQ(h.shownEvent(), shown[1]);
        ASSERT_TRUE(h.go(HistoryMove::BackTick));
        EXPECT_LT(h.shownEvent(), shown[1]);
        h.go(HistoryMove::Now);
    }
}

// A kept run is bounded like the run: its records, events and checkpoints are those the run had,
// and the branch made after the cut drops its oldest part as any run does.
TEST(History, TheLimitsHoldWithARunLeft) {
    Recorded run(History::Limits{1000, 5, 1U << 12, 512});
    run.play(scripts()[3], 1);
    run.every_ = 0;
    History& h = *run.history;
    const Moment end = h.journal().end();
    h.seek(h.journal().end() - 100);
    ASSERT_TRUE(perform(h, "mnuFillAll"));
    run.host.runFor(20'000);
    EXPECT_LE(h.journal().records().size(), 1U << 12);
    EXPECT_LE(h.events().size(), 512U);
    EXPECT_GE(h.journal().timeAt(h.journal().begin()), 40'000) << "the branch dropped its oldest part";
    ASSERT_TRUE(h.go(HistoryMove::Return));
    EXPECT_EQ(h.journal().end(), end);
    EXPECT_LE(h.events().size(), 512U);
    for (Moment s = h.journal().begin(); s < end; s += 37) {
        h.seek(s);
        ASSERT_EQ(picture(h), run.pictures.at(s)) << s;
    }
}

TEST(History, ALessonsAndTheDemonstrationsCommandsAreToldAsTheirs) {
    const auto said = [](const char* words, std::uint8_t by) {
        for (std::size_t i = 0; i < commands().size(); ++i) {
            if (commands()[i].words != words) continue;
            RunEvent e;
            e.command = static_cast<std::uint16_t>(i);
            e.detail = by;
            return words::describe(e);
        }
        return std::string("no such command");
    };
    EXPECT_EQ(said("break 3-6", kByLesson), "The lesson breaks the link between Panel 3 and Panel 6");
    EXPECT_EQ(said("break 3-6", kByUser), "You press Break Link on the link between Panel 3 and Panel 6");
    EXPECT_EQ(said("fire 2", kByLesson), "The lesson presses FIRE at Panel 2");
    EXPECT_EQ(said("fill panel 4 buffers", kByLesson), "The lesson chooses Fill Panel 4 Buffers");
    EXPECT_EQ(said("pause", kByLesson), "The lesson pauses the clock");
    EXPECT_EQ(said("demo next", kByUser), "Next: the demonstration goes on");
    EXPECT_EQ(said("lesson next", kByUser), "Next: the lesson goes on");
    EXPECT_EQ(said("fire 2", kByUser), "You press FIRE at Panel 2");
}

TEST(History, MomentsAreWrittenAsClockAndTick) {
    EXPECT_EQ(words::moment(12'350, 494), "0:12.350 \u00b7 tick 494");
    EXPECT_EQ(words::clock(3'723'125), "1:02:03.125");
    EXPECT_EQ(words::clock(59'999), "0:59.999");
}

}  // namespace
}  // namespace kelvara::test
