#include "soak.hpp"

#include "engine/topology.hpp"
#include "shown.hpp"
#include "sim/catalogue.hpp"
#include "sim/commands.hpp"
#include "sim/control_states.hpp"
#include "system_support.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace kelvara::test::soak {
namespace {

constexpr int kSettleBound = 200000;  // ticks; a network that is still busy after this never stops

const Command& commandAt(std::uint16_t arg) { return commands()[arg]; }

// The place in commands() of the command of the control named `name`.
std::uint16_t commandNamed(std::string_view name) {
    const auto table = commands();
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (table[k].name == name) return static_cast<std::uint16_t>(k);
    }
    return 0;
}
std::uint16_t commandNamed(std::string_view control, int index) {
    return commandNamed(std::string(control) + "(" + std::to_string(index) + ")");
}

// The menu entries that raise many events at once, as the catalogue marks them, but for those of
// one panel (drawn with a panel of their own).
std::vector<std::uint16_t> manyEventMenus() {
    std::vector<std::uint16_t> out;
    const auto table = commands();
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (table[k].index < 0 && factsOf(table[k].control).manyEvents) out.push_back(static_cast<std::uint16_t>(k));
    }
    return out;
}

// The control an action clicks: copies leave the network outside a tick only with Clear or a break.
std::string_view controlOf(const Action& a) {
    return a.op == Op::Command || a.op == Op::Burst ? commandAt(a.arg).control : std::string_view{};
}

// Follows every message by its identity from its store until its last copy ends, counting its
// copies from what the network reports and checking that count against the queues and tokens
// after every action. Faults:
// - a panel acting twice on one message (also through a link restored while a copy travelled);
// - a fire, fault, reset or network break whose copies have all ended without reaching a panel
//   joined to its sender then, unless a copy of it was dropped at a full queue or Clear
//   discarded it;
// - a message whose copies have all ended without reaching a panel that was joined to its
//   sender the whole time, unless a copy of it was dropped at a full queue or Clear discarded it,
//   or it is a ping or demonstration message (these are not sent again after a restore) and
//   links both broke and came back while it travelled;
// - a panel reached by a fire, fault, reset or network break without acting on it.
struct MessageTracker final {
    struct Tracked {
        Message msg;
        int copies = 0;
        std::array<std::uint8_t, kPanels> acts{};
        std::array<bool, kPanels> reached{};
        std::array<bool, kPanels> joined{};  // joined to the sender since the message was sent
        bool dropped = false;
        bool cleared = false;
        bool restored = false;  // a link came back while it travelled
        bool broke = false;     // a link broke while it travelled
        int counted = 0;        // copies found in the network by the last count
    };

    explicit MessageTracker(const LinkFaults& l) : links(l) {}

    const LinkFaults& links;
    std::unordered_map<std::uint32_t, Tracked> live;
    // Live messages per (source, sequence): more than one means a number reused with an older copy about.
    std::array<std::array<int, kSequences>, kPanels> withNumber{};
    std::string fault;
    std::uint64_t acts = 0;
    std::uint64_t messages = 0;
    std::uint64_t reuses = 0;  // messages sent while an older one with their number still had a copy about

    [[nodiscard]] LinkMask brokenLinks() const {
        LinkMask m = 0;
        for (int l = 0; l < kLinks; ++l) m |= links.broken(l) ? 1U << l : 0U;
        return m;
    }

    void note(const std::string& what) {
        if (fault.empty()) fault = what;
    }

    void heard(const RunEvent& e) {
        if (e.kind == EventKind::Created) onStored(e.msg, e.id);
        if (e.kind == EventKind::Delivered) onDelivery(Delivery::of(e));
        if (e.kind == EventKind::Resent) onResent(Resend::of(e));
    }

    void onStored(const Message& m, MessageId id) {
        const auto [it, isNew] = live.try_emplace(static_cast<std::uint32_t>(id));
        Tracked& t = it->second;
        ++t.copies;
        if (!isNew) {
            if (!(t.msg == m)) note("two different messages share an identity: " + t.msg.text() + ", " + m.text());
            return;
        }
        t.msg = m;
        t.joined = reachable(m.source, brokenLinks());
        ++messages;
        if (m.source >= 0 && m.source < kPanels && m.sequence >= 0 && m.sequence < kSequences &&
            withNumber[m.source][m.sequence]++ > 0) {
            ++reuses;
        }
    }

    void onDelivery(const Delivery& d) {
        const auto it = live.find(static_cast<std::uint32_t>(d.copy.id));
        if (it == live.end()) {
            note("a copy of a message never stored arrived: " + d.copy.msg.text());
            return;
        }
        Tracked& t = it->second;
        if (d.receipt != Receipt::Home) t.reached[d.panel] = true;
        if (d.receipt == Receipt::Acted) {
            ++acts;
            if (++t.acts[d.panel] > 1) note("panel " + std::to_string(d.panel + 1) + " acted twice on " + t.msg.text());
        }
        if (d.onward == Onward::Dropped) t.dropped = true;
        // The message is over once the count after the action finds none: its last copy's end
        // may still send it once more.
        if (d.onward == Onward::Dropped || d.onward == Onward::Ended) --t.copies;
    }

    void onResent(const Resend& r) {
        const auto it = live.find(static_cast<std::uint32_t>(r.copy.id));
        if (it == live.end()) {
            note("a message never stored was sent again: " + r.copy.msg.text());
            return;
        }
        if (r.onward == Onward::Dropped) {
            it->second.dropped = true;
        } else {
            ++it->second.copies;
        }
    }

    // After an action: links may have changed and copies may be gone (Clear, a break).
    void afterAction(const Network& net, std::string_view control) {
        bool stray = false;
        const auto count = [&](const Copy& c) {
            const auto it = live.find(static_cast<std::uint32_t>(c.id));
            if (it == live.end()) {
                stray = true;
            } else {
                ++it->second.counted;
            }
        };
        forEachCopy(net, count);
        const LinkMask broken = brokenLinks();
        for (auto it = live.begin(); it != live.end();) {
            Tracked& t = it->second;
            const int now = t.counted;
            t.counted = 0;
            if (now > t.copies) note("copies of " + t.msg.text() + " appeared from nowhere");
            if (now < t.copies) {
                // Only Clear and a breaking link take copies away outside a tick.
                if (control == "cmdClear") {
                    t.cleared = true;
                } else if (control != "cmdBreakLink") {
                    note("copies of " + t.msg.text() + " vanished");
                }
            }
            t.copies = now;
            t.restored = t.restored || control == "cmdRestoreLink";
            t.broke = t.broke || control == "cmdBreakLink";
            const auto joinedNow = reachable(t.msg.source, broken);
            for (int p = 0; p < kPanels; ++p) t.joined[p] = t.joined[p] && joinedNow[p];
            if (now == 0) {
                it = finish(it, joinedNow);
            } else {
                ++it;
            }
        }
        if (stray) note("a copy of a message never stored is in the network");
    }

    // The message's last copy has ended, with `joinedNow` joined to its sender by the links in
    // service then: did it reach everyone it had to?
    std::unordered_map<std::uint32_t, Tracked>::iterator finish(std::unordered_map<std::uint32_t, Tracked>::iterator it,
                                                                const std::array<bool, kPanels>& joinedNow) {
        const Tracked& t = it->second;
        const Message& m = t.msg;
        const bool actable = m.cond >= cond::kFire && m.cond <= cond::kNetworkBreak;
        const bool excused = t.dropped || t.cleared || (!actable && t.restored && t.broke);
        for (int p = 0; p < kPanels; ++p) {
            if (p == m.source) continue;
            if (!excused && t.joined[p] && !t.reached[p]) {
                note("panel " + std::to_string(p + 1) + " never received " + m.text() +
                     ", though joined to its sender");
            }
            if (actable && !excused && joinedNow[p] && !t.reached[p]) {
                note("panel " + std::to_string(p + 1) + " never received " + m.text() +
                     ", though joined to its sender when its last copy ended");
            }
            if (actable && t.reached[p] && t.acts[p] != 1) {
                note("panel " + std::to_string(p + 1) + " received " + m.text() + " without acting on it");
            }
        }
        if (m.source >= 0 && m.source < kPanels && m.sequence >= 0 && m.sequence < kSequences) {
            --withNumber[m.source][m.sequence];
        }
        return live.erase(it);
    }
};

bool validCopy(const Copy& c) {
    const Message& m = c.msg;
    return m.source >= 0 && m.source < kPanels && m.sequence >= 0 && m.sequence < kSequences &&
           (m.dest == kEveryPanel || (m.dest >= 0 && m.dest < kPanels)) && m.cond >= 1 && m.cond <= 6;
}

// Whether the command at this place in commands() is taken now (its control enabled and shown).
bool takes(const Simulation& sim, std::uint16_t command) { return commandAt(command).available(sim); }

// The places in commands() of one link control's command for every link.
std::array<std::uint16_t, kLinks> perLink(std::string_view control) {
    std::array<std::uint16_t, kLinks> out{};
    for (int l = 0; l < kLinks; ++l) out[static_cast<std::size_t>(l)] = commandNamed(control, l);
    return out;
}

std::string checkInvariants(const Simulation& sim) {
    if (std::string bad = sim.check(); !bad.empty()) return bad;
    const Network& net = sim.net;
    const LinkFaults& links = sim.links;
    static Shown shown;  // one reading's storage for every check
    shown.read(sim);
    static const auto kBreak = perLink("cmdBreakLink");
    static const auto kRestore = perLink("cmdRestoreLink");
    std::array<bool, kPorts> shouldClose{};
    for (int l = 0; l < kLinks; ++l) {
        const std::string at = "link " + std::to_string(l) + ": ";
        // Exactly the button of the possible transition takes a click.
        const auto li = static_cast<std::size_t>(l);
        if (takes(sim, kBreak[li]) == links.broken(l) || takes(sim, kRestore[li]) != links.broken(l)) {
            return at + "Break Link and Restore Link disagree with the link's state";
        }
        if (links.broken(l)) {
            shouldClose[LinkEndPort[l][0]] = shouldClose[LinkEndPort[l][2]] = true;
            if (net.linkMessage(l) || !shown.token(l).empty() || shown.tokenBack(l) != colour::kGrey) {
                return at + "broken but its token carries something";
            }
            if (net.tokenPos(l) != 50 || net.tokenStep(l) != 0) return at + "broken token not stopped at 50";
        } else {
            const i16 step = net.tokenStep(l);
            const i16 dir = net.linkDirection(l);
            if (step != 4 && step != -4 && step != 12 && step != -12 && step != 100 && step != -100) {
                return at + "step " + std::to_string(step);
            }
            if ((dir != 1 && dir != -1) || (dir > 0) != (step > 0)) return at + "direction and step disagree";
            if (net.tokenPos(l) < -11 || net.tokenPos(l) > 111)
                return at + "position " + std::to_string(net.tokenPos(l));
            if (net.linkMessage(l) && !validCopy(*net.linkMessage(l))) return at + "token carries a bad message";
        }
    }
    for (int q = 0; q < kPorts; ++q) {
        if (net.portClosed(q) != shouldClose[q]) return "port " + std::to_string(q) + " closed without a break";
        for (int f = 0; f < kFamilies; ++f) {
            const auto fam = static_cast<Family>(f);
            const int n = net.queueSize(q, fam);
            const std::string at = "port " + std::to_string(q) + " queue " + std::to_string(f) + ": ";
            if (n > kQueueCapacity) return at + "holds " + std::to_string(n);
            const std::string& text = shown.countBox(q, fam);
            if (shouldClose[q] ? !text.empty() || n != 0 : text != std::to_string(n)) {
                return at + "count box \"" + text + "\" for " + std::to_string(n);
            }
            for (int i = 0; i < n; ++i) {
                if (!validCopy(net.queue(q, fam).at(static_cast<std::size_t>(i)))) return at + "bad message";
            }
        }
    }
    for (int p = 0; p < kPanels; ++p) {
        if (net.panelSequence(p) < 0 || net.panelSequence(p) > 20) return "sequence out of range";
    }
    // The receipt book remembers exactly the messages that have a copy in a queue or on a token.
    std::array<MessageId, ReceiptBook::kCapacity> ids{};
    std::size_t n = 0;
    const auto add = [&](const Copy& c) {
        if (n < ids.size()) ids[n++] = c.id;
    };
    forEachCopy(net, add);
    std::sort(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n));
    const auto distinct = std::unique(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(n)) - ids.begin();
    if (net.receipts().messages() != distinct) {
        return "the receipt book remembers " + std::to_string(net.receipts().messages()) + " messages for " +
               std::to_string(distinct) + " with copies";
    }
    for (std::ptrdiff_t i = 0; i < distinct; ++i) {
        if (!net.receipts().remembers(ids[static_cast<std::size_t>(i)])) return "the receipt book forgot a message";
    }
    if (net.pingPanel() < 0 || net.pingPanel() > 5) return "ping panel out of range";
    // The run state is one flag: the link clock runs exactly while the run is not paused, Pause and
    // the speeds take a click while running, Step and Restart while paused.
    const bool paused = sim.run.paused();
    if (net.linksTimer().enabled() == paused)
        return paused ? "the link clock runs while paused" : "the link clock stopped while running";
    static const std::array<std::uint16_t, 5> kRun{commandNamed("cmdPause"), commandNamed("mnuSlow"),
                                                   commandNamed("mnuNormal"), commandNamed("cmdStep"),
                                                   commandNamed("cmdRestart")};
    for (std::size_t k = 0; k < kRun.size(); ++k) {
        if (takes(sim, kRun[k]) != (k < 3 ? !paused : paused)) {
            return commandAt(kRun[k]).name +
                   (paused ? " disagrees with the run paused" : " disagrees with the run going");
        }
    }
    if (slowChecked(sim) == normalChecked(sim)) return "the speed is not one of the two entries";
    const i16 t = sim.eventTimer.ticks();
    if (t < 0) return "event timer count negative";
    return {};
}

// Carries out one action as the window would: a hidden or disabled control does nothing.
void apply(VirtualSim& s, const Action& a, std::uint64_t& ticks) {
    const Command& c = commandAt(a.arg);
    const int presses = a.op == Op::Burst ? 12 : 1;
    for (int k = 0; k < presses; ++k) {
        if (s.history->perform(c) && c.control == "cmdStep") ++ticks;
    }
}

// Stops the user's part: running, pings off; true if the network then falls quiet in time.
bool settle(VirtualSim& s, std::uint64_t& ticks) {
    perform(*s.history, "cmdRestart");
    if (s.sim->net.pingsOn()) perform(*s.history, "mnuPing");
    const auto t0 = s.host.now();
    const bool quiet = s.runUntilQuiet(kSettleBound);
    ticks += static_cast<std::uint64_t>(ticksIn(s.host.now() - t0));
    return quiet;
}

struct Runner {
    VirtualSim s;
    MessageTracker tracker{s.sim->links};
    std::uint64_t ticks = 0;
    std::uint64_t settles = 0;

    Runner() { s.net().events().listen<&MessageTracker::heard>(tracker); }
    ~Runner() { s.net().events().stop(&tracker); }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // One action and the checks after it; a description of the first violation, or "".
    std::string step(const Action& a, const ExtraCheck& extra) {
        if (a.op == Op::Settle) {
            ++settles;
            if (!settle(s, ticks)) return "the network did not fall quiet within the bound";
        } else {
            if (a.op == Op::Ticks) {
                for (int k = 0; k < a.arg; ++k) {
                    s.ticks(1);
                    ++ticks;
                }
            } else {
                apply(s, a, ticks);
            }
        }
        tracker.afterAction(s.net(), controlOf(a));
        if (!tracker.fault.empty()) return tracker.fault;
        std::string bad = checkInvariants(*s.sim);
        if (bad.empty() && extra) bad = extra(*s.sim);
        return bad;
    }
};

}  // namespace

std::string describe(const Action& a) {
    switch (a.op) {
        case Op::Ticks: return "ticks " + std::to_string(a.arg);
        case Op::Command: return commandAt(a.arg).words;
        case Op::Burst: return "12 x " + commandAt(a.arg).words;
        case Op::Settle: return "settle";
    }
    return {};
}

namespace {
// splitmix64: fixed across platforms and standard libraries, unlike std::uniform_int_distribution.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
}  // namespace

// The seed is mixed first, so that nearby seeds give unrelated streams rather than shifted ones.
Generator::Generator(std::uint64_t seed) : state_(mix(seed ^ 0x5DEECE66DULL)) {}

std::uint32_t Generator::below(std::uint32_t n) {
    state_ += 0x9E3779B97F4A7C15ULL;
    return static_cast<std::uint32_t>(mix(state_) % n);
}

Action Generator::next(const Simulation& sim) {
    const std::uint32_t r = below(1000);
    const auto panel = [&] { return static_cast<int>(below(kPanels)); };
    const auto click = [](std::uint16_t command) { return Action{Op::Command, command}; };
    if (r < 685) return {Op::Ticks, static_cast<std::uint16_t>(1 + below(below(4) == 0 ? 40 : 6))};
    if (r < 745) return click(commandNamed("cmdFire", panel()));
    if (r < 805) return click(commandNamed("cmdFault", panel()));
    if (r < 835) return click(commandNamed("cmdReset", panel()));
    if (r < 850) {
        static constexpr std::array<std::string_view, 3> kButtons{"cmdFire", "cmdFault", "cmdReset"};
        const int p = panel();
        return {Op::Burst, commandNamed(kButtons[below(3)], p)};
    }
    if (r < 885) {
        const int l = static_cast<int>(below(kLinks));
        return click(commandNamed(sim.links.broken(l) ? "cmdRestoreLink" : "cmdBreakLink", l));
    }
    // The fills send up to 20 messages per panel at once, so a sender's numbers come round while
    // its older copies still travel: drawn often enough that this happens thousands of times a run.
    if (r < 910) {
        static const std::vector<std::uint16_t> kMenus = manyEventMenus();
        return click(kMenus[below(static_cast<std::uint32_t>(kMenus.size()))]);
    }
    if (r < 920) return click(commandNamed("mnuFill", panel()));
    if (r < 960) {
        if (sim.run.paused()) {
            const std::uint32_t k = below(10);
            return click(commandNamed(k < 7 ? "cmdStep" : k < 9 ? "cmdRestart" : "cmdClear"));
        }
        return click(commandNamed(below(4) == 0 ? "cmdClear" : "cmdPause"));
    }
    if (r < 975) {
        if (sim.run.paused()) return click(commandNamed("cmdStep"));
        return click(commandNamed(slowChecked(sim) ? "mnuNormal" : "mnuSlow"));
    }
    if (r < 985) {
        const Command* ping = commandFor("mnuPing", sim);
        return click(static_cast<std::uint16_t>(ping - commands().data()));
    }
    if (r < 999) {
        // The event timer's panel cannot be opened (its entry is disabled), so these are refused.
        static constexpr std::array<std::string_view, 4> kTimer{"cmdTimeStart", "cmdTimeStop", "cmdTimeSave",
                                                                "mnuTimer"};
        return click(commandNamed(kTimer[below(4)]));
    }
    return {Op::Settle, 0};
}

std::optional<Failure> replay(const std::vector<Action>& actions, const ExtraCheck& extra) {
    Runner runner;
    for (std::size_t i = 0; i < actions.size(); ++i) {
        std::string bad = runner.step(actions[i], extra);
        if (!bad.empty()) return Failure{i, std::move(bad)};
    }
    Action end{Op::Settle, 0};
    std::string bad = runner.step(end, extra);
    if (!bad.empty()) return Failure{actions.size(), std::move(bad)};
    return std::nullopt;
}

RunResult run(std::uint64_t seed, std::size_t steps, const ExtraCheck& extra) {
    RunResult result;
    result.actions.reserve(steps + 1);
    Runner runner;
    Generator gen(seed);
    for (std::size_t i = 0; i <= steps; ++i) {
        // The last step is always a settle: when the actions stop, the network must fall quiet.
        const Action a = i == steps ? Action{Op::Settle, 0} : gen.next(*runner.s.sim);
        result.actions.push_back(a);
        std::string bad = runner.step(a, extra);
        if (!bad.empty()) {
            result.failure = Failure{i, std::move(bad)};
            break;
        }
    }
    result.ticks = runner.ticks;
    result.acts = runner.tracker.acts;
    result.messages = runner.tracker.messages;
    result.reuses = runner.tracker.reuses;
    result.settles = runner.settles;
    return result;
}

// Failures of one kind differ only in their numbers (panel, port, message fields).
std::string kindOf(const std::string& what) {
    std::string k;
    for (char c : what) {
        if ((c < '0' || c > '9') && c != ' ' && c != ',' && c != '-') k += c;
    }
    return k;
}

std::vector<Action> shrink(std::vector<Action> actions, const ExtraCheck& extra, int maxReplays) {
    auto first = replay(actions, extra);
    if (!first) return actions;
    const std::string kind = kindOf(first->what);
    actions.resize(std::min(actions.size(), first->step + 1));
    int replays = 1;
    for (std::size_t chunk = actions.size() / 2; chunk >= 1 && replays < maxReplays; chunk /= 2) {
        for (std::size_t start = 0; start < actions.size() && replays < maxReplays;) {
            std::vector<Action> candidate(actions.begin(), actions.begin() + static_cast<std::ptrdiff_t>(start));
            const std::size_t end = std::min(actions.size(), start + chunk);
            candidate.insert(candidate.end(), actions.begin() + static_cast<std::ptrdiff_t>(end), actions.end());
            ++replays;
            if (auto f = replay(candidate, extra); f && kindOf(f->what) == kind) {
                candidate.resize(std::min(candidate.size(), f->step + 1));
                actions = std::move(candidate);
            } else {
                start += chunk;
            }
        }
        if (chunk == 1) break;
    }
    return actions;
}

std::string listing(const std::vector<Action>& actions) {
    std::ostringstream os;
    for (std::size_t i = 0; i < actions.size(); ++i) os << "  " << i << ": " << describe(actions[i]) << '\n';
    return os.str();
}

}  // namespace kelvara::test::soak
