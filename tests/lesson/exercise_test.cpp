// Exercises in a lesson: a task waits for the learner and shows its hints after their wait, Next
// gives up and plays the answer, a question marks answers right or wrong, and the score, the
// summary and the result file tell what happened.

#include "history/words.hpp"
#include "sim/commands.hpp"
#include "sim/lesson.hpp"
#include "sim/simulation.hpp"
#include "sim_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelvara {
namespace {

using test::VirtualSim;

// Drives lesson texts through a simulation on a virtual clock and checks what the learner would
// see and what gets recorded. Each playing test opens a text through the history, takes a
// reference to the simulation's one lesson player, then alternates clicks or answers with runs of
// the clock. The same run is read back in several forms: panel text, score, records, history
// events and result JSON. Order matters, since a line's time counts from the moment the task or
// wait before it ended. The last test only parses, and checks where errors are reported.
constexpr const char* kTask =
    "title Break a link\n"
    "+2s task Break the link between Panel 3 and Panel 6.\n"
    "until link 3-6 broken\n"
    "hint after 2s The button sits on the link.\n"
    "answer\n"
    "  +500ms break 3-6\n"
    "end answer\n"
    "+1s say Next part.\n";

// The learner clicks a control, as the window does through the command it raises.
void click(VirtualSim& s, const char* name) {
    // The lookup takes the simulation as well as the name, so a click must come after the clock
    // has reached the state it needs. A failed ASSERT here returns from click only; the calling
    // test carries on.
    const Command* c = commandFor(name, *s.sim);
    ASSERT_NE(c, nullptr) << name;
    // A greyed control fails the test instead of being run anyway, so each click also checks that
    // the learner could press it at that moment.
    ASSERT_TRUE(c->available(*s.sim)) << name;
    (*c)(*s.sim);
}

// Compares the whole sentence, not a part of it, and ignores where in the records it stands; order
// is checked separately where it matters.
bool recorded(const LessonPlayer& l, const std::string& words) {
    return std::any_of(l.records().begin(), l.records().end(), [&](const auto& r) { return r.words == words; });
}

TEST(Exercise, ATaskWaitsForTheLearnerShowsItsHintAndGoesOnWhenDone) {
    VirtualSim s;
    ASSERT_EQ(s.history->openLesson(kTask, "x"), "");
    // A reference into the simulation, not a copy, so each check below reads the player as it is
    // after the latest run or click.
    const LessonPlayer& l = s.sim->lesson;
    s.host.runFor(2000);
    ASSERT_TRUE(l.atTask());
    EXPECT_TRUE(l.waiting()) << "Next is there, as Give up / show me";
    EXPECT_NE(l.text().find("Break the link between Panel 3 and Panel 6.\n(Next: give up / show me)"),
              std::string::npos)
        << l.text();
    // The task came at 2000 ms and its hint is due 2 s later, at 4000. This stops at 3975, one 25
    // ms step short, and the next run lands on it.
    s.host.runFor(1975);
    EXPECT_EQ(l.text().find("Hint:"), std::string::npos) << "no hint before its wait";
    s.host.runFor(25);
    EXPECT_NE(l.text().find("Hint: The button sits on the link."), std::string::npos) << l.text();
    EXPECT_EQ(l.score().hints, 1);
    // The task waits however long the learner takes.
    s.host.runFor(120'000);
    ASSERT_TRUE(l.atTask());
    // Links are numbered from 0 here but named by their panels in the text: index 2 is link 3-6,
    // index 0 is link 1-2.
    click(s, "cmdBreakLink(2)");
    // The click only breaks the link; the player gets one 25 ms step of the clock to find the
    // condition met.
    s.host.runFor(25);
    EXPECT_FALSE(l.atTask());
    EXPECT_EQ(l.caption(), "Well done.");
    EXPECT_TRUE(recorded(l, "Task done: link 3-6 broken"));
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < s.history->events().size(); ++i) {
        const RunEvent& e = s.history->events()[i];
        // The run's events hold other kinds too, such as the broken link, so only the exercise
        // ones are kept, in order.
        if (e.kind == EventKind::Exercise) listed.push_back(words::describe(e));
    }
    // A task is named by the line of its "until", 3, not by its "task" line, 2.
    const std::vector<std::string> inList = {"The lesson gives the hint on line 4", "You do the task of line 3"};
    EXPECT_EQ(listed, inList);
    s.host.runFor(1000);
    EXPECT_EQ(l.caption(), "Next part.") << "the lines after a task count from the moment it is done";
    ASSERT_TRUE(l.finished());
    EXPECT_EQ(l.score().tasks, 1);
    EXPECT_EQ(l.score().tasksDone, 1);
    // The clock stands at 2000 + 1975 + 25 + 120000 + 25 + 1000 = 125025 ms, shown as 2:05.
    EXPECT_NE(l.text().find("Done. Tasks done: 1 of 1. Hints used: 1. Time: 2:05."), std::string::npos) << l.text();
}

TEST(Exercise, GivingUpPlaysTheAnswerAndCountsTheTaskAsNotDone) {
    VirtualSim s;
    ASSERT_EQ(s.history->openLesson(kTask, "x"), "");
    LessonPlayer& l = s.sim->lesson;
    s.host.runFor(2000);
    click(s, "cmdDemoNext");
    EXPECT_TRUE(l.givingUp());
    EXPECT_FALSE(l.waiting()) << "Next is not pressed twice while the answer plays";
    // The answer's +500ms counts from the click, so the break is due at 2500 ms. The checks at
    // 2475 and 2525 stand on either side of it.
    s.host.runFor(475);
    EXPECT_FALSE(s.sim->links.broken(2)) << "the answer's lines keep their times";
    s.host.runFor(50);
    EXPECT_TRUE(s.sim->links.broken(2)) << "the answer block broke the link";
    EXPECT_FALSE(l.atTask());
    EXPECT_EQ(l.caption(), "That is one way to do it.");
    EXPECT_EQ(l.score().tasksDone, 0);
    EXPECT_EQ(l.score().hints, 0) << "no hint while the answer shows";
    EXPECT_TRUE(recorded(l, "You give up the task; the lesson shows it: link 3-6 broken"));

    // A task with no answer block goes straight on.
    ASSERT_EQ(s.history->openLesson("task Do it.\nuntil link 1-2 broken\nsay After.\n", "x"), "");
    // Neither the task nor the "say" has a time, so the click alone carries the lesson to "After."
    // and the clock need not run.
    click(s, "cmdDemoNext");
    EXPECT_EQ(l.caption(), "After.");
    // Giving up does not make the condition true: link 1-2 is still whole although the lesson has
    // passed the task.
    EXPECT_FALSE(s.sim->links.broken(0));
}

// The first question allows two tries; the second has no "tries" line and so gets one. No line has
// a time, so the first question is up as soon as the lesson opens.
constexpr const char* kQuestions =
    "title Questions\n"
    "ask Which panel is beside the break?\n"
    "choice Panel 2\n"
    "choice Panel 6\n"
    "correct 2\n"
    "explain It is at the link's end.\n"
    "tries 2\n"
    "ask Click the panel that sent the fire. pick panel\n"
    "correct panel 1\n"
    "say End.\n";

TEST(Exercise, AQuestionMarksAnswersRightOrWrongWithItsTries) {
    VirtualSim s;
    ASSERT_EQ(s.history->openLesson(kQuestions, "x"), "");
    LessonPlayer& l = s.sim->lesson;
    ASSERT_TRUE(l.atQuestion());
    EXPECT_FALSE(l.waiting()) << "Next waits for an answer";
    EXPECT_NE(l.text().find("Which panel is beside the break?\n1) Panel 2\n2) Panel 6"), std::string::npos);
    l.answer(*s.sim, Pick::Panel, 5);  // not this question's kind of answer: nothing
    EXPECT_TRUE(l.records().empty());
    // Answers count from 0 while the text counts from 1: 0 is "Panel 2", the first choice, and
    // "correct 2" is index 1. One try being left after this shows that the ignored panel answer
    // used none.
    l.answer(*s.sim, Pick::Choice, 0);
    EXPECT_TRUE(l.atQuestion()) << "a second try";
    EXPECT_NE(l.caption().find("Not \"Panel 2\". Try again (1 try left)."), std::string::npos) << l.caption();
    l.answer(*s.sim, Pick::Choice, 1);
    EXPECT_FALSE(l.atQuestion());
    EXPECT_NE(l.caption().find("Right: \"Panel 6\". It is at the link's end."), std::string::npos) << l.caption();
    EXPECT_TRUE(l.waiting());
    s.host.runFor(5000);
    EXPECT_FALSE(l.atQuestion()) << "the explanation stays until Next";
    click(s, "cmdDemoNext");

    ASSERT_TRUE(l.atQuestion());
    EXPECT_EQ(l.questionPick(), Pick::Panel);
    // Index 3 is Panel 4. With its only try gone, the question closes and the caption gives the
    // right answer.
    l.answer(*s.sim, Pick::Panel, 3);  // one try only
    EXPECT_NE(l.caption().find("Not Panel 4: the answer is Panel 1."), std::string::npos) << l.caption();
    l.answer(*s.sim, Pick::Panel, 0);  // too late: nothing changes
    click(s, "cmdDemoNext");
    EXPECT_TRUE(l.finished());
    const std::vector<std::string> said = {"You answer \"Panel 2\": wrong", "You answer \"Panel 6\": right",
                                           "You answer Panel 4: wrong"};
    // Three records, not five: the answer of the wrong kind and the late one left none. The size
    // is asserted first because the loop indexes both lists.
    ASSERT_EQ(l.records().size(), said.size());
    for (std::size_t i = 0; i < said.size(); ++i) EXPECT_EQ(l.records()[i].words, said[i]);
    EXPECT_EQ(l.score().questions, 2);
    // The first question counts as right although it took the second try; the second does not, as
    // its late right answer was ignored.
    EXPECT_EQ(l.score().questionsRight, 1);
    // Each answer is an event of the run, in the History's list.
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < s.history->events().size(); ++i) {
        const RunEvent& e = s.history->events()[i];
        if (e.kind == EventKind::Exercise) listed.push_back(words::describe(e));
    }
    // The events name a choice by its number, where the player's records quote its words.
    const std::vector<std::string> inList = {"You answer choice 1: wrong", "You answer choice 2: right",
                                             "You answer Panel 4: wrong"};
    EXPECT_EQ(listed, inList);
    EXPECT_NE(l.text().find("Questions right: 1 of 2."), std::string::npos) << l.text();

    // Played again from its start, the lesson asks again, and the score counts each question once.
    click(s, "cmdDemoRepeat");
    ASSERT_TRUE(l.atQuestion());
    l.answer(*s.sim, Pick::Choice, 1);
    click(s, "cmdDemoNext");
    l.answer(*s.sim, Pick::Panel, 0);
    click(s, "cmdDemoNext");
    ASSERT_TRUE(l.finished());
    // Counting both passes would give 4 questions with 3 right; the score holds only the second
    // pass's answers.
    EXPECT_EQ(l.score().questions, 2);
    EXPECT_EQ(l.score().questionsRight, 2);
}

// Two of the three checks can hold: the fire shows on Panel 1 at once and reaches every panel
// within 10 s, but nothing breaks link 1-2. The quotes in the title are there to be escaped in the
// JSON.
TEST(Exercise, ExpectsAreCheckedSilentlyAndTheResultTellsEverything) {
    VirtualSim s;
    ASSERT_EQ(s.history->openLesson("title Checks \"quoted\"\n"
                                    "fire 1\n"
                                    "expect panel 1 shows fire from 1\n"
                                    "expect every panel shows fire from 1 within 10s\n"
                                    "expect link 1-2 broken\n"
                                    "+12s say End.\n",
                                    "x"),
              "");
    const LessonPlayer& l = s.sim->lesson;
    s.host.runFor(13'000);
    ASSERT_TRUE(l.finished());
    EXPECT_EQ(l.caption(), "End.") << "a check shows nothing in the panel";
    EXPECT_EQ(l.score().expects, 3);
    EXPECT_EQ(l.score().expectsHeld, 2);
    EXPECT_TRUE(
        recorded(l, "The lesson checks link 1-2 broken: not so, the link between Panel 1 and Panel 2 is working"));
    // Decided when it came to hold, not at the lesson's next line 12 s on.
    const auto every = std::find_if(l.records().begin(), l.records().end(),
                                    [](const auto& r) { return r.words.find("every panel") != std::string::npos; });
    // Must stop the test here, as the next line reads through the iterator.
    ASSERT_NE(every, l.records().end());
    EXPECT_LT(every->at, 8000);
    // The run's text is handed in by the caller and comes back as the "run" string, its line end
    // written as \n.
    const std::string json = l.resultJson("at 0 fire 1\n");
    for (const char* part : {"\"title\": \"Checks \\\"quoted\\\"\"", "\"checks\": 3", "\"checksHeld\": 2",
                             "\"words\": \"The lesson checks panel 1 shows fire from 1: it holds\"",
                             "\"run\": \"at 0 fire 1\\n\"", "\"finished\": true"}) {
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
    }
}

// One faulty lesson: its text, the line of the first error counted from 1, and a part of that
// error's message.
struct BadLine {
    const char* text;
    int line;
    const char* message;
};

TEST(Exercise, ExerciseLinesOutOfPlaceAreErrors) {
    const std::vector<BadLine> cases = {
        {"until link 1-2 broken\n", 1, "\"until\" follows a task line"},
        {"task Do it.\nfire 1\n", 1, "a task needs an \"until CONDITION\" line"},
        {"task Do it.\n", 1, "a task needs an \"until CONDITION\" line"},
        {"task Do it.\nuntil link 1-2 broken\nanswer\nsay no\nend answer\n", 4, "an answer block holds commands"},
        {"task Do it.\nuntil link 1-2 broken\nanswer\nbreak 1-2\n", 3, "no \"end answer\""},
        {"task Do it.\nuntil link 1-2 broken\n+1s hint Late.\n", 3, "takes no time"},
        {"hint Why.\n", 1, "follows a task's \"until\" line"},
        {"ask Which?\nchoice A\ncorrect 1\n", 1, "at least two \"choice\" lines"},
        {"ask Which?\nchoice A\nchoice B\n", 1, "no \"correct\" line"},
        {"ask Which?\nchoice A\nchoice B\ncorrect 3\n", 4, "there is no choice 3"},
        {"ask Which? pick panel\ncorrect link 1-2\n", 2, "asks for a panel"},
        {"ask Which? pick link\ncorrect link 1-3\n", 2, "not neighbours"},
        {"ask Which? pick link\nchoice A\ncorrect link 1-2\n", 2, "answered by a click has no choices"},
        {"choice A\n", 1, "follows an \"ask\" line"},
        {"ask Which? pick panel\ncorrect panel 1\ntries 0\n", 3, "a number of tries 1-9"},
        {"ask Which? pick panel\ncorrect panel 1\nlesson pick panel 1\n", 3, "cannot answer its own questions"},
        {"lesson answer 1\n", 1, "cannot answer its own questions"},
    };
    for (const BadLine& c : cases) {
        const Scenario s = parseLesson(c.text);
        // Guards errors[0] below. Only the first error is compared, so a case may give more.
        ASSERT_FALSE(s.errors.empty()) << c.text;
        EXPECT_EQ(s.errors[0].line, c.line) << c.text << s.errors[0].message;
        EXPECT_NE(s.errors[0].message.find(c.message), std::string::npos) << c.text << s.errors[0].message;
    }
}

}  // namespace
}  // namespace kelvara
