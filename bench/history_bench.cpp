// Going back in time: the cost of showing a moment of an hour-long loaded run.

#include "sim/history.hpp"
#include "vclock/virtual_host.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

namespace kelvara {
namespace {

constexpr Ms kHour = 3'600'000;

// An hour at Normal speed with pings on and "Fill All Event Buffers" every 2 s, as the window's
// loaded measurement runs it.
struct LoadedHour {
    explicit LoadedHour(const History::Limits& limits) {
        history = std::make_unique<History>(host, limits);
        host.setTimerSink([this](TimerId id) { history->onTimer(id); });
        history->perform("mnuNormal");
        history->perform("mnuPing");
        for (Ms t = 0; t < kHour; t += 2000) {
            host.at(t, [this] { history->perform("mnuFillAll"); });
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

}  // namespace
}  // namespace kelvara

BENCHMARK_MAIN();
