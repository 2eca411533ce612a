#pragma once
// Runs a checked scenario on the virtual clock and reports what happens as it happens: the user
// actions, every token arriving at a link end with a message, every copy sent once more, each
// message once it is over, and the end state.

#include "engine/host.hpp"
#include "engine/message.hpp"
#include "engine/network.hpp"
#include "record/events.hpp"
#include "trace/scenario.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvara::trace {

// A number of ticks of the link clock (a count, not a time: the clock stands while paused).
using Tick = std::int64_t;

struct ActionEvent {
    int line = 0;
    std::string words;
    std::string ignored;  // why the window would not have taken it (a disabled or hidden control), or ""
    std::string text;     // a lesson's line: its title's or caption's words
};

// An expect line decided: it held, or it did not by its time (then why not, in the History's words).
struct CheckEvent {
    int line = 0;
    int column = 0;
    std::string keyword;    // "expect", or "until" for a task, whose answer block the trace plays
    std::string condition;  // as written
    bool held = false;
    std::string why;  // what the network showed when it was decided
};

// An arrival, read from the run's Delivered event, with when its copy left (from the Loaded one).
struct DeliveryEvent {
    Delivery delivery;
    Tick departed = 0;  // the tick the copy was loaded onto the token at the other end
};

// A line of the trace: an action, an expect decided, a lesson's line, or, derived from the run's
// events (engine/run_events.hpp), a delivery or (isResent) a copy a panel sent once more after its
// message's last copy ended.
struct Event {
    Tick tick = 0;
    Ms time = 0;
    bool isAction = false;
    bool isNote = false;   // a lesson's line, which only the trace shows (in action)
    bool isCheck = false;  // an expect line decided (in check)
    ActionEvent action;
    CheckEvent check;
    DeliveryEvent delivery;
    bool isResent = false;
    Resend resent;
};

// One message as it entered the network (its copies are stored together), followed through the
// run's events until its last copy ends.
struct SentMessage {
    Message msg;
    MessageId id = kNewMessage;
    std::uint64_t number = 0;  // its place in the order the messages were sent, from 0
    Tick sent = 0;
    Ms time = 0;
    unsigned ports = 0;  // bit per port that took a copy
    // Tick at which each panel took its first copy (acted on it, or passed it for kinds that
    // make no panel act); -1 if it never did.
    std::array<Tick, kPanels> reached{-1, -1, -1, -1, -1, -1};
};

struct PanelEnd {
    long long fires = 0;
    long long faults = 0;
    bool faultLabel = false;
};

// Where a scenario stopped before its end: the line and what happened there.
struct RunError {
    int line = 0;
    int column = 0;
    std::string message;
};

// The state at the end of a run.
struct RunEnd {
    std::array<PanelEnd, kPanels> panels{};
    std::optional<Tick> quietSince;  // when the network last fell quiet, if it is quiet at the end
    Tick endTick = 0;
    Ms endTime = 0;
    bool exited = false;  // "exit" ended the program before the scenario's end
    int expectsHeld = 0;  // the scenario's expect lines that held, and those that did not
    int expectsFailed = 0;
    std::optional<RunError> error;  // a "run until quiet" reached its limit: the rest did not run
};

// What a run reports, in order: every event as it happens; every message once, when its last copy
// has ended (messages end in about the order they were sent, but one can wait in a queue for as
// long as the run lasts); those still about at the end, in the order sent; and then the end.
class TraceSink {
public:
    TraceSink() = default;
    TraceSink(const TraceSink&) = delete;
    TraceSink& operator=(const TraceSink&) = delete;
    virtual ~TraceSink() = default;
    virtual void event(const Event& e) = 0;
    virtual void message(const SentMessage& m) = 0;
    virtual void end(const RunEnd& end) = 0;
    // Every event of the run's stream (engine/run_events.hpp) as it is told: what the chart is drawn
    // from, in order.
    virtual void runEvent(const RunEvent& /*e*/) {}
    // A sink that can take no more (its output failed) ends the run at once: nothing more is
    // reported to it, not even the end.
    [[nodiscard]] virtual bool failed() const { return false; }
};

// Runs scenario (which must have parsed without errors) from a freshly started window. An expect
// with a time to hold in is decided as soon as it holds, or when its time is up; the run goes on
// past the scenario's last line until every one is decided. Returns
// where it stopped before its end, if it did (the end reported to the sink says so as well).
std::optional<RunError> runScenario(const Scenario& scenario, TraceSink& sink);
// Each event of the run as it happens, with its simulated time (the log of --log).
using EventLog = std::function<void(const RunEvent&, Ms)>;
// The same run told as events: the sink hears only of the actions (with why one was ignored) and
// the end; every step of every message goes to log.
std::optional<RunError> runScenario(const Scenario& scenario, TraceSink& sink, const EventLog& log);

// A whole run kept in memory, for the tests and for short scenarios; the messages in the order sent.
struct TraceResult : RunEnd {
    std::vector<Event> events;
    std::vector<SentMessage> messages;
    std::vector<RunEvent> runEvents;
};
TraceResult runScenario(const Scenario& scenario);

}  // namespace kelvara::trace
