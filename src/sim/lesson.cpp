#include "sim/lesson.hpp"

#include "sim/commands.hpp"
#include "sim/simulation.hpp"
#include "vclock/virtual_host.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace kelvara {
namespace {

// Why a lesson may not have this command, or "": the program's end and the demonstration panel's
// controls stay with the person at the window.
std::string_view forbidden(const Command& c) {
    if (c.control == "mnuExit") return "a lesson cannot end the program; closing it is left to the user";
    if (c.control == "mnuDemo" || c.control == "cmdDemoRepeat" || c.control == "cmdDemoBack" ||
        c.control == "cmdDemoNext" || c.control == "cmdEndDemo" || c.control == "cmdChoice" || c.control == "fmPanel" ||
        c.control == "shpLink") {
        return "a lesson cannot use the demonstration panel's controls: the panel shows the lesson, and its "
               "buttons are the user's";
    }
    return {};
}

}  // namespace

Scenario parseLesson(std::string_view text, std::size_t maxErrors) {
    Scenario s = parseScenario(text, SIZE_MAX);
    for (const Step& st : s.steps) {
        if (st.verb != Verb::Command) continue;
        const std::string_view why = forbidden(commands()[static_cast<std::size_t>(st.command)]);
        if (!why.empty()) s.errors.push_back(ParseError{st.line, st.column, std::string(why)});
    }
    std::stable_sort(s.errors.begin(), s.errors.end(),
                     [](const ParseError& a, const ParseError& b) { return a.line < b.line; });
    if (s.errors.size() > maxErrors) {
        s.moreErrors = s.errors.size() - maxErrors;
        s.errors.resize(maxErrors);
    }
    return s;
}

std::string lessonErrors(std::string_view name, const Scenario& lesson) {
    std::string out;
    for (const ParseError& e : lesson.errors) {
        out += name;
        out += ':' + std::to_string(e.line) + ':' + std::to_string(e.column) + ": error: " + e.message + '\n';
    }
    if (lesson.moreErrors > 0) {
        out += name;
        out += ": ... and " + std::to_string(lesson.moreErrors) +
               (lesson.moreErrors == 1 ? " more error\n" : " more errors\n");
    }
    return out;
}

std::string lessonSizeProblem(std::string_view name, std::size_t bytes) {
    if (bytes <= kMaxScenarioBytes) return {};
    return std::string(name) + ": error: larger than " + std::to_string(kMaxScenarioBytes >> 20) + " MiB (" +
           std::to_string(kMaxScenarioBytes) + " bytes), the most a lesson may have; nothing was opened\n";
}

LessonFile readLessonFile(const std::string& path, std::string_view name) {
    LessonFile f;
    const std::string who(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        f.problem = who + ": error: cannot read it: " + std::strerror(errno) + '\n';
        return f;
    }
    if (S_ISDIR(st.st_mode)) {
        f.problem = who + ": error: a folder, not a lesson file\n";
        return f;
    }
    errno = 0;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        f.problem = who + ": error: cannot read it: " + std::strerror(errno != 0 ? errno : EIO) + '\n';
        return f;
    }
    // At most one byte more than a lesson may have: enough to tell, from a file of any size.
    const int why = readScenarioBytes(in, f.text);
    std::fclose(in);
    if (f.text.size() > kMaxScenarioBytes) {
        f.problem = lessonSizeProblem(name, f.text.size());
    } else if (why != 0) {
        f.problem = who + ": error: cannot read it: " + std::strerror(why) + '\n';
    }
    if (!f.problem.empty()) f.text.clear();
    return f;
}

std::string openLesson(Simulation& sim, std::string_view text, std::string_view name) {
    if (std::string problem = lessonSizeProblem(name, text.size()); !problem.empty()) return problem;
    Scenario lesson = parseLesson(text);
    if (!lesson.ok()) return lessonErrors(name, lesson);
    sim.lesson.open(sim, std::move(lesson));
    return {};
}

const BundledLesson* findBundledLesson(std::string_view name) {
    for (const BundledLesson& b : bundledLessons()) {
        if (b.name == name) return &b;
    }
    return nullptr;
}

// --- playing ---------------------------------------------------------------------------------------

void LessonPlayer::open(Simulation& sim, Scenario lesson) {
    close();
    lesson_ = std::move(lesson);
    sectionStarts_.assign(1, 0);
    startCaptions_.clear();
    waits_.clear();
    title_.clear();
    for (std::size_t i = 0; i < lesson_.steps.size(); ++i) {
        const Step& st = lesson_.steps[i];
        if (st.verb == Verb::Cue) sectionStarts_.push_back(i + 1);
        if (st.verb == Verb::Title) title_ = st.text;
    }
    open_ = true;
    caption_.clear();
    captionOpen_ = false;
    resetExercise();
    for (const Step& st : lesson_.steps) exercise_ = exercise_ || st.verb == Verb::Expect || isExerciseLine(st.verb);
    // A lesson is written for the window as it starts.
    sim.startAfresh(sim.host());
    startSection(sim, 0);
}

void LessonPlayer::copyStateFrom(const LessonPlayer& other) {
    Seek* const seek = seek_;
    Listener* const listener = listener_;
    RecordListener* const records = recordListener_;
    const Timer timer = timer_;
    *this = other;
    seek_ = seek;
    listener_ = listener;
    recordListener_ = records;
    timer_ = timer;
    timer_.copyStateFrom(other.timer_);
}

void LessonPlayer::close() {
    timer_.setEnabled(false);
    open_ = false;
    stage_ = Stage::Done;
    lesson_ = {};
    sectionStarts_.clear();
    startCaptions_.clear();
    waits_.clear();
    section_ = 0;
    next_ = 0;
    title_.clear();
    caption_.clear();
    text_.clear();
    resetExercise();
}

void LessonPlayer::end(Simulation& sim) {
    if (!open_) return;
    close();
    sim.run.cmdClear_Click();
    sim.run.mnuSlow_Click();
}

void LessonPlayer::next(Simulation& sim) {
    if (!waiting()) return;
    if (stage_ == Stage::AtTask) {
        giveUp(sim);
        return;
    }
    if (stage_ == Stage::Answered) {
        goOnAfter(sim, question_.after);
        return;
    }
    waits_.resize(section_);
    waits_.push_back(waited_);
    startSection(sim, section_ + 1);
}

void LessonPlayer::previous(Simulation& sim) {
    if (canGoBack()) goTo(sim, section_ - 1);
}

void LessonPlayer::replay(Simulation& sim) {
    if (open_) goTo(sim, section_);
}

void LessonPlayer::startSection(Simulation& sim, std::size_t s) {
    section_ = s;
    next_ = sectionStarts_[s];
    clock_ = 0;
    waited_ = 0;
    stage_ = Stage::Running;
    startCaptions_.resize(s);
    startCaptions_.push_back(caption_);
    captionOpen_ = false;
    advance(sim);
}

void LessonPlayer::advance(Simulation& sim) {
    const auto& steps = lesson_.steps;
    while (stage_ == Stage::Running && next_ < steps.size() && steps[next_].offset <= clock_) {
        perform(sim, steps[next_++]);
    }
    if (stage_ == Stage::Running && next_ >= steps.size()) stage_ = Stage::Done;
    switch (stage_) {
        case Stage::Running: timer_.restart(static_cast<int>(steps[next_].offset - clock_)); break;
        case Stage::Quiet:
        case Stage::AtCue:
        case Stage::AtTask:
        case Stage::AtQuestion:
        case Stage::Answered: timer_.restart(Network::kLinkClockMs); break;
        case Stage::Done: timer_.setEnabled(false); break;
    }
    compose();
}

void LessonPlayer::perform(Simulation& sim, const Step& step) {
    const bool caption = step.verb == Verb::Say || step.verb == Verb::Task;
    switch (step.verb) {
        case Verb::Command: {
            // A control the window would not take now does nothing, as a click on it would.
            const Command& c = commands()[static_cast<std::size_t>(step.command)];
            if (c.available(sim)) {
                if (listener_ != nullptr) listener_->onLessonCommand(c);
                c(sim);
            }
            break;
        }
        case Verb::Say:
            // Lines in a row are one paragraph, wrapped as the box allows; an empty one ends it.
            if (!captionOpen_) {
                caption_ = step.text;
            } else if (step.text.empty()) {
                caption_ += '\n';
            } else {
                if (!caption_.empty() && caption_.back() != '\n') caption_ += ' ';
                caption_ += step.text;
            }
            break;
        case Verb::RunUntilQuiet:
            if (sim.net.quiet()) {
                clock_ = 0;  // the times after it count from now
            } else {
                stage_ = Stage::Quiet;
                waited_ = 0;
                quietLimit_ = step.limit;
            }
            break;
        case Verb::Cue:
            stage_ = Stage::AtCue;
            waited_ = 0;
            break;
        case Verb::Task:
            // A task's words start a caption of their own; the says after it add to them.
            caption_ = step.text;
            break;
        case Verb::Expect:
        case Verb::Until:
        case Verb::Ask: performExercise(sim, step); break;
        case Verb::Hint:
        case Verb::AnswerStart:
        case Verb::AnswerEnd:
        case Verb::Choice:
        case Verb::Correct:
        case Verb::Explain:
        case Verb::Tries:  // read with their task or question
        case Verb::Title:
        case Verb::Run: break;  // a run line only moves the times after it on
    }
    captionOpen_ = caption || (captionOpen_ && step.verb == Verb::Title);
}

void LessonPlayer::onTimer(Simulation& sim) {
    if (!open_) {
        timer_.setEnabled(false);
        return;
    }
    const Ms dt = timer_.interval();
    const Stage before = stage_;
    if (before != Stage::Done) exerciseTick(sim, dt);
    if (stage_ != before) return;  // a task done: the lesson has gone on already
    switch (stage_) {
        case Stage::Running:
            clock_ += dt;
            advance(sim);
            break;
        case Stage::Quiet:
            // A quiet wait that reaches its limit lets the lesson go on: a class is watching.
            waited_ += dt;
            if (sim.net.quiet() || waited_ >= quietLimit_) {
                stage_ = Stage::Running;
                clock_ = 0;
                advance(sim);
            }
            break;
        case Stage::AtCue: waited_ += dt; break;
        case Stage::AtTask:
        case Stage::AtQuestion:
        case Stage::Answered: break;  // the exercise's own
        case Stage::Done: timer_.setEnabled(false); break;
    }
}

void LessonPlayer::goTo(Simulation& sim, std::size_t s) {
    timer_.setEnabled(false);
    if (seek_ != nullptr && seek_->toSection(sim, s)) {
        caption_ = startCaptions_[s];
        startSection(sim, s);
        return;
    }
    // The lesson again from the window's start, on a virtual clock: each section to its cue, the
    // cue waited at as long as it was, then on; the simulation then goes back onto its own host.
    const std::vector<Ms> waits = waits_;
    Host& own = sim.host();
    // The replay is not the run's: whoever watches the network or the lesson sees only its end.
    NetworkObserver* const observer = sim.net.observer();
    Listener* const listener = listener_;
    sim.net.setObserver(nullptr);
    listener_ = nullptr;
    VirtualHost clock;
    clock.setTimerSink([&sim](TimerId id) { sim.onTimer(id); });
    sim.startAfresh(clock);
    timer_.attach(&clock);
    caption_.clear();
    startSection(sim, 0);
    for (std::size_t i = 0; i < s && i < waits.size(); ++i) {
        clock.runUntilCondition([this] { return stage_ != Stage::Running && stage_ != Stage::Quiet; },
                                clock.now() + kMaxScenarioMs);
        if (stage_ != Stage::AtCue) break;
        clock.runFor(waits[i]);
        next(sim);
    }
    sim.attach(own);
    sim.net.setObserver(observer);
    listener_ = listener;
}

void LessonPlayer::compose() {
    text_ = title_;
    if (sections() > 1) {
        text_ += (text_.empty() ? "(" : "  (") + std::to_string(section_ + 1) + "/" + std::to_string(sections()) + ")";
    }
    if (!text_.empty() && !caption_.empty()) text_ += '\n';
    text_ += caption_;
    if (exercise_ && stage_ == Stage::Done) text_ += '\n' + summary();
}

}  // namespace kelvara
