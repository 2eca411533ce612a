#include "history/run_file.hpp"

#include "engine/names.hpp"
#include "history/history.hpp"
#include "history/words.hpp"
#include "record/events.hpp"
#include "sim/commands.hpp"
#include "sim/lesson.hpp"
#include "sim/scenario.hpp"
#include "sim/simulation.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace kelvara {
namespace {

// clang-format off
constexpr std::array<DocumentCommand, 5> kDocuments{{
    {"mnuSaveRun", "save run", RunDocument::Run, "Ctrl+S", "kelvara-run", ".txt", "Scenarios (*.txt)"},
    {"mnuSaveLesson", "save lesson", RunDocument::Lesson, "", "kelvara-lesson", ".txt", "Lessons (*.txt)"},
    {"mnuExportText", "export text", RunDocument::Text, "", "kelvara-history", ".txt", "Text files (*.txt)"},
    {"mnuExportCsv", "export csv", RunDocument::Csv, "", "kelvara-history", ".csv", "CSV files (*.csv)"},
    {"mnuSaveResult", "save result", RunDocument::Result, "", "kelvara-result", ".json", "Results (*.json)"},
}};
// clang-format on

// "12.350s": always three decimals, so the lines of a saved run line up and read as times.
std::string seconds(Ms ms) {
    std::string frac = std::to_string(ms % 1000);
    frac.insert(0, 3 - frac.size(), '0');
    return std::to_string(ms / 1000) + "." + frac + "s";
}

// One command of the run: the user's (in the journal) or a lesson's (told only as an event).
struct Performed {
    Moment step = 0;  // the moment after the input it happened in
    Ms time = 0;
    std::size_t command = 0;
    bool users = true;
};

// Every command of the run kept, in the order carried out.
std::vector<Performed> performed(const History& h) {
    std::vector<Performed> out;
    const Journal& j = h.journal();
    for (const Input& r : j.records()) {
        if (r.isCommand()) out.push_back({r.first + 1, r.time, r.command(), true});
    }
    // A lesson's commands run on its timer: the journal has the tick, the events the command.
    const EventStore& events = h.events();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const RunEvent& e = events[i];
        if (e.kind != EventKind::Command || e.step <= j.begin() || e.step > j.end()) continue;
        const Input& input = j.records()[j.recordOf(e.step - 1)];
        if (!input.isCommand()) out.push_back({e.step, e.time, e.command, false});
    }
    std::stable_sort(out.begin(), out.end(), [](const Performed& a, const Performed& b) { return a.step < b.step; });
    return out;
}

bool isLessonButton(const Command& c, std::string_view verb) {
    return c.words == std::string("lesson ") + std::string(verb);
}

// A lesson may not have the demonstration panel's buttons nor the program's end: they stay the user's.
bool lessonMayHave(const Command& c) { return parseLesson("at 0 " + c.words).ok(); }

// Writes the run's lines: `at` times within each section, the Next presses as cues.
class Writer {
public:
    Writer(const History& h, const SavedBy& by, bool asLesson, bool cueEach)
        : h_(h), asLesson_(asLesson), cueEach_(cueEach) {
        out_ += asLesson ? "# A lesson made from a run of Kelvara Simulation: fill in the title and the captions.\n"
                         : "# A run of Kelvara Simulation, saved as a scenario.\n";
        out_ += "# Saved " + by.when + " by " + by.program + ".\n";
        out_ += asLesson ? "# Open it with Extras -> Open Lesson, or run it with kelvara-trace FILE.\n"
                         : "# Replay it with kelvara-trace FILE, or open it with Extras -> Open Lesson.\n";
    }

    std::string take(const std::vector<Performed>& all) {
        const Journal& j = h_.journal();
        const Ms base = j.timeAt(j.begin());
        if (asLesson_) out_ += "title A run of " + words::clock(j.timeAt(j.end()) - base) + "\n";
        sectionStart_ = base;
        for (const Performed& p : all) line(p);
        const Ms end = j.timeAt(j.end());
        if (end > last_) out_ += "at " + seconds(end - sectionStart_) + " run 0\n";
        // A lesson's own commands are known only from the events, and the oldest of those make room
        // for newer ones in a long run.
        const EventStore& events = h_.events();
        if ((lessonCommands_ || h_.live().lesson.isOpen()) && events.dropped() > 0 && events.size() > 0 &&
            events[0].step > j.begin() + 1) {
            out_ += "# The History no longer keeps its events before " + words::clock(events[0].time - base) +
                    ": the lesson's commands before then are missing here.\n";
        }
        if (!notLesson_.empty()) {
            out_ += "# The run pressed " + notLesson_ +
                    ", which a lesson leaves to the user: it replays with kelvara-trace, not as a lesson.\n";
        }
        return std::move(out_);
    }

private:
    void line(const Performed& p) {
        const Command& c = commands()[p.command];
        last_ = std::max(last_, p.time);
        lessonCommands_ = lessonCommands_ || !p.users || c.words.starts_with("lesson ");
        if (isLessonButton(c, "next")) {
            cue(p.time);
            return;
        }
        if (c.control == "cmdDemoRepeat" || c.control == "cmdDemoBack" || c.control == "cmdEndDemo") {
            if (isLessonButton(c, "replay") || isLessonButton(c, "previous") || isLessonButton(c, "end")) {
                out_ += "# at " + seconds(p.time - sectionStart_) + " the lesson's " + c.words.substr(7) +
                        " was pressed: a saved run goes on without it\n";
                return;
            }
        }
        if (!lessonMayHave(c)) {
            if (asLesson_) {
                out_ += "# at " + seconds(p.time - sectionStart_) + " " + c.words + " (left to the user)\n";
                return;
            }
            if (notLesson_.find(c.words) == std::string::npos) notLesson_ += (notLesson_.empty() ? "" : ", ") + c.words;
        }
        if (asLesson_ && p.users) {
            if (cueEach_) cue(p.time);
            RunEvent e;
            e.command = static_cast<std::uint16_t>(p.command);
            out_ += "at " + seconds(p.time - sectionStart_) + " say " + words::describe(e) + "\n";
        }
        out_ += "at " + seconds(p.time - sectionStart_) + " " + c.words + "\n";
    }

    // The lesson waits for Next here; the times after it count from it.
    void cue(Ms t) {
        out_ += "at " + seconds(t - sectionStart_) + " wait for next\n";
        sectionStart_ = t;
    }

    const History& h_;
    bool asLesson_;
    bool cueEach_;
    std::string out_;
    std::string notLesson_;        // the commands a lesson cannot have, in words
    bool lessonCommands_ = false;  // a lesson ran
    Ms sectionStart_ = 0;
    Ms last_ = 0;
};

RunText write(const History& h, const SavedBy& by, bool asLesson, bool cueEach) {
    if (!h.startKept()) {
        return {{},
                "the start of this run is no longer kept (the History keeps its last four hours), and a saved "
                "run replays from the start"};
    }
    Writer w(h, by, asLesson, cueEach);
    std::string text = w.take(performed(h));
    // A scenario larger than that is not read back: the file would be of no use.
    if (text.size() > kMaxScenarioBytes) {
        return {{},
                "the run has too many commands to be read back as a scenario (" + std::to_string(text.size()) +
                    " bytes; a scenario has at most " + std::to_string(kMaxScenarioBytes) + ")"};
    }
    return {std::move(text), {}};
}

bool concernsMessage(EventKind k) {
    return k == EventKind::Created || k == EventKind::Refused || k == EventKind::Loaded || k == EventKind::Delivered ||
           k == EventKind::Removed || k == EventKind::Resent;
}

const char* kindName(EventKind k) {
    static constexpr std::array kNames{"command",     "created",       "refused",  "loaded",    "delivered", "removed",
                                       "link broken", "link restored", "pings on", "pings off", "speed",     "paused",
                                       "resumed",     "resent",        "branched", "exercise"};
    static_assert(kNames.size() == static_cast<std::size_t>(EventKind::Exercise) + 1, "a name for every kind");
    return kNames[static_cast<std::size_t>(k)];
}

}  // namespace

std::span<const DocumentCommand> documentCommands() { return kDocuments; }

const DocumentCommand* documentCommandFor(std::string_view name) {
    for (const DocumentCommand& c : kDocuments) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

std::string documentFileName(const DocumentCommand& c, std::string_view when) {
    std::string digits;
    for (const char ch : when) {
        if (ch >= '0' && ch <= '9') digits += ch;
    }
    std::string name(c.stem);
    if (digits.size() >= 14) {
        name += '-';
        name += digits.substr(0, 8);
        name += '-';
        name += digits.substr(8, 6);
    }
    name += c.suffix;
    return name;
}

RunText saveRun(const History& h, const SavedBy& by) { return write(h, by, false, false); }

RunText saveLesson(const History& h, const SavedBy& by, bool cueEach) { return write(h, by, true, cueEach); }

RunText saveResult(const History& h, const SavedBy& by) {
    RunText out;
    const LessonPlayer& lesson = h.live().lesson;
    if (!lesson.isOpen()) {
        out.problem = "no lesson is open: a result is what a learner did in one";
        return out;
    }
    // Without the run the result still tells the answers and the checks.
    const RunText run = saveRun(h, by);
    out.text = lesson.resultJson(run.text);
    return out;
}

std::string historyText(const EventStore& events) {
    std::string out;
    for (std::size_t i = 0; i < events.size(); ++i) out += words::line(events[i], events[i].time) + "\n";
    return out;
}

std::string csvField(std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
    std::string out = "\"";
    for (const char ch : s) {
        if (ch == '"') out += '"';
        out += ch;
    }
    return out + "\"";
}

std::string historyCsv(const EventStore& events) {
    // Lines end in CRLF, as RFC 4180 has them.
    std::string out = "time,tick,kind,panel,message,words\r\n";
    for (std::size_t i = 0; i < events.size(); ++i) {
        const RunEvent& e = events[i];
        std::string time = seconds(e.time);
        time.pop_back();  // the unit: the column's name says it
        out += time;
        out += ',';
        out += std::to_string(e.tick);
        out += ',';
        out += csvField(kindName(e.kind));
        out += ',';
        if (e.panel >= 0) out += csvField(panelName(e.panel));
        out += ',';
        if (concernsMessage(e.kind)) out += csvField(words::message(e.msg));
        out += ',';
        out += csvField(words::describe(e));
        out += "\r\n";
    }
    return out;
}

}  // namespace kelvara
