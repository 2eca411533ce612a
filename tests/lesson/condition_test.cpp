// The condition language: what it reads and the errors it gives, and what it decides on scripted
// runs, told in the words the trace and the lesson panel show.

#include "sim/condition.hpp"

#include "sim/lesson.hpp"
#include "sim/scenario.hpp"
#include "sim/simulation.hpp"
#include "sim_fixture.hpp"
#include "trace/runner.hpp"
#include "web/session.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvara {
namespace {

// The check events of a run, in the order decided.
std::vector<trace::Event> checks(const std::string& text) {
    const Scenario s = parseScenario(text);
    EXPECT_TRUE(s.ok()) << text << ": " << (s.errors.empty() ? "" : s.errors[0].message);
    std::vector<trace::Event> out;
    for (const trace::Event& e : trace::runScenario(s).events) {
        if (e.isCheck) out.push_back(e);
    }
    return out;
}

struct Decided {
    const char* run;        // the scenario before the check
    const char* condition;  // checked at its end
    bool holds;
    const char* why;
};

const std::vector<Decided> kDecided = {
    {"", "no message travels", true, "no message travels"},
    {"", "panel 4 shows fire from 1", false, "Panel 4 shows no fire from Panel 1"},
    {"fire 1\nrun until quiet\n", "every panel shows fire from 1", true, "every panel shows fire from Panel 1"},
    {"fire 1\nrun until quiet\n", "not every panel shows fire from panel 1", false,
     "every panel shows fire from Panel 1"},
    // The sender's own indicator counts: "every" means all six.
    {"fire 1\nrun 100ms\n", "every panel shows fire from 1", false, "Panel 2 shows no fire from Panel 1"},
    {"fault 2\nrun until quiet\n", "panel 5 shows fault from 2 and not panel 5 shows fire from 2", true,
     "Panel 5 shows fault from Panel 2 and Panel 5 shows no fire from Panel 2"},
    // Each panel counts every message it acts on, not only the first.
    {"fire 3\nfire 3\nrun until quiet\n", "panel 6 counts fires 1", false, "Panel 6 counts 2 fires"},
    {"fire 3\nfire 3\nrun until quiet\n", "panel 6 counts fires 2 and panel 6 counts faults 0", true,
     "Panel 6 counts 2 fires and Panel 6 counts 0 faults"},
    {"break 3-6\n", "link 6-3 broken and link 1-2 working", true,
     "the link between Panel 3 and Panel 6 is broken and the link between Panel 1 and Panel 2 is working"},
    {"break 3-6\n", "link 1-2 broken", false, "the link between Panel 1 and Panel 2 is working"},
    // A paused network keeps the press at the panel's ports: one copy each way.
    {"pause\nfire 1\n", "queue 1 to 2 holds 1 and queue 1 to 4 holds 1 and queue 2 to 1 holds 0", true,
     "Panel 1's queues towards Panel 2 hold 1 message and Panel 1's queues towards Panel 4 hold 1 message and "
     "Panel 2's queues towards Panel 1 hold 0 messages"},
    {"pause\nfire 1\n", "no message travels", false, "a message still travels"},
    {"pause\nfire 1\n", "not not no message travels", false, "a message still travels"},
};

TEST(Condition, DecidesWhatTheNetworkShows) {
    for (const Decided& c : kDecided) {
        const auto got = checks(std::string(c.run) + "expect " + c.condition + "\n");
        ASSERT_EQ(got.size(), 1U) << c.condition;
        EXPECT_EQ(got[0].check.held, c.holds) << c.run << c.condition;
        EXPECT_EQ(got[0].check.why, c.why) << c.run << c.condition;
        EXPECT_EQ(got[0].check.condition, c.condition);
    }
}

// The same table played as a lesson in the window's core and in the page's binding: each check is
// decided as the trace tool decides it, in the same words.
TEST(Condition, TheWindowThePageAndTheTraceToolDecideAlike) {
    const auto checked = [](const LessonPlayer& l) {
        for (const auto& r : l.records()) {
            if (r.words.rfind("The lesson checks ", 0) == 0) return r.words.substr(18);
        }
        return std::string("(no check)");
    };
    for (const Decided& c : kDecided) {
        const std::string text = std::string(c.run) + "expect " + c.condition + "\n";
        const auto traced = checks(text);
        ASSERT_EQ(traced.size(), 1U);
        const std::string want =
            traced[0].check.condition + (traced[0].check.held ? ": it holds" : ": not so, " + traced[0].check.why);

        test::VirtualSim window;
        ASSERT_EQ(window.history->openLesson(text, "x"), "");
        window.host.runFor(70'000);
        EXPECT_EQ(checked(window.sim->lesson), want) << text;

        web::Session page;
        ASSERT_EQ(page.openLesson(text, "x"), "");
        page.host().runFor(70'000);
        EXPECT_EQ(checked(page.sim().lesson), want) << text;
    }
}

TEST(Condition, WithinIsDecidedAtTheFirstMomentItHoldsOrAtItsEnd) {
    // Panel 4 acts on the fire well before 20 s; the check comes with that arrival, not at 20 s.
    const Scenario s = parseScenario("fire 1\nexpect panel 4 shows fire from 1 within 20s\n");
    const auto r = trace::runScenario(s);
    Ms acted = -1;
    for (const auto& e : r.events) {
        if (!e.isAction && !e.isCheck && !e.isNote && !e.isResent && e.delivery.delivery.panel == 3 && acted < 0 &&
            e.delivery.delivery.receipt == Receipt::Acted) {
            acted = e.time;
        }
    }
    const auto got = checks("fire 1\nexpect panel 4 shows fire from 1 within 20s\n");
    ASSERT_EQ(got.size(), 1U);
    EXPECT_TRUE(got[0].check.held);
    EXPECT_GT(acted, 0);
    EXPECT_EQ(got[0].time, acted);
    EXPECT_EQ(r.expectsHeld, 1);
    EXPECT_EQ(r.endTime, acted) << "the run goes on past its last line only until the expect is decided";

    // One that never holds fails at its time exactly, even after the scenario's last line.
    const auto late = checks("break 3-6\nexpect link 3-6 working within 1.5s\n");
    ASSERT_EQ(late.size(), 1U);
    EXPECT_FALSE(late[0].check.held);
    EXPECT_EQ(late[0].time, 1500);
}

struct BadCondition {
    const char* text;
    int column;
    const char* message;
};

TEST(Condition, ErrorsSayWhereAndWhatWasExpected) {
    const std::vector<BadCondition> cases = {
        {"", 1, "expected a condition: \"panel N shows fire from M\""},
        {"panel 7 shows fire from 1", 7, "expected a panel number 1-6, found \"7\""},
        {"panel 4 shows smoke from 1", 15, "expected \"fire\" or \"fault\", found \"smoke\""},
        {"panel 4 counts 3 fires", 16, "expected \"fires\" or \"faults\" after \"counts\", found \"3\""},
        {"panel 4 counts fires 1234567890", 22, "count too large"},
        {"link 1-3 broken", 6, "panels 1 and 3 are not neighbours on the ring; the links are 1-2, 2-3, 3-6"},
        {"link 1-2 down", 10, "expected \"broken\" or \"working\" after the link, found \"down\""},
        {"queue 1 to 3 holds 0", 12, "panels 1 and 3 are not neighbours"},
        {"queue 1 to 2 holds", 19, "expected a number of messages such as 0, found the end of the line"},
        {"no message moves", 12, "expected \"travels\" after \"no message\""},
        {"panel 4 shows fire from 1 and", 30, "expected a condition"},
        {"panel 4 shows fire from 1 or link 3-6 broken", 27,
         "expected \"and\" or the end of the condition, found \"or\""},
    };
    for (const BadCondition& c : cases) {
        const ConditionRead r = parseCondition(c.text);
        EXPECT_EQ(r.errorColumn, c.column) << c.text << ": " << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.text << ": " << r.error;
        EXPECT_TRUE(r.condition.empty()) << c.text;
    }
}

TEST(Condition, ExpectLinesReadTheirTimeAndReportErrorsAsScenarioLines) {
    const Scenario ok = parseScenario("at 2s expect not link 3-6 broken within 500ms\n");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.steps[0].verb, Verb::Expect);
    EXPECT_EQ(ok.steps[0].offset, 2000);
    EXPECT_EQ(ok.steps[0].limit, 500);
    EXPECT_EQ(ok.steps[0].condition.text(), "not link 3-6 broken");

    const Scenario bad = parseScenario(
        "expect panel 4 shows fire from 1 soon\n"
        "expect panel 4 shows fire from 1 within\n"
        "expect panel 9 shows fire from 1\n");
    ASSERT_EQ(bad.errors.size(), 3U);
    EXPECT_EQ(bad.errors[0].column, 34);
    EXPECT_NE(bad.errors[0].message.find("\"within\""), std::string::npos) << bad.errors[0].message;
    EXPECT_EQ(bad.errors[1].column, 40);
    EXPECT_NE(bad.errors[1].message.find("a duration"), std::string::npos) << bad.errors[1].message;
    EXPECT_EQ(bad.errors[2].column, 14);
}

}  // namespace
}  // namespace kelvara
