// Going back in time: the cost of showing a moment of an hour-long loaded run.

#include "history/history.hpp"
#include "vclock/virtual_host.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace kelvara {
namespace {

constexpr Ms kHour = 3'600'000;

// An hour at Normal speed with pings on and "Fill All Event Buffers" every 2 s, as the window's
// loaded measurement runs it.
struct LoadedHour {
    explicit LoadedHour(const History::Limits& limits) {
        history = std::make_unique<History>(host, limits);
        host.setTimerSink([this](TimerId id) { history->onTimer(id); });
        history->perform(*bindingFor("mnuNormal"));
        history->perform(*bindingFor("mnuPing"));
        for (Ms t = 0; t < kHour; t += 2000) {
            host.at(t, [this] { history->perform(*bindingFor("mnuFillAll")); });
        }
        host.runUntil(kHour);
    }
    VirtualHost host;
    std::unique_ptr<History> history;
};

// Arg 0: the worst moment for each checkpoint, the one just before the next (a whole interval
// replayed); arg 1: moments drawn at random over the hour; arg 2: the same without checkpoints
// (every seek replays from the start), for comparison.
void BM_SeekInLoadedHour(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    History::Limits limits;
    if (kind == 2) limits.checkpointEvery = 2 * kHour;
    static std::unique_ptr<LoadedHour> runs[3];
    if (!runs[kind]) runs[kind] = std::make_unique<LoadedHour>(limits);
    History& h = *runs[kind]->history;
    const Journal& j = h.journal();
    std::mt19937_64 rng(7);
    std::int64_t n = 0;
    for (auto _ : state) {
        Moment s = 0;
        if (kind == 0) {
            // Just before a whole minute, counted from the start.
            const Ms minute = static_cast<Ms>(1 + (n % 59)) * 60'000;
            s = j.stepAt(minute) - 1;
        } else {
            s = j.begin() + rng() % (j.end() - j.begin());
        }
        // From the live run each time, so nothing already rebuilt helps.
        h.go(HistoryMove::Now);
        h.seek(s);
        benchmark::DoNotOptimize(h.shown().panels.fireCount(1));
        ++n;
    }
    state.counters["inputs"] = static_cast<double>(j.end());
    state.counters["records"] = static_cast<double>(j.records().size());
}
BENCHMARK(BM_SeekInLoadedHour)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// An hour of a lesson: waiting at its cue, or Next every nextEvery ms up to the last minute, then
// Previous 40 times (a held key) and nothing more; the last checkpoint is just before them, so
// one tick back replays them all.
struct LessonHour {
    explicit LessonHour(std::string_view text, Ms nextEvery) {
        history = std::make_unique<History>(host);
        host.setTimerSink([this](TimerId id) { history->onTimer(id); });
        if (!history->openLesson(text, "bench").empty()) std::abort();
        if (nextEvery > 0) {
            constexpr Ms kHeld = kHour - 59'900;
            for (Ms t = nextEvery; t < kHeld; t += nextEvery) {
                host.at(t, [this] { history->perform(*bindingFor("cmdDemoNext")); });
            }
            for (Ms t = kHeld; t < kHeld + 1000; t += 25) {
                host.at(t, [this] { history->perform(*bindingFor("cmdDemoBack")); });
            }
        }
        // Short of the next checkpoint.
        host.runUntil(kHour - 1000);
    }
    VirtualHost host;
    std::unique_ptr<History> history;
};

std::string manyCues(int cues) {
    std::string text = "title Many cues\n";
    for (int i = 0; i < cues; ++i) text += "wait for next\n";
    return text;
}

// First arg 0: a lesson at one cue for the hour; 1: a lesson of 100,001 cues, Next every 100 ms
// (36,000 sections passed), then Previous held; 2: the same with Next every 25 ms (every cue
// passed). Second arg 0: one tick back from the live run (the History's tick step); 1: a moment drawn
// at random.
void BM_SeekInLesson(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    static std::unique_ptr<LessonHour> runs[3];
    if (!runs[kind]) {
        runs[kind] = kind == 0 ? std::make_unique<LessonHour>("say Wait.\nwait for next\nsay Done.\n", 0)
                               : std::make_unique<LessonHour>(manyCues(100'001), kind == 1 ? 100 : 25);
    }
    History& h = *runs[kind]->history;
    const Journal& j = h.journal();
    std::mt19937_64 rng(7);
    std::int64_t n = 0;
    for (auto _ : state) {
        // Away first, so that nothing rebuilt by the seek before helps.
        state.PauseTiming();
        h.seek(j.begin());
        h.go(HistoryMove::Now);
        state.ResumeTiming();
        if (state.range(1) == 0) {
            h.go(HistoryMove::BackTick);
        } else {
            h.seek(j.begin() + rng() % (j.end() - j.begin()));
        }
        benchmark::DoNotOptimize(h.shown().lesson.section());
        ++n;
    }
    state.counters["inputs"] = static_cast<double>(j.end());
    state.counters["records"] = static_cast<double>(j.records().size());
    state.counters["sections"] = static_cast<double>(h.live().lesson.section());
}
BENCHMARK(BM_SeekInLesson)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);

// Ten minutes of F1 (fill Panel 1's buffers) 1000 times a second: a minute between checkpoints
// holds 60,000 commands. Arg 0: the worst moment, just before the newest checkpoint; arg 1: moments
// drawn at random over what is kept.
void BM_SeekUnderFills(benchmark::State& state) {
    struct Fills {
        Fills() {
            history = std::make_unique<History>(host);
            host.setTimerSink([this](TimerId id) { history->onTimer(id); });
            for (Ms t = 0; t < Ms{10} * 60'000; ++t)
                host.at(t, [this] { history->perform(*bindingFor("mnuFill(0)")); });
            host.runUntil(Ms{10} * 60'000 - 1000);
        }
        VirtualHost host;
        std::unique_ptr<History> history;
    };
    static Fills run;
    History& h = *run.history;
    const Journal& j = h.journal();
    const Moment worst = j.stepAt(Ms{9} * 60'000) - 1;
    std::mt19937_64 rng(7);
    for (auto _ : state) {
        state.PauseTiming();
        h.seek(j.begin());
        h.go(HistoryMove::Now);
        state.ResumeTiming();
        h.seek(state.range(0) == 0 ? worst : j.begin() + rng() % (j.end() - j.begin()));
        benchmark::DoNotOptimize(h.shown().panels.fireCount(1));
    }
    state.counters["records"] = static_cast<double>(j.records().size());
}
BENCHMARK(BM_SeekUnderFills)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvara

BENCHMARK_MAIN();
