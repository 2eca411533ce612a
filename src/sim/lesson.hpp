#pragma once
// A lesson: a scenario with a title, captions and cues, played in the demonstration panel. Its
// commands run at their times through the command table, exactly as clicks would; the network
// keeps running while the lesson waits at a cue for Next. Previous and Replay take the simulation
// back to the start of a section, a state kept when the section started.

#include "engine/host.hpp"
#include "record/events.hpp"
#include "sim/scenario.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

class Simulation;
struct Command;

// Reads text as a lesson: the scenario language's errors, and those of the lines a lesson may not
// have (one that ends the program, starts or drives the demonstration, or presses the lesson's own
// buttons: those are left to the person at the window), in line order; the first maxErrors kept.
Scenario parseLesson(std::string_view text, std::size_t maxErrors = kMaxErrors);

// The errors of a lesson that cannot be opened, as the trace tool writes a scenario's: one line
// each, "NAME:LINE:COLUMN: error: MESSAGE", then "NAME: ... and N more errors".
std::string lessonErrors(std::string_view name, const Scenario& lesson);

// A lesson's text as read from a file, with the trace tool's limit; problem says why it could not
// be ("NAME: error: ..."), and then text is empty.
struct LessonFile {
    std::string text;
    std::string problem;
};
LessonFile readLessonFile(const std::string& path, std::string_view name);
// The problem of a text over the limit, or "".
std::string lessonSizeProblem(std::string_view name, std::size_t bytes);

// The lessons that come with the program, in the order the menus list them.
struct BundledLesson {
    std::string_view name;   // the file's name without ".txt": "fire-round-the-ring"
    std::string_view title;  // the lesson's title line
    std::string_view text;
};
std::span<const BundledLesson> bundledLessons();
// The bundled lesson called name; nullptr when there is none.
const BundledLesson* findBundledLesson(std::string_view name);

// Plays one lesson at a time. The simulation holds it, so the window description reads the panel's
// text and buttons from it as it does the demonstration's.
class LessonPlayer {
public:
    // The starts of the sections passed that Previous can go back to: the current one's and at most
    // this many less one before it.
    static constexpr std::size_t kKeptStarts = 8;

    void attach(Host* host) {
        host_ = host;
        timer_.arm(host);
    }
    // Takes over every value of other's lesson and where it stands (the lesson's text and the kept
    // section starts are shared, not copied); this one's timer host stays, and its host
    // is told nothing (whoever copies a simulation re-arms the timers).
    void copyStateFrom(const LessonPlayer& other);
    // Two players are in the same place when every value is equal, the kept section starts by
    // what they hold; the host is wiring, not state, and never differs.
    friend bool operator==(const LessonPlayer&, const LessonPlayer&) = default;

    // Plays lesson (read by parseLesson without errors) from a freshly started simulation.
    void open(Simulation& sim, Scenario lesson);
    // Closes the lesson as End closes the demonstration: the network cleared, the speed Slow.
    void end(Simulation& sim);
    // Closes it without touching the network (the demonstration takes the panel).
    void close();
    // Past the cue the lesson waits at.
    void next(Simulation& sim);
    // Back to the start of the section before this one, or of this one, as the window was then.
    void previous(Simulation& sim);
    void replay(Simulation& sim);
    void onTimer(Simulation& sim);
    // Around each tick of the link clock. A line due at the tick's moment runs before it, as a
    // scenario's action does in the trace tool, whichever timer the host happens to fire first;
    // a quiet wait ends at the tick that leaves the network quiet.
    void beforeLinkTick(Simulation& sim);
    void afterLinkTick(Simulation& sim);

    [[nodiscard]] bool isOpen() const { return open_; }
    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] const std::string& caption() const { return caption_; }
    // What the panel shows: the title (with the part shown, "(2/4)"), then the caption.
    [[nodiscard]] const std::string& text() const { return text_; }
    // Next is there to press: at a cue, after a question, or at a task (as "Give up / show me").
    [[nodiscard]] bool waiting() const {
        return open_ &&
               (stage_ == Stage::AtCue || stage_ == Stage::Answered || (stage_ == Stage::AtTask && !task_.givingUp));
    }
    [[nodiscard]] bool finished() const { return open_ && stage_ == Stage::Done; }
    // Whether the start of the section before this one is kept.
    [[nodiscard]] bool canGoBack() const;
    [[nodiscard]] std::size_t section() const { return section_; }
    [[nodiscard]] std::size_t sections() const { return script_ ? script_->sectionStarts.size() : 0; }
    [[nodiscard]] const Timer& timer() const { return timer_; }

    // --- exercises: tasks, questions and expects (exercise.cpp) ---
    // What the learner has done so far, for the summary and the result file.
    struct Score {
        int expects = 0;
        int expectsHeld = 0;
        int tasks = 0;
        int tasksDone = 0;  // brought about by the learner, not shown after giving up
        int questions = 0;
        int questionsRight = 0;
        int hints = 0;
        Ms time = 0;  // since the lesson opened
        bool operator==(const Score&) const = default;
    };
    // One check, answer or hint, as the History tells it ("You answer Panel 4: right").
    struct Record {
        Ms at = 0;
        std::string words;
        ExerciseStep step = ExerciseStep::Check;
        bool ok = false;  // the answer right, the check held, the task done by the learner
        Pick pick = Pick::Choice;
        int answer = -1;  // the choice (from 0), the panel or the link answered
        int line = 0;     // the lesson's line: the check, the question's ask, the task's until
        bool operator==(const Record&) const = default;
    };
    [[nodiscard]] bool atTask() const { return open_ && stage_ == Stage::AtTask; }
    [[nodiscard]] bool givingUp() const { return atTask() && task_.givingUp; }
    // A question waits for the learner's answer; what kind of answer it takes.
    [[nodiscard]] bool atQuestion() const { return open_ && stage_ == Stage::AtQuestion; }
    [[nodiscard]] Pick questionPick() const { return question_.pick; }
    [[nodiscard]] const std::vector<std::string>& choices() const { return question_.choices; }
    // The learner's answer to the question: choice n (from 0), a panel or a link; ignored when no
    // question waits or it takes another kind.
    void answer(Simulation& sim, Pick kind, int n);
    [[nodiscard]] const Score& score() const { return score_; }
    [[nodiscard]] const std::vector<Record>& records() const { return records_; }
    // Whether the lesson asks or checks anything (its summary and result are worth showing).
    [[nodiscard]] bool isExercise() const { return exercise_; }
    // The summary the panel shows at the end: tasks done, questions right, hints used, time.
    [[nodiscard]] std::string summary() const;
    // The result file: the lesson's title, the learner's answers, the checks, and the run (a
    // scenario, given by the caller), as JSON.
    [[nodiscard]] std::string resultJson(std::string_view run) const;

private:
    enum class Stage : std::uint8_t { Running, Quiet, AtCue, Done, AtTask, AtQuestion, Answered };
    // What does not change while a lesson plays, shared by every copy of the player.
    struct Script {
        Scenario lesson;
        std::vector<std::size_t> sectionStarts;  // the first step of each section
    };
    struct SectionStart;
    // The starts kept, oldest first, of consecutive sections up to the current one; never changed
    // once made, so copies of the player share them.
    struct Starts {
        std::vector<std::shared_ptr<const SectionStart>> kept;
        bool operator==(const Starts& other) const;
    };
    // Shared, never changed: equal when they hold equal values.
    template <typename T>
    struct Shared : std::shared_ptr<const T> {
        using std::shared_ptr<const T>::shared_ptr;
        friend bool operator==(const Shared& a, const Shared& b) { return a.get() == b.get() || (a && b && *a == *b); }
    };
    // A pointer out of the player, to its host: wiring, so never part of its state.
    template <typename T>
    struct Wire {
        T* to = nullptr;
        Wire& operator=(T* p) {
            to = p;
            return *this;
        }
        operator T*() const { return to; }  // NOLINT(google-explicit-constructor): used as the pointer
        T* operator->() const { return to; }
        friend bool operator==(const Wire& /*a*/, const Wire& /*b*/) { return true; }
    };

    // Starts section s from its first line, on a simulation at that section's start; a start not
    // restored from the kept ones is kept.
    void startSection(Simulation& sim, std::size_t s, bool restored = false);
    // Carries out every line due by now, then sets the timer for what comes next.
    void advance(Simulation& sim);
    void perform(Simulation& sim, const Step& step);
    // The simulation as it was when section s started, from the kept start.
    void goTo(Simulation& sim, std::size_t s);
    void compose();

    struct TaskState {
        std::size_t until = 0;           // the until line
        std::vector<std::size_t> hints;  // its hint lines
        std::vector<bool> hintShown;
        std::size_t answerStart = 0;  // the answer block's lines [answerStart, answerEnd)
        std::size_t answerEnd = 0;
        std::size_t after = 0;  // the first line after the task
        Ms waited = 0;
        bool givingUp = false;
        std::size_t answerNext = 0;
        Ms answerClock = 0;
        std::string caption;  // the task's words, before any hint
        bool operator==(const TaskState&) const = default;
    };
    struct QuestionState {
        std::string asked;
        std::vector<std::string> choices;
        Pick pick = Pick::Choice;
        int correct = -1;
        std::string explain;
        int tries = 1;  // 0: any number
        int used = 0;
        int line = 0;
        std::size_t ask = 0;
        std::size_t after = 0;
        bool operator==(const QuestionState&) const = default;
    };
    struct Pending {
        std::size_t step = 0;
        Ms deadline = 0;
        bool operator==(const Pending&) const = default;
    };

    // An exercise's line reached: a task or question begins, an expect is checked.
    void performExercise(Simulation& sim, const Step& step);
    // The lesson's clock moved on by dt: tasks, hints, answers and expects looked at again.
    void exerciseTick(Simulation& sim, Ms dt);
    void giveUp(Simulation& sim);
    void taskOver(Simulation& sim, bool byLearner);
    void goOnAfter(Simulation& sim, std::size_t step);
    // Keeps a record and tells it on the run's events as an Exercise event.
    void record(Simulation& sim, std::string words, ExerciseStep step, bool ok, int line, Pick pick = Pick::Choice,
                int answer = -1);
    void composeTask();
    void composeQuestion(const std::string& outcome);
    void resetExercise();
    // Whether this is the first time the line at step counts for `what` (a bit): a section played
    // again after Previous or Replay asks its questions again, but the score counts each once.
    bool firstTime(std::size_t step, std::uint8_t what);

    std::shared_ptr<const Script> script_;
    Shared<Starts> starts_;
    Wire<Host> host_;
    bool exercise_ = false;
    TaskState task_;
    QuestionState question_;
    std::vector<Pending> expects_;
    Score score_;
    std::vector<Record> records_;
    std::vector<std::uint8_t> counted_;  // per step: kCounted, kScored
    bool open_ = false;
    Stage stage_ = Stage::Done;
    std::size_t section_ = 0;
    std::size_t next_ = 0;  // the step carried out next
    Ms clock_ = 0;          // time in the current segment (since the section's start or the quiet wait)
    Ms waited_ = 0;         // at a cue or in a quiet wait: for how long
    Ms quietLimit_ = 0;
    Ms dueAt_ = 0;              // Running: when the timer brings the next line, on the host's clock
    bool captionOpen_ = false;  // the last line carried out was a caption's: the next one adds to it
    std::string title_;
    std::string caption_;
    std::string text_;
    Timer timer_{TimerId::Lesson, Network::kLinkClockMs, false};
};

}  // namespace kelvara
