/*
 * Holds the fixed facts about the window's controls in one constant table and hands them out,
 * whole through catalogue() or one row at a time through factsOf(). A row joins a control's name
 * to its caption and tooltip, the words spoken for it, the sentences that tell of its use by the
 * user or by a lesson, and the functions that decide whether it is shown, enabled or checked.
 * Nothing here changes at run time: what varies comes in through those functions, the Shows values
 * and the places in braces left in the texts. The two calls need no order.
 */
#include "sim/catalogue.hpp"

#include "sim/control_states.hpp"

#include <array>

namespace kelvara {
namespace {

// Shared by cmdDemoBack, cmdDemoRepeat, cmdDemoNext, cmdEndDemo and the menu entry mnuDemo, so a
// change of wording here reaches all five. A refusal does not replace a row's other texts: these
// rows carry a lessonSaid as well, which on the four buttons is the same sentence as said. The
// text begins in lower case and ends without a full stop, as do the other refusals in the table,
// so a new one should keep that form. The row just carries the text; factsOf() hands it out
// without acting on it.
constexpr std::string_view kDemoPanelIsTheLearners =
    "a lesson cannot use the demonstration panel's controls: the panel shows the lesson, and its buttons are the "
    "user's";
// Shared by fmPanel, shpLink and cmdChoice: by this text, a panel's frame and a link's bar count
// as answers just as a choice button does. These three rows have no said or lessonSaid, so the
// table holds no sentence for their use. The refusal belongs to the one row and does not spread to
// what lies inside or beside it: FIRE, FAULT and RESET in the frame, and Break Link and Restore on
// the link, have rows of their own with no refusal, and a lesson's use of them has its own
// sentence.
constexpr std::string_view kAnswersAreTheLearners =
    "a lesson cannot answer its own questions: the answers are the learner's";

// The pattern for the four count boxes txtHiPanel, txtLowPanel, txtHiNet and txtLowNet. The names
// in braces are places to be filled for one port, and the table stores them unfilled. As the four
// rows share this text, whatever tells one box from another in speech has to come from the filled
// values. The boxes are counted by port, not by panel like the fire and fault counters, which is
// why {other} is needed beside {panel}. A misspelt place still compiles, since to the compiler
// this is plain text.
constexpr std::string_view kCountBoxSpoken = "{panel} queue towards {other}, {family}: {queue}";

// Each row names only the facts its control has; the rest keep their defaults (GCC warns of every
// member a designated initializer leaves out).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// clang-format off
constexpr ControlFacts kRows[] = {
    // --- a panel's frame and what it holds ---
    {.control = "fmPanel", .counts = Counts::Panel, .caption = "Panel", .shows = Shows::PanelCaption,
     .lessonRefusal = kAnswersAreTheLearners},
    {.control = "txtFire", .counts = Counts::Panel, .caption = "0",
     .tooltip = "Fires this panel has shown since its last reset", .shows = Shows::FireCounter,
     .spoken = "{panel} fire counter: {text}"},
    {.control = "txtFault", .counts = Counts::Panel, .caption = "0",
     .tooltip = "Faults this panel has shown since its last reset", .shows = Shows::FaultCounter,
     .spoken = "{panel} fault counter: {text}"},
    {.control = "shpFire", .counts = Counts::Lamp,
     .tooltip = "Fire lamps: one for each of Panel 1 to Panel 6, left to right; lit while this panel knows of "
                "that panel's fire",
     .shows = Shows::FireLamp, .spoken = "{panel}: fire from {other}, {lit}"},
    {.control = "shpFault", .counts = Counts::Lamp,
     .tooltip = "Fault lamps: one for each of Panel 1 to Panel 6, left to right; lit while this panel knows "
                "of that panel's fault",
     .shows = Shows::FaultLamp, .spoken = "{panel}: fault from {other}, {lit}"},
    {.control = "cmdFire", .counts = Counts::Panel, .caption = "FIRE",
     .tooltip = "Raise a fire at this panel: it shows here and is sent both ways round the ring",
     .spoken = "{caption}, {panel}", .said = "You press {caption} at {panel}",
     .lessonSaid = "The lesson presses {caption} at {panel}"},
    {.control = "cmdFault", .counts = Counts::Panel, .caption = "FAULT",
     .tooltip = "Raise a fault at this panel: it shows here and is sent both ways round the ring",
     .spoken = "{caption}, {panel}", .said = "You press {caption} at {panel}",
     .lessonSaid = "The lesson presses {caption} at {panel}"},
    {.control = "cmdReset", .counts = Counts::Panel, .caption = "RESET",
     .tooltip = "Reset this panel's display and send a reset to every other panel",
     .spoken = "{caption}, {panel}", .said = "You press {caption} at {panel}",
     .lessonSaid = "The lesson presses {caption} at {panel}"},
    {.control = "lblFault", .counts = Counts::Panel, .caption = "Fault",
     .tooltip = "A link of the ring is broken: this panel has heard of a network break", .shown = faultLabelShown,
     .spoken = "{panel} network fault"},
    {.control = "lineDivider", .counts = Counts::Panel,
     .spoken = "{panel} divider between panel queues and network queues"},
    {.control = "txtHiPanel", .counts = Counts::Port, .caption = "0",
     .tooltip = "Waiting to leave by this port: the panel's own high-priority messages (fires, resets); red while "
                "any wait",
     .shows = Shows::CountBox, .spoken = kCountBoxSpoken},
    {.control = "txtLowPanel", .counts = Counts::Port, .caption = "0",
     .tooltip = "Waiting to leave by this port: the panel's own low-priority messages (faults); yellow while any "
                "wait",
     .shows = Shows::CountBox, .spoken = kCountBoxSpoken},
    {.control = "txtHiNet", .counts = Counts::Port, .caption = "0",
     .tooltip = "Waiting to be passed on by this port, high priority: red for a fire, green for a reset",
     .shows = Shows::CountBox, .spoken = kCountBoxSpoken},
    {.control = "txtLowNet", .counts = Counts::Port, .caption = "0",
     .tooltip = "Waiting to be passed on by this port, low priority: yellow for a fault or a network break, blue for a "
                "ping, green for the demonstration",
     .shows = Shows::CountBox, .spoken = kCountBoxSpoken},
    // --- a link ---
    {.control = "shpLink", .counts = Counts::Link, .shown = barShown, .spoken = "{Link}",
     .lessonRefusal = kAnswersAreTheLearners},
    {.control = "txtLink", .counts = Counts::Link,
     .tooltip = "The link's token: its number is the panel that sent the message it carries; red fire, yellow "
                "fault or network break, green reset or demonstration, blue ping, grey empty",
     .shows = Shows::Token, .shown = tokenShown, .spoken = "Token on link {linkName}: {carried}"},
    {.control = "cmdBreakLink", .counts = Counts::Link, .caption = "Break Link",
     .tooltip = "Break this link: messages are reflected at the break and the panels hear of it",
     .shown = breakShown, .spoken = "Break {link}", .said = "You press {caption} on the {link}",
     .lessonSaid = "The lesson breaks the {link}"},
    {.control = "cmdRestoreLink", .counts = Counts::Link, .caption = "Restore", .tooltip = "Restore this link",
     .shown = restoreShown, .spoken = "Restore {link}", .said = "You press {caption} on the {link}",
     .lessonSaid = "The lesson restores the {link}"},
    // --- run control ---
    {.control = "cmdPause", .caption = "Pause", .tooltip = "Stop the tokens", .enabled = ofWindow<pauseEnabled>,
     .said = "You press {caption}", .lessonSaid = "The lesson pauses the clock"},
    {.control = "cmdStep", .caption = "Step", .tooltip = "Move every token on by one tick while paused",
     .enabled = ofWindow<stepEnabled>, .said = "You press Step: one tick",
     .lessonSaid = "The lesson steps the clock one tick"},
    {.control = "cmdRestart", .caption = "Restart", .tooltip = "Let the tokens run again",
     .enabled = ofWindow<restartEnabled>,
     .said = "You press {caption}", .lessonSaid = "The lesson restarts the clock"},
    {.control = "cmdClear", .caption = "Clear",
     .tooltip = "Empty every queue, token, counter and lamp, and restore every broken link",
     .said = "You press {caption}", .lessonSaid = "The lesson clears the network"},
    // --- the demonstration's panel, where a lesson plays too ---
    {.control = "fmDemo", .shown = ofWindow<demoPanelShown>, .spoken = "Demonstration panel"},
    {.control = "picLogoBacking", .spoken = "Demonstration steps"},
    {.control = "picLogo", .shown = ofWindow<demoLogoShown>, .spoken = "Kelvara logo"},
    {.control = "txtDemo", .caption = "Text1", .shows = Shows::DemoText, .spoken = "Demonstration text: {text}"},
    {.control = "cmdDemoBack", .tooltip = "Previous", .enabled = ofWindow<previousEnabled>, .spoken = "Previous step",
     .said = "Previous: {owner} goes back a step", .lessonSaid = "Previous: {owner} goes back a step",
     .lessonRefusal = kDemoPanelIsTheLearners},
    {.control = "cmdDemoRepeat", .tooltip = "Replay", .spoken = "Replay step",
     .said = "Replay: {owner} plays its step again", .lessonSaid = "Replay: {owner} plays its step again",
     .lessonRefusal = kDemoPanelIsTheLearners},
    {.control = "cmdDemoNext", .tooltip = "Next", .enabled = ofWindow<nextEnabled>, .forLesson = ofWindow<nextGivesUp>,
     .spoken = "Next step",
     .spokenInLesson = "Give up / show me", .tooltipInLesson = "Give up and show me the answer",
     .said = "Next: {owner} goes on", .lessonSaid = "Next: {owner} goes on", .lessonRefusal = kDemoPanelIsTheLearners},
    {.control = "cmdEndDemo", .caption = "End", .tooltip = "Exit Demo Sequence", .forLesson = ofWindow<endEndsLesson>,
     .spoken = "End demonstration", .spokenInLesson = "End lesson", .tooltipInLesson = "End the lesson",
     .said = "End: {owner} closes", .lessonSaid = "End: {owner} closes", .lessonRefusal = kDemoPanelIsTheLearners},
    {.control = "cmdChoice", .counts = Counts::Choice, .caption = "#", .tooltip = "Answer with this choice",
     .shown = choiceShown, .spoken = "Answer {text}", .lessonRefusal = kAnswersAreTheLearners},
    // --- the event timer ---
    {.control = "fmTime", .caption = "Event Timer", .shown = ofWindow<timerPanelShown>, .spoken = "Event Timer panel"},
    {.control = "cmdTimeStart", .caption = "Start", .tooltip = "Start timing", .spoken = "Start event timer",
     .said = "You press {caption} on the event timer", .lessonSaid = "The lesson presses {caption} on the event timer"},
    {.control = "cmdTimeStop", .caption = "Stop", .tooltip = "Stop timing", .spoken = "Stop event timer",
     .said = "You press {caption} on the event timer", .lessonSaid = "The lesson presses {caption} on the event timer"},
    {.control = "cmdTimeSave", .caption = "Save", .tooltip = "Keep the time as the last one",
     .spoken = "Save event time",
     .said = "You press {caption} on the event timer", .lessonSaid = "The lesson presses {caption} on the event timer"},
    {.control = "txtTime", .shows = Shows::TimeText, .spoken = "Event time: {text}"},
    {.control = "txtTimeLast", .shows = Shows::TimeLast, .spoken = "Last event time: {text}"},
    // --- the banner over a moment of the past ---
    {.control = "lblHistoryPast", .tooltip = "A moment of the past is shown: History, Now returns to the live run",
     .shown = ofWindow<pastBannerShown>, .spokenBlank = "History: the live run is shown"},

    // --- the menu bar ---
    {.control = "mnuSpeedTitle", .caption = "Speed"},
    {.control = "mnuSlow", .caption = "Slow", .enabled = ofWindow<speedEntriesEnabled>,
     .checked = ofWindow<slowChecked>, .said = "You choose Speed: Slow",
     .lessonSaid = "The lesson sets the speed to Slow"},
    {.control = "mnuNormal", .caption = "Normal", .enabled = ofWindow<speedEntriesEnabled>,
     .checked = ofWindow<normalChecked>, .said = "You choose Speed: Normal",
     .lessonSaid = "The lesson sets the speed to Normal"},
    {.control = "mnuMultiple", .caption = "Multiple Events"},
    {.control = "mnuFaults", .caption = "Faults"},
    {.control = "mnuAllFault", .caption = "All Panels Fault", .said = "You choose {caption}",
     .lessonSaid = "The lesson chooses {caption}", .manyEvents = true},
    {.control = "mnuFillFault", .caption = "Fill Fault Buffers", .said = "You choose {caption}",
     .lessonSaid = "The lesson chooses {caption}", .manyEvents = true},
    {.control = "mnuFires", .caption = "Fires"},
    {.control = "mnuAllFire", .caption = "All Panels Fire", .said = "You choose {caption}",
     .lessonSaid = "The lesson chooses {caption}", .manyEvents = true},
    {.control = "mnuFillFire", .caption = "Fill Fire Buffers", .said = "You choose {caption}",
     .lessonSaid = "The lesson chooses {caption}", .manyEvents = true},
    {.control = "mnuCombinations", .caption = "Combinations"},
    {.control = "mnuAllFireFault", .caption = "All Panels Fire and Fault", .said = "You choose {caption}",
     .lessonSaid = "The lesson chooses {caption}", .manyEvents = true},
    {.control = "mnuFill", .counts = Counts::Panel, .caption = "Fill Panel # Buffers",
     .said = "You choose Fill {panel} Buffers", .lessonSaid = "The lesson chooses Fill {panel} Buffers",
     .manyEvents = true},
    {.control = "mnuFillAll", .caption = "Fill All Event Buffers", .said = "You choose {caption}",
     .lessonSaid = "The lesson chooses {caption}", .manyEvents = true},
    {.control = "mnuExtra", .caption = "Extras"},
    {.control = "mnuPing", .caption = "Network \"Pings\"", .checked = ofWindow<pingsChecked>,
     .said = "You choose Pings",
     .lessonSaid = "The lesson chooses Pings"},
    {.control = "mnuTimer", .caption = "Event Timer", .enabled = ofWindow<timerEntryEnabled>,
     .said = "You choose {caption}",
     .lessonSaid = "The lesson chooses {caption}"},
    {.control = "mnuHistory", .caption = "History"},
    {.control = "mnuOpenLesson", .caption = "Open Lesson\u2026"},
    {.control = "mnuLessons", .caption = "Lessons"},
    // Its entries' captions are the bundled lessons' titles, in the menu.
    {.control = "mnuLesson"},
    {.control = "mnuSaveRun", .caption = "Save Run\u2026"},
    {.control = "mnuSaveLesson", .caption = "Save as Lesson\u2026"},
    {.control = "mnuExportText", .caption = "Export History as Text\u2026"},
    {.control = "mnuExportCsv", .caption = "Export History as CSV\u2026"},
    {.control = "mnuSaveChart", .caption = "Save Chart\u2026"},
    {.control = "mnuSaveResult", .caption = "Save Result\u2026"},
    {.control = "mnuLegend", .caption = "Legend"},
    {.control = "mnuFitToScreen", .caption = "Fit to Screen"},
    {.control = "mnuDemo", .caption = "Demonstration", .said = "You choose {caption}",
     .lessonSaid = "The lesson chooses {caption}", .lessonRefusal = kDemoPanelIsTheLearners},
    {.control = "mnuExit", .caption = "&Exit", .said = "You choose Exit", .lessonSaid = "The lesson chooses Exit",
     .lessonRefusal = "a lesson cannot end the program; closing it is left to the user"},
};
// clang-format on
#pragma GCC diagnostic pop

}  // namespace

// The span points straight at kRows, which lasts as long as the program, so a caller may keep it,
// or the address of a row, without copying. It has one row for each control name, not one for each
// control on the screen: cmdFire appears once, with Counts::Panel, for all six panels. Code that
// walks the table to reach the actual controls must therefore expand a row by its counts. The
// elements are const, so no row can be altered through the span.
std::span<const ControlFacts> catalogue() { return kRows; }

// Finds a row by its bare control name. The result is a reference in every case, with kUnknown
// standing in for a name that has no row, so there is no null to test for. The search runs from
// the top: if two rows had the same name, the first would win and the second could be reached only
// through catalogue(). A control's index is no part of the name: FIRE at Panel 3 is looked up as
// "cmdFire", and {panel} still stands unfilled in the texts handed back.
const ControlFacts& factsOf(std::string_view control) {
    // By reference, because the address of f is what the function returns: a copy would be gone
    // once the loop was left.
    for (const ControlFacts& f : kRows) {
        // The whole name must match, case included, because some names begin with others.
        // "mnuFill" has to pass over mnuFillFault and mnuFillFire, both earlier in the table, and
        // stop at the row captioned "Fill Panel # Buffers"; in the same way "mnuLesson" has to
        // pass over mnuLessons just above it. A test of the beginning alone would give the texts
        // of the wrong menu entry.
        if (f.control == control) return f;
    }
    // Static, since a reference to it leaves the function. All its members keep their defaults, so
    // a misspelt name, or a new control without a row, raises no error and looks like a control
    // with no facts set. The row of mnuLesson sets nothing but its name, so it differs from this
    // one in that member alone: to tell a missing row from a bare one, compare the result's
    // control with the name asked for.
    static constexpr ControlFacts kUnknown{};
    return kUnknown;
}

}  // namespace kelvara
