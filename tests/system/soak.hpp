#pragma once
// A randomized soak of the whole simulation: seeded sequences of user actions and clock ticks,
// the network's invariants checked after every step, and a shrinker that cuts a failing sequence
// down to a short one that still fails.

#include "sim_fixture.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::test::soak {

enum class Op : std::uint8_t {
    Ticks,    // arg: how many
    Command,  // arg: the command's place in commands(): one click, key or menu choice
    Burst,    // arg: a command's place in commands(), pressed 12 times in a row
    Settle,   // the user stops: restart if paused, pings off, and the network must fall quiet
};

struct Action {
    Op op = Op::Ticks;
    std::uint16_t arg = 1;
};

std::string describe(const Action& a);

// A seeded stream of what a user does: commands of the window's command table (a control that is
// hidden or disabled at that moment is drawn too, and then refused as the window refuses it),
// interleaved with clock ticks. The demonstration and Exit are left to their own tests: a run of
// the demonstration clears the network at its own moments, and Exit would end the run.
class Generator {
public:
    explicit Generator(std::uint64_t seed);
    Action next(const Simulation& sim);

private:
    std::uint32_t below(std::uint32_t n);
    std::uint64_t state_;
};

// An extra condition a test adds to the invariants; returns a description of a violation or "".
using ExtraCheck = std::function<std::string(const Simulation&)>;

struct Failure {
    std::size_t step = 0;  // index of the action after which the check failed
    std::string what;
};

// Runs actions on a fresh simulation, checking after every one; the first failure, if any.
std::optional<Failure> replay(const std::vector<Action>& actions, const ExtraCheck& extra = {});

// Runs `steps` generated actions from `seed`; records them so that a failure can be shrunk.
struct RunResult {
    std::vector<Action> actions;
    std::optional<Failure> failure;
    std::uint64_t ticks = 0;
    std::uint64_t acts = 0;
    std::uint64_t messages = 0;
    std::uint64_t reuses = 0;  // messages sent while an older one with their number still had a copy about
    std::uint64_t settles = 0;
};
RunResult run(std::uint64_t seed, std::size_t steps, const ExtraCheck& extra = {});

// Removes chunks of a failing sequence while it still fails; stops after maxReplays replays.
std::vector<Action> shrink(std::vector<Action> actions, const ExtraCheck& extra = {}, int maxReplays = 3000);

std::string listing(const std::vector<Action>& actions);

}  // namespace kelvara::test::soak
