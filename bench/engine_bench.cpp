// Timings of the link clock: one tick idle and under full load, bare and as the window takes it
// (through the run's History), heap use per tick, and an hour of simulated time at Normal speed.

#include "alloc_counter.hpp"
#include "engine/host.hpp"
#include "engine_support.hpp"
#include "history/history.hpp"
#include "sim/simulation.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace kelvara::test {
namespace {

constexpr i16 kSlow = Network::kSlowSpeed;
constexpr i16 kNormal = Network::kNormalSpeed;
constexpr int kTicksPerHour = 144000;  // 3600 s at 25 ms
// Ticks run from one freshly loaded state; short enough that the network stays (nearly) full.
constexpr int kLoadedBatch = 16;

// A host whose timers never fire: the benchmarks call the clock's handler themselves.
class NullHost final : public Host {
public:
    void startTimer(TimerId /*id*/, int /*intervalMs*/) override {}
    void stopTimer(TimerId /*id*/) override {}
    void resumeTimer(TimerId /*id*/, int /*intervalMs*/, int /*firstMs*/) override {}
    [[nodiscard]] Ms now() const override { return 0; }
    void endProgram() override { ending_ = true; }
    [[nodiscard]] bool ending() const override { return ending_; }

private:
    bool ending_ = false;
};

int fullQueues(const Network& net) {
    int n = 0;
    for (int p = 0; p < kPorts; ++p) {
        for (int f = 0; f < kFamilies; ++f) n += net.queue(p, static_cast<Family>(f)).full() ? 1 : 0;
    }
    return n;
}

int queuedEntries(const Network& net) {
    int n = 0;
    for (int p = 0; p < kPorts; ++p) {
        for (int f = 0; f < kFamilies; ++f) n += net.queueSize(p, static_cast<Family>(f));
    }
    return n;
}

void setTickCounters(benchmark::State& state, std::int64_t ticks, std::int64_t allocations) {
    state.SetItemsProcessed(ticks);
    state.counters["time_per_tick"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_tick"] = static_cast<double>(allocations) / static_cast<double>(ticks);
}

// Times one batch of kLoadedBatch ticks (manual timing) and counts its heap allocations.
template <class Tick>
void timeBatch(benchmark::State& state, Tick tick, std::int64_t& ticks, std::int64_t& allocations) {
    benchmark::ClobberMemory();
    startCountingAllocations();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kLoadedBatch; ++i) tick();
    benchmark::ClobberMemory();
    const auto end = std::chrono::steady_clock::now();
    allocations += stopCountingAllocations();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    ticks += kLoadedBatch;
}

// No message anywhere: every tick moves six empty tokens (at Normal speed each one turns at an end).
void BM_TickIdle(benchmark::State& state) {
    Engine e;
    e.net.setTokenSpeed(static_cast<i16>(state.range(0)));
    e.ticks(10);  // past the legs started at Slow speed
    std::int64_t ticks = 0;
    startCountingAllocations();
    for (auto _ : state) {
        e.net.linkTick();
        benchmark::ClobberMemory();
        ++ticks;
    }
    const std::int64_t allocations = stopCountingAllocations();
    benchmark::DoNotOptimize(e.net.tokenPos(0));
    setTickCounters(state, ticks, allocations);
}
BENCHMARK(BM_TickIdle)->Arg(kSlow)->Arg(kNormal);

// Every queue full and every token loaded. Each iteration restores that state and times only a
// short batch of ticks from it (manual timing: the restore is outside the measured span), so the
// load cannot drain away over the run.
void BM_TickLoaded(benchmark::State& state) {
    Engine e;
    e.net.setTokenSpeed(static_cast<i16>(state.range(0)));
    e.ticks(10);
    fillEveryQueue(e.net);
    if (!everythingFull(e.net)) {
        state.SkipWithError("could not fill the network");
        return;
    }
    const Network::State loaded = e.net.state();
    std::int64_t ticks = 0;
    std::int64_t allocations = 0;
    std::int64_t entriesAfterBatch = 0;
    for (auto _ : state) {
        e.net.setState(loaded);
        timeBatch(
            state, [&e] { e.net.linkTick(); }, ticks, allocations);
        entriesAfterBatch += queuedEntries(e.net);
    }
    setTickCounters(state, ticks, allocations);
    // How full the 48 queues still are at the end of a batch (1 = every queue at its limit).
    state.counters["queue_fill_after_batch"] =
        static_cast<double>(entriesAfterBatch) /
        static_cast<double>(state.iterations() * kPorts * kFamilies * kQueueCapacity);
}
BENCHMARK(BM_TickLoaded)->Arg(kSlow)->Arg(kNormal)->UseManualTime();

// A tick as the window takes it: through the run's History, which journals the tick and keeps
// every event the network tells of it. Args: 0 idle or 1 every queue full and every token loaded
// (restored before each batch, as above); the token speed.
void BM_RecordedTick(benchmark::State& state) {
    const bool loaded = state.range(0) == 1;
    NullHost host;
    History history(host);
    Simulation& sim = history.live();
    sim.net.setTokenSpeed(static_cast<i16>(state.range(1)));
    for (int i = 0; i < 10; ++i) history.onTimer(TimerId::Links);
    if (loaded) {
        fillEveryQueue(sim.net);
        if (!everythingFull(sim.net)) {
            state.SkipWithError("could not fill the network");
            return;
        }
    }
    const Network::State start = sim.net.state();
    std::int64_t ticks = 0;
    std::int64_t allocations = 0;
    for (auto _ : state) {
        if (loaded) sim.net.setState(start);
        timeBatch(
            state, [&history] { history.onTimer(TimerId::Links); }, ticks, allocations);
    }
    setTickCounters(state, ticks, allocations);
    state.counters["events_per_tick"] =
        static_cast<double>(history.events().dropped() + history.events().size()) / static_cast<double>(ticks + 10);
}
BENCHMARK(BM_RecordedTick)->Args({0, kSlow})->Args({0, kNormal})->Args({1, kSlow})->Args({1, kNormal})->UseManualTime();

// One hour of simulated time at Normal speed with pings on, under full load.
// Arg 1 ("top-up"): the panels' queues are kept full by the simulation's own "Fill All Event
//   Buffers" whenever one of them runs empty (the check is part of the timed loop).
// Arg 0 ("one fill"): every queue and token filled once, then the plain 144,000 ticks; the
//   network drains early in the hour, so most of it runs nearly idle.
void BM_Hour(benchmark::State& state) {
    const bool topUp = state.range(0) == 1;
    std::int64_t refills = 0;
    std::int64_t allocations = 0;
    std::int64_t fullSamples = 0;
    std::int64_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NullHost host;
        Simulation sim(host);
        sim.run.setNormalSpeed();
        sim.net.togglePings();
        if (topUp) {
            sim.multi.fillAllBuffers();
        } else {
            fillEveryQueue(sim.net);
        }
        state.ResumeTiming();
        startCountingAllocations();
        for (int t = 0; t < kTicksPerHour; ++t) {
            sim.onTimer(TimerId::Links);
            if (topUp) {
                for (int p = 0; p < kPorts; ++p) {
                    if (sim.net.queue(p, Family::HiPanel).empty() || sim.net.queue(p, Family::LowPanel).empty()) {
                        sim.multi.fillAllBuffers();
                        ++refills;
                        break;
                    }
                }
            }
            if (t % 1000 == 0) {
                fullSamples += fullQueues(sim.net);
                ++samples;
            }
        }
        allocations += stopCountingAllocations();
        benchmark::DoNotOptimize(sim.panels.fireCount(1));
    }
    const auto hours = static_cast<double>(state.iterations());
    state.counters["allocations"] = static_cast<double>(allocations) / hours;
    state.counters["refills"] = static_cast<double>(refills) / hours;
    state.counters["mean_full_queues"] = static_cast<double>(fullSamples) / static_cast<double>(samples);
}
BENCHMARK(BM_Hour)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvara::test

BENCHMARK_MAIN();
