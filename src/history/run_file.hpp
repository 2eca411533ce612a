#pragma once
// A run as a document: the run the History keeps written as a scenario (every command at its
// simulated time, the Next presses of a lesson as cues, the run's length), so that the trace tool
// and the lesson player replay it; the same as a lesson for a trainer to fill in; and the History's
// events as text and as CSV. The front ends ask the user for a name and write the text with
// files::writeFile.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvara {

class EventStore;
class History;

// What a document entry of the menu writes.
enum class RunDocument : std::uint8_t { Run, Lesson, Text, Csv, Result };

// The menu entries that write a document (Extras -> Save Run…, …): the window description has them
// as entries; each front end asks for a file name (the window) or offers a download (the page).
struct DocumentCommand {
    std::string_view name;   // "mnuSaveRun"
    std::string_view words;  // "save run"
    RunDocument what = RunDocument::Run;
    std::string_view shortcut;  // "Ctrl+S" or ""
    std::string_view stem;      // a file name's start: "kelvara-run"
    std::string_view suffix;    // ".txt"
    std::string_view filter;    // what a file dialog offers: "Scenarios (*.txt)"
};
std::span<const DocumentCommand> documentCommands();
// The document entry named `name`, or nullptr.
const DocumentCommand* documentCommandFor(std::string_view name);

// Who wrote a document and when, for its header comment (the core has no clock of the world).
struct SavedBy {
    std::string program;  // "Kelvara Simulation 1.0.0, the window"
    std::string when;     // "2027-01-02 20:41:07 UTC"
};

// A file name for a document saved at `when` ("2027-01-02 20:41:07 UTC"):
// "kelvara-run-20270102-204107.txt".
std::string documentFileName(const DocumentCommand& c, std::string_view when);

// The run kept as a scenario. Empty with `problem` set when the run's start is no longer kept (the
// History dropped its oldest part), as a scenario always starts from a fresh start.
struct RunText {
    std::string text;
    std::string problem;
};
RunText saveRun(const History& h, const SavedBy& by);
// The same with a title and a caption line at each of the user's commands, for a trainer to fill
// in; with cueEach, the lesson waits for Next before each of them.
RunText saveLesson(const History& h, const SavedBy& by, bool cueEach);

// An exercise's result, as JSON: the lesson's title, the learner's answers and the checks (the
// lesson's record), the score, and the run kept as a scenario, so that a trainer can replay what the
// learner did. A problem when no lesson is open.
RunText saveResult(const History& h, const SavedBy& by);
// The events kept, one line each, as the History lists them and `kelvara-trace --log` prints them.
std::string historyText(const EventStore& events);
// The same as CSV (RFC 4180): time,tick,kind,panel,message,words.
std::string historyCsv(const EventStore& events);
// A CSV field, quoted when it has to be.
std::string csvField(std::string_view s);

}  // namespace kelvara
