#include "sim/lesson.hpp"

#include "sim/catalogue.hpp"
#include "sim/commands.hpp"
#include "sim/simulation.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kelvara {
namespace {

// Why a lesson may not have this command, or "": the program's end and the demonstration panel's
// controls stay with the person at the window.
std::string_view forbidden(const Command& c) { return factsOf(c.control).lessonRefusal; }

}  // namespace

// The window as it was when a section started (its lesson player aside), and the caption then.
struct LessonPlayer::SectionStart {
    std::size_t section = 0;
    std::string caption;
    Simulation::State state;
    friend bool operator==(const SectionStart&, const SectionStart&) = default;
};

bool LessonPlayer::Starts::operator==(const Starts& other) const {
    return std::equal(kept.begin(), kept.end(), other.kept.begin(), other.kept.end(),
                      [](const auto& x, const auto& y) { return x == y || *x == *y; });
}

Scenario parseLesson(std::string_view text, std::size_t maxErrors) {
    Scenario s = parseScenario(text, maxErrors, forbidden);
    if (s.ok() && s.steps.empty()) {
        // Nothing but blank lines and comments would open a blank panel that waits for nothing.
        s.errors.push_back(ParseError{0, 0, "the lesson is empty: it has no line but blank ones and comments"});
    }
    return s;
}

std::string lessonErrors(std::string_view name, const Scenario& lesson) {
    std::string out;
    for (const ParseError& e : lesson.errors) {
        out += name;
        // An error of the whole lesson has no line of its own.
        if (e.line > 0) out += ':' + std::to_string(e.line) + ':' + std::to_string(e.column);
        out += ": error: " + e.message + '\n';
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

namespace {

// Why a file of this kind is not read as a lesson, or "" for a regular file: a FIFO or a device
// could keep the reader waiting for ever, or never end.
std::string notALessonFile(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "a folder, not a lesson file";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe), not a lesson file";
    if (S_ISSOCK(mode)) return "a socket, not a lesson file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a lesson file";
    return "not a regular file, so not a lesson file";
}

}  // namespace

LessonFile readLessonFile(const std::string& path, std::string_view name) {
    LessonFile f;
    const std::string who(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        f.problem = who + ": error: cannot read it: " + std::strerror(errno) + '\n';
        return f;
    }
    if (const std::string why = notALessonFile(st.st_mode); !why.empty()) {
        f.problem = who + ": error: " + why + '\n';
        return f;
    }
    // Not waiting on what the name stands for by the time it is opened (a FIFO put in its place
    // would block an ordinary open until a writer came): it is looked at again once open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        f.problem = who + ": error: cannot read it: " + std::strerror(errno) + '\n';
        return f;
    }
    std::string changed;
    if (::fstat(fd, &st) != 0) {
        changed = std::string("cannot read it: ") + std::strerror(errno);
    } else {
        changed = notALessonFile(st.st_mode);
    }
    if (!changed.empty()) {
        f.problem = who + ": error: " + changed + '\n';
        ::close(fd);
        return f;
    }
    std::FILE* in = ::fdopen(fd, "rb");
    if (in == nullptr) {
        f.problem = who + ": error: cannot read it: " + std::strerror(errno != 0 ? errno : EIO) + '\n';
        ::close(fd);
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

const BundledLesson* findBundledLesson(std::string_view name) {
    for (const BundledLesson& b : bundledLessons()) {
        if (b.name == name) return &b;
    }
    return nullptr;
}

// --- playing ---------------------------------------------------------------------------------------

void LessonPlayer::open(Simulation& sim, Scenario lesson) {
    close();
    auto script = std::make_shared<Script>();
    script->lesson = std::move(lesson);
    script->sectionStarts.assign(1, 0);
    title_.clear();
    for (std::size_t i = 0; i < script->lesson.steps.size(); ++i) {
        const Step& st = script->lesson.steps[i];
        if (st.verb == Verb::Cue) script->sectionStarts.push_back(i + 1);
        if (st.verb == Verb::Title) title_ = st.text;
    }
    script_ = std::move(script);
    open_ = true;
    caption_.clear();
    captionOpen_ = false;
    resetExercise();
    for (const Step& st : script_->lesson.steps)
        exercise_ = exercise_ || st.verb == Verb::Expect || isExerciseLine(st.verb);
    // A lesson is written for the window as it starts.
    sim.startAfresh(sim.host());
    startSection(sim, 0);
}

void LessonPlayer::copyStateFrom(const LessonPlayer& other) {
    const auto host = host_;
    *this = other;
    host_ = host;
}

void LessonPlayer::close() {
    timer_.setEnabled(host_, false);
    open_ = false;
    stage_ = Stage::Done;
    script_.reset();
    starts_.reset();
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
    sim.run.clear();
    sim.run.setSlowSpeed();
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
    startSection(sim, section_ + 1);
}

bool LessonPlayer::canGoBack() const { return open_ && section_ > 0 && starts_ && starts_->kept.size() >= 2; }

void LessonPlayer::previous(Simulation& sim) {
    if (canGoBack()) goTo(sim, section_ - 1);
}

void LessonPlayer::replay(Simulation& sim) {
    if (open_) goTo(sim, section_);
}

void LessonPlayer::startSection(Simulation& sim, std::size_t s, bool restored) {
    if (!restored) {
        // The window as it is now, all but the lesson: what Previous and Replay go back to.
        auto start = std::make_shared<SectionStart>();
        start->section = s;
        start->caption = caption_;
        start->state = sim.state();
        auto starts = std::make_shared<Starts>();
        if (starts_) {
            const auto& kept = starts_->kept;
            const std::size_t from = kept.size() >= kKeptStarts ? kept.size() - kKeptStarts + 1 : 0;
            starts->kept.reserve(kKeptStarts);
            starts->kept.assign(kept.begin() + static_cast<std::ptrdiff_t>(from), kept.end());
        }
        starts->kept.push_back(std::move(start));
        starts_ = std::move(starts);
    }
    section_ = s;
    next_ = script_->sectionStarts[s];
    clock_ = 0;
    waited_ = 0;
    stage_ = Stage::Running;
    captionOpen_ = false;
    advance(sim);
}

void LessonPlayer::advance(Simulation& sim) {
    const auto& steps = script_->lesson.steps;
    while (stage_ == Stage::Running && next_ < steps.size() && steps[next_].offset <= clock_) {
        perform(sim, steps[next_++]);
    }
    if (stage_ == Stage::Running && next_ >= steps.size()) stage_ = Stage::Done;
    switch (stage_) {
        case Stage::Running: {
            // An expect with time left is looked at every tick of the link clock meanwhile.
            const Ms wait = steps[next_].offset - clock_;
            timer_.restart(host_,
                           static_cast<int>(expects_.empty() ? wait : std::min<Ms>(wait, Network::kLinkClockMs)));
            dueAt_ = sim.host().now() + timer_.interval();
            break;
        }
        case Stage::Quiet:
        case Stage::AtCue:
        case Stage::AtTask:
        case Stage::AtQuestion:
        case Stage::Answered: timer_.restart(host_, Network::kLinkClockMs); break;
        case Stage::Done: timer_.setEnabled(host_, false); break;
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
                // The lesson's command is the run's like a click: the History's list shows it as one.
                if (sim.net.events().listened()) {
                    RunEvent e;
                    e.command = static_cast<std::uint16_t>(&c - commands().data());
                    e.detail = kByLesson;
                    e.tick = sim.net.tickCount();
                    sim.net.events().tell(e);
                }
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
        timer_.setEnabled(host_, false);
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
        case Stage::Done: timer_.setEnabled(host_, false); break;
    }
}

void LessonPlayer::beforeLinkTick(Simulation& sim) {
    if (open_ && stage_ == Stage::Running && timer_.enabled() && sim.host().now() >= dueAt_) onTimer(sim);
}

void LessonPlayer::afterLinkTick(Simulation& sim) {
    if (!open_ || stage_ != Stage::Quiet || !sim.net.quiet()) return;
    stage_ = Stage::Running;
    clock_ = 0;
    advance(sim);
}

void LessonPlayer::goTo(Simulation& sim, std::size_t s) {
    // The kept starts run up to the current section, one a section.
    const auto& kept = starts_->kept;
    const std::size_t oldest = kept.front()->section;
    if (s < oldest || s > section_) return;
    const std::size_t keep = s - oldest + 1;
    const std::shared_ptr<const SectionStart> start = kept[keep - 1];
    if (keep < kept.size()) {
        auto starts = std::make_shared<Starts>();
        starts->kept.assign(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(keep));
        starts_ = std::move(starts);
    }
    timer_.setEnabled(host_, false);
    sim.setState(start->state);
    // The timers start afresh on the simulation's own host, as at any start of a section.
    sim.attach(sim.host());
    caption_ = start->caption;
    startSection(sim, s, true);
}

void LessonPlayer::compose() {
    text_ = title_;
    if (sections() > 1) {
        text_ += (text_.empty() ? "(" : "  (") + std::to_string(section_ + 1) + "/" + std::to_string(sections()) + ")";
    }
    // Next stays grey while the section's timed lines play: the title line says why.
    if (stage_ == Stage::Running || stage_ == Stage::Quiet) text_ += text_.empty() ? "playing\u2026" : " playing\u2026";
    if (!text_.empty() && !caption_.empty()) text_ += '\n';
    text_ += caption_;
    if (exercise_ && stage_ == Stage::Done) text_ += '\n' + summary();
}

}  // namespace kelvara
