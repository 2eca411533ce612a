// The soak test: long seeded runs of random user actions with the invariants checked after every
// step. KELVARA_SOAK_SEED runs one other seed, KELVARA_SOAK_STEPS sets the steps per seed.

#include "soak.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace kelvara::test::soak {
namespace {

#ifdef KELVARA_SANITIZED
constexpr std::size_t kStepsPerSeed = 50'000;  // the sanitizers make every tick far slower
#else
constexpr std::size_t kStepsPerSeed = 250'000;
#endif
constexpr std::uint64_t kSeeds[] = {1, 2, 3, 4};

std::size_t stepsPerSeed() {
    if (const char* env = std::getenv("KELVARA_SOAK_STEPS")) return std::stoull(env);
    return kStepsPerSeed;
}

std::vector<std::uint64_t> seeds() {
    if (const char* env = std::getenv("KELVARA_SOAK_SEED")) return {std::stoull(env)};
    return {std::begin(kSeeds), std::end(kSeeds)};
}

TEST(Soak, RandomActionsKeepEveryInvariant) {
    const std::size_t steps = stepsPerSeed();
    std::uint64_t totalSteps = 0;
    std::uint64_t totalTicks = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (std::uint64_t seed : seeds()) {
        const RunResult r = run(seed, steps);
        totalSteps += r.actions.size();
        totalTicks += r.ticks;
        std::cout << "[ soak ] seed " << seed << ": " << r.actions.size() << " steps, " << r.ticks << " ticks, "
                  << r.messages << " messages (" << r.reuses
                  << " sent while an older one with their number still travelled), " << r.acts << " acts, " << r.settles
                  << " settles\n";
        // The case the receipts exist for: a number reused while an older copy with it travels.
        if (steps >= kStepsPerSeed) {
            EXPECT_GT(r.reuses, 0U) << "seed " << seed << " never reused a number in flight";
        }
        if (r.failure) {
            const std::vector<Action> shorter = shrink(r.actions);
            const auto again = replay(shorter);
            ADD_FAILURE() << "seed " << seed << ", step " << r.failure->step << ": " << r.failure->what << "\n"
                          << "reproduced by these " << shorter.size() << " actions from start-up"
                          << (again ? " (" + again->what + ")" : std::string(" (shrinking lost it)")) << ":\n"
                          << listing(shorter);
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::cout << "[ soak ] " << totalSteps << " steps, " << totalTicks << " ticks in " << secs << " s\n";
    RecordProperty("soak_steps", static_cast<int>(totalSteps));
    RecordProperty("soak_ticks", static_cast<int>(totalTicks));
}

// The shrinker must turn a long failing run into a short sequence that still fails: here a
// condition planted for the purpose (panel 4 counting three fires while link 2 is broken).
TEST(Soak, ShrinksAFailureToAShortReproduction) {
    const ExtraCheck planted = [](const Simulation& sim) -> std::string {
        return sim.links.broken(2) && sim.panels.fireCount(3) >= 3 ? "planted" : "";
    };
    const RunResult r = run(11, 200'000, planted);
    ASSERT_TRUE(r.failure) << "the planted condition never came up";
    ASSERT_GT(r.actions.size(), 20U) << "the case needs a long run to shrink";
    const std::vector<Action> shorter = shrink(r.actions, planted);
    const auto again = replay(shorter, planted);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->what, "planted");
    EXPECT_LE(shorter.size(), 4U) << listing(shorter);
    EXPECT_FALSE(replay(shorter)) << "without the planted condition the sequence is fine";
}

}  // namespace
}  // namespace kelvara::test::soak
