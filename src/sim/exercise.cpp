// The exercise half of the lesson player: tasks the learner brings about with the window's own
// controls, questions answered by a choice or a click, hints after their wait, expects checked
// silently, and the score they make.

#include "engine/names.hpp"
#include "sim/commands.hpp"
#include "sim/lesson.hpp"
#include "sim/simulation.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace kelvara {
namespace {

// "3:25", or "1:02:03" from an hour on: the time a learner took, to the second.
std::string minutes(Ms ms) {
    // Integer division drops the part of a second, so 205999 ms gives s = 205 and reads "3:25".
    // From an hour on, 3723 s splits into 3723 / 3600 = 1, 62 % 60 = 2 and 3723 % 60 = 3, which
    // reads "1:02:03".
    const long long s = ms / 1000;
    char buf[32];
    if (s >= 3600) {
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
    }
    return buf;
}

void appendJson(std::string& out, std::string_view text) {
    out += '"';
    for (const char ch : text) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the test for
        // control characters below; the cast prevents that.
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7F) {
            // The escape takes six characters and the terminating zero, so eight bytes are enough.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += ch;
        }
    }
    out += '"';
}

// An answer in the learner's words: the choice as written, a panel or a link by its name.
std::string answerWords(Pick kind, int n, const std::vector<std::string>& choices) {
    // n counts from 0 while the learner sees choices from 1, so an index without a choice, such as
    // 7, reads "choice 8".
    switch (kind) {
        case Pick::Choice:
            return n >= 0 && static_cast<std::size_t>(n) < choices.size()
                       ? "\"" + choices[static_cast<std::size_t>(n)] + "\""
                       : "choice " + std::to_string(n + 1);
        case Pick::Panel: return panelName(n);
        case Pick::Link: return "link " + linkName(n);
    }
    return {};
}

// These are bits of one byte per step in counted_, so a step can be marked as counted first and as
// scored later; 3 means both.
constexpr std::uint8_t kCounted = 1;  // asked, set or checked
constexpr std::uint8_t kScored = 2;   // answered right, done, held

}  // namespace

// Gives true once per step and bit until resetExercise, and sets the bit as it does. The score's
// counters go up only behind this test, so a step performed again adds nothing to the totals.
bool LessonPlayer::firstTime(std::size_t step, std::uint8_t what) {
    if (!script_) return false;
    // The table is sized on first use after a reset; one of another length is replaced by zeros,
    // which forgets its marks.
    if (counted_.size() != script_->lesson.steps.size()) counted_.assign(script_->lesson.steps.size(), 0);
    if ((counted_[step] & what) != 0) return false;
    counted_[step] = static_cast<std::uint8_t>(counted_[step] | what);
    return true;
}

// The marks must go together with the score: with a zeroed score and the old marks kept, firstTime
// would refuse every step already seen and its counts would stay at 0.
void LessonPlayer::resetExercise() {
    counted_.clear();
    task_ = {};
    question_ = {};
    expects_.clear();
    score_ = {};
    records_.clear();
    exercise_ = false;
}

// Keeps the words in records_ with the lesson's time, and after that tells the run's events the
// same thing as numbers. The entry in records_ is made even when nobody listens to the events.
void LessonPlayer::record(Simulation& sim, std::string words, ExerciseStep step, bool ok, int line, Pick pick,
                          int answer) {
    records_.push_back(Record{score_.time, std::move(words), step, ok, pick, answer, line});
    // An event of the run, told in the History's list (the words are made again when shown).
    EventStream& events = sim.net.events();
    if (!events.listened()) return;
    RunEvent e;
    e.kind = EventKind::Exercise;
    e.detail = static_cast<std::uint8_t>(step);
    e.onward = ok ? 1 : 0;
    e.command = static_cast<std::uint16_t>(std::min(line, 65535));
    // Only an answer fills one of these fields, chosen by its kind; in the other exercise events
    // they all stay at -1.
    if (step == ExerciseStep::Answer) {
        if (pick == Pick::Panel) e.panel = static_cast<std::int8_t>(answer);
        if (pick == Pick::Link) e.link = static_cast<std::int8_t>(answer);
        if (pick == Pick::Choice) e.port = static_cast<std::int8_t>(answer);
    }
    e.tick = sim.net.tickCount();
    events.tell(e);
}

// Settles an expect at once or leaves it pending, and opens a task or a question by gathering the
// lines that belong to it. next_ is then put past those lines, so they are not performed as steps
// of their own.
void LessonPlayer::performExercise(Simulation& sim, const Step& step) {
    const auto& steps = script_->lesson.steps;
    // The index comes from the address, so step must be an element of the script's own vector; a
    // copy would give a meaningless index.
    const auto at = static_cast<std::size_t>(&step - steps.data());
    switch (step.verb) {
        case Verb::Expect: {
            if (firstTime(at, kCounted)) ++score_.expects;
            if (step.condition.holds(sim)) {
                if (firstTime(at, kScored)) ++score_.expectsHeld;
                record(sim, "The lesson checks " + step.condition.text() + ": it holds", ExerciseStep::Check, true,
                       step.line);
            } else if (step.limit > 0) {
                // Nothing is recorded yet: exerciseTick settles it later. A limit of 5000 met at
                // lesson time 12000 gives a deadline of 17000.
                expects_.push_back(Pending{at, score_.time + step.limit});
            } else {
                record(sim, "The lesson checks " + step.condition.text() + ": not so, " + step.condition.reason(sim),
                       ExerciseStep::Check, false, step.line);
            }
            break;
        }
        case Verb::Until: {
            task_ = {};
            task_.until = at;
            std::size_t i = at + 1;
            // Hints and lines marked as part of the answer may come in any order; the first line
            // that is neither ends the task's block and becomes the place to go on from.
            for (; i < steps.size() && (steps[i].verb == Verb::Hint || steps[i].answer); ++i) {
                if (steps[i].verb == Verb::Hint) task_.hints.push_back(i);
                if (steps[i].verb == Verb::AnswerStart) task_.answerStart = i;
                if (steps[i].verb == Verb::AnswerEnd) task_.answerEnd = i;
            }
            task_.after = i;
            task_.hintShown.assign(task_.hints.size(), false);
            // composeTask builds the caption anew from this saved text each time, so hints already
            // shown are not added twice.
            task_.caption = caption_;
            if (firstTime(at, kCounted)) ++score_.tasks;
            // Stage and next_ are set before the condition is tested, because taskOver ends in
            // goOnAfter, which sets both again. A condition that already holds ends the task at
            // once and counts as done by the learner.
            stage_ = Stage::AtTask;
            next_ = i;
            if (step.condition.holds(sim)) {
                taskOver(sim, true);
            } else {
                composeTask();
            }
            break;
        }
        case Verb::Ask: {
            question_ = {};
            question_.asked = step.text;
            question_.line = step.line;
            // An Ask step carries its kind of answer in command, and a Tries line its number in
            // limit.
            question_.pick = static_cast<Pick>(step.command);
            std::size_t i = at + 1;
            for (; i < steps.size() && (steps[i].verb == Verb::Choice || steps[i].verb == Verb::Correct ||
                                        steps[i].verb == Verb::Explain || steps[i].verb == Verb::Tries);
                 ++i) {
                const Step& s = steps[i];
                if (s.verb == Verb::Choice) question_.choices.push_back(s.text);
                if (s.verb == Verb::Correct) question_.correct = s.pick;
                if (s.verb == Verb::Explain) question_.explain = s.text;
                if (s.verb == Verb::Tries) question_.tries = static_cast<int>(s.limit);
            }
            question_.after = i;
            question_.ask = at;
            if (firstTime(at, kCounted)) ++score_.questions;
            stage_ = Stage::AtQuestion;
            next_ = i;
            composeQuestion({});
            break;
        }
        default: break;
    }
}

void LessonPlayer::composeTask() {
    caption_ = task_.caption;
    for (std::size_t h = 0; h < task_.hints.size(); ++h) {
        if (task_.hintShown[h]) caption_ += "\nHint: " + script_->lesson.steps[task_.hints[h]].text;
    }
    caption_ += task_.givingUp ? "\nHere is one way to do it." : "\n(Next: give up / show me)";
    captionOpen_ = false;
}

// An empty outcome means the question still waits for its first answer, and only then is the
// prompt to click shown. Choices are numbered from 1 here, while answer takes them from 0.
void LessonPlayer::composeQuestion(const std::string& outcome) {
    caption_ = question_.asked;
    if (question_.pick == Pick::Choice) {
        for (std::size_t c = 0; c < question_.choices.size(); ++c) {
            caption_ += '\n';
            caption_ += std::to_string(c + 1);
            caption_ += ") ";
            caption_ += question_.choices[c];
        }
    } else if (outcome.empty()) {
        caption_ += question_.pick == Pick::Panel ? "\n(Click a panel's frame.)" : "\n(Click a link.)";
    }
    if (!outcome.empty()) caption_ += "\n" + outcome;
    captionOpen_ = false;
}

// An answer of the wrong kind or out of range is dropped before it uses up a try or leaves a
// record.
void LessonPlayer::answer(Simulation& sim, Pick kind, int n) {
    if (!atQuestion() || kind != question_.pick) return;
    if (kind == Pick::Choice && (n < 0 || static_cast<std::size_t>(n) >= question_.choices.size())) return;
    if (kind != Pick::Choice && (n < 0 || n >= kPanels)) return;
    ++question_.used;
    const bool right = n == question_.correct;
    const std::string said = answerWords(kind, n, question_.choices);
    record(sim, "You answer " + said + (right ? ": right" : ": wrong"), ExerciseStep::Answer, right, question_.line,
           kind, n);
    // With tries at 2, the first wrong answer leaves "1 try left" and the second closes the
    // question. With tries at 0 only the right answer closes it, and the number left is not shown.
    const bool last = right || (question_.tries > 0 && question_.used >= question_.tries);
    if (!last) {
        const int left = question_.tries - question_.used;
        composeQuestion(
            "Not " + said + ". Try again" +
            (question_.tries > 0 ? " (" + std::to_string(left) + (left == 1 ? " try left)." : " tries left).") : "."));
        compose();
        return;
    }
    // A right answer scores in full even after wrong tries.
    if (right && firstTime(question_.ask, kScored)) ++score_.questionsRight;
    std::string outcome =
        right ? "Right: " + said + "."
              : "Not " + said + ": the answer is " + answerWords(kind, question_.correct, question_.choices) + ".";
    if (!question_.explain.empty()) outcome += " " + question_.explain;
    composeQuestion(outcome);
    // Unlike a finished task, an answered question does not go on by itself here: the outcome
    // stays in the caption, and next_ already points past the question's lines.
    stage_ = Stage::Answered;
    static_cast<void>(sim);
    compose();
}

// Without an answer block the task ends at once as not done. With one, the lesson performs the
// block's steps in exerciseTick, and a second call does nothing while that goes on.
void LessonPlayer::giveUp(Simulation& sim) {
    if (!atTask() || task_.givingUp) return;
    if (task_.answerEnd <= task_.answerStart) {
        record(sim, "You give up the task: " + script_->lesson.steps[task_.until].condition.text(),
               ExerciseStep::GaveUp, false, script_->lesson.steps[task_.until].line);
        taskOver(sim, false);
        return;
    }
    record(sim, "You give up the task; the lesson shows it: " + script_->lesson.steps[task_.until].condition.text(),
           ExerciseStep::GaveUp, false, script_->lesson.steps[task_.until].line);
    task_.givingUp = true;
    // Playing starts at the line after the block's start. Both clocks restart, so the steps'
    // offsets and the task's own limit count from the moment of giving up.
    task_.answerNext = task_.answerStart + 1;
    task_.answerClock = 0;
    task_.waited = 0;
    composeTask();
    // A tick of no length performs the steps with offset 0 right away. That can already end the
    // task, so the timer is restarted only if the task still waits.
    exerciseTick(sim, 0);
    if (atTask()) timer_.restart(host_, Network::kLinkClockMs);
    compose();
}

void LessonPlayer::taskOver(Simulation& sim, bool byLearner) {
    const Step& until = script_->lesson.steps[task_.until];
    if (byLearner) {
        if (firstTime(task_.until, kScored)) ++score_.tasksDone;
        record(sim, "Task done: " + until.condition.text(), ExerciseStep::TaskDone, true, until.line);
    } else {
        record(sim, "Task not done by you: " + until.condition.text(), ExerciseStep::TaskDone, false, until.line);
    }
    caption_ = byLearner ? "Well done." : "That is one way to do it.";
    captionOpen_ = false;
    goOnAfter(sim, task_.after);
}

void LessonPlayer::goOnAfter(Simulation& sim, std::size_t step) {
    // The lines after a task or a question count their times from now.
    stage_ = Stage::Running;
    next_ = step;
    clock_ = 0;
    advance(sim);
}

// Adds dt to the lesson's time, settles pending expects whatever the stage, and then moves an open
// task on: answer steps first, then its condition, its time limit and its hints.
void LessonPlayer::exerciseTick(Simulation& sim, Ms dt) {
    score_.time += dt;
    for (std::size_t i = 0; i < expects_.size();) {
        const Step& s = script_->lesson.steps[expects_[i].step];
        // The condition is tested before the deadline, so one that comes true in the very tick of
        // the deadline still counts as held.
        if (s.condition.holds(sim)) {
            if (firstTime(expects_[i].step, kScored)) ++score_.expectsHeld;
            record(sim, "The lesson checks " + s.condition.text() + ": it holds", ExerciseStep::Check, true, s.line);
        } else if (score_.time >= expects_[i].deadline) {
            record(sim, "The lesson checks " + s.condition.text() + ": not so, " + s.condition.reason(sim),
                   ExerciseStep::Check, false, s.line);
        } else {
            ++i;
            continue;
        }
        // Erasing moves the next entry to index i, which is why i goes up only for an entry that
        // stays.
        expects_.erase(expects_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!atTask()) return;
    task_.waited += dt;
    const Step& until = script_->lesson.steps[task_.until];
    if (task_.givingUp) {
        task_.answerClock += dt;
        const auto& steps = script_->lesson.steps;
        // Performs every step that is due, so a long dt can take several. The loop stops at the
        // first step not yet due, so offsets have to rise through the block.
        while (task_.answerNext < task_.answerEnd && steps[task_.answerNext].offset <= task_.answerClock) {
            perform(sim, steps[task_.answerNext++]);
        }
    }
    // Tested after the answer's steps, so the step that brings the condition about ends the task
    // in the same tick. Once the learner has given up, it earns no point.
    if (until.condition.holds(sim)) {
        taskOver(sim, !task_.givingUp);
        return;
    }
    // An answer that did not bring it about (the learner changed something meanwhile) lets the
    // lesson go on once the task's own time has passed.
    if (task_.givingUp && task_.answerNext >= task_.answerEnd && task_.waited >= until.limit) {
        taskOver(sim, false);
        return;
    }
    bool shown = false;
    for (std::size_t h = 0; h < task_.hints.size(); ++h) {
        // Each hint waits for its own limit, counted from the start of the task, and one tick can
        // show several. None is added while the answer is being played.
        if (!task_.hintShown[h] && !task_.givingUp && task_.waited >= script_->lesson.steps[task_.hints[h]].limit) {
            task_.hintShown[h] = true;
            if (firstTime(task_.hints[h], kCounted)) ++score_.hints;
            record(sim, "Hint: " + script_->lesson.steps[task_.hints[h]].text, ExerciseStep::Hint, true,
                   script_->lesson.steps[task_.hints[h]].line);
            shown = true;
        }
    }
    if (shown) {
        composeTask();
        compose();
    }
}

// The totals count what the lesson has reached, not all that its script holds. Tasks, questions
// and checks are left out when there were none; hints and time are always told.
std::string LessonPlayer::summary() const {
    std::string out = "Done.";
    if (score_.tasks > 0)
        out += " Tasks done: " + std::to_string(score_.tasksDone) + " of " + std::to_string(score_.tasks) + ".";
    if (score_.questions > 0) {
        out += " Questions right: " + std::to_string(score_.questionsRight) + " of " +
               std::to_string(score_.questions) + ".";
    }
    out += " Hints used: " + std::to_string(score_.hints) + ".";
    if (score_.expects > 0) {
        out += " Checks held: " + std::to_string(score_.expectsHeld) + " of " + std::to_string(score_.expects) + ".";
    }
    out += " Time: " + minutes(score_.time) + ".";
    return out;
}

// Numbers are written bare and every text from outside goes through appendJson. run becomes one
// JSON string, so a run of several lines stays a single value.
std::string LessonPlayer::resultJson(std::string_view run) const {
    std::string out = "{\n  \"title\": ";
    appendJson(out, title_);
    out += ",\n  \"finished\": ";
    out += finished() ? "true" : "false";
    out +=
        ",\n  \"tasks\": " + std::to_string(score_.tasks) + ",\n  \"tasksDone\": " + std::to_string(score_.tasksDone);
    out += ",\n  \"questions\": " + std::to_string(score_.questions) +
           ",\n  \"questionsRight\": " + std::to_string(score_.questionsRight);
    out += ",\n  \"hints\": " + std::to_string(score_.hints);
    out += ",\n  \"checks\": " + std::to_string(score_.expects) +
           ",\n  \"checksHeld\": " + std::to_string(score_.expectsHeld);
    out += ",\n  \"ms\": " + std::to_string(score_.time);
    out += ",\n  \"summary\": ";
    appendJson(out, summary());
    out += ",\n  \"record\": [";
    for (std::size_t i = 0; i < records_.size(); ++i) {
        // The comma goes before each entry but the first, since JSON allows none after the last.
        out += i == 0 ? "\n    " : ",\n    ";
        out += "{\"ms\": " + std::to_string(records_[i].at) + ", \"words\": ";
        appendJson(out, records_[i].words);
        out += '}';
    }
    // Without records the bracket closes on the same line, giving an empty array.
    out += records_.empty() ? "],\n  \"run\": " : "\n  ],\n  \"run\": ";
    appendJson(out, run);
    out += "\n}\n";
    return out;
}

}  // namespace kelvara
