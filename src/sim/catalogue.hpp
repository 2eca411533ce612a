#pragma once
// Every control's words and what it shows, one row per kind of control (a control array has one
// row for all its members): its caption and tooltip, its spoken name, the state of the core it
// shows, the History's sentence for its command and whether a lesson may use it. The window
// description, the view's reading, the screen reader's names, the History's words, the lesson
// reader and the soak test all read it; the command table (commands.hpp) says what each command
// does, and the description where each control stands.

#include "sim/simulation.hpp"

#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvara {

// What the index of a control array counts, which decides what a pattern's {panel}, {other} and
// {link} stand for.
enum class Counts : std::uint8_t {
    None,
    Panel,   // {panel}: that panel
    Lamp,    // 6 r + s: {panel} is panel r, whose frame holds it; {other} panel s, which it stands for
    Port,    // {panel}: the port's own panel; {other}: the one across its link
    Link,    // {link}: "link between Panel 3 and Panel 6"; {linkName}: "3-6"
    Choice,  // a lesson question's choice
};

// What of the core's state a control shows in its text, colour or place (view/state.cpp reads
// it); whether it is shown, enabled or checked is a predicate of its row.
enum class Shows : std::uint8_t {
    Nothing,
    PanelCaption,
    FireCounter,
    FaultCounter,
    FireLamp,
    FaultLamp,
    CountBox,  // its queue's length and colour, the queue by its name (view/description.hpp)
    Token,
    DemoText,
    TimeText,
    TimeLast,
};

// A control's state that one predicate of sim/control_states.hpp says, index by index.
using Predicate = bool (*)(const Simulation& sim, int index);

// The words are patterns: {name} stands for a value the reader fills in, and {Name} for the same
// value with a capital first letter. The History's sentences know {caption}, {panel}, {link} and
// {owner} (the demonstration or the lesson whose panel the button moves); spoken names {panel}, {other},
// {link}, {linkName}, {caption}, {text} (what the control shows now), {lit}, {family}, {queue}
// and {carried}. A caption may hold "#", the number of the control in its array counted from 1.
struct ControlFacts {
    std::string_view control;  // "cmdFire": the control array's name, as the window's objectName starts
    Counts counts = Counts::None;
    std::string_view caption;  // its start caption or text; a menu entry's with "&" before its access key
    std::string_view tooltip;
    Shows shows = Shows::Nothing;
    // Where one is given: shown, enabled, a menu entry checked, and acting on a lesson (its
    // spokenInLesson and tooltipInLesson then apply) exactly while it holds.
    Predicate shown = nullptr;
    Predicate enabled = nullptr;
    Predicate checked = nullptr;
    Predicate forLesson = nullptr;
    std::string_view spoken;  // its accessible name; "" for {text}
    // Its spoken name and tooltip while it acts on a lesson; "" for the same.
    std::string_view spokenInLesson;
    std::string_view tooltipInLesson;
    std::string_view spokenBlank;  // its spoken name while its text is blank; "" for the same
    // The History's sentence for the user's command and for a lesson's; "" for "You: " or
    // "The lesson: " and the command's scenario words. A command concerns the panels its sentence
    // names ({panel}, or {link}'s two).
    std::string_view said;
    std::string_view lessonSaid;
    std::string_view lessonRefusal;  // why a lesson may not use its command; "" when it may
    bool manyEvents = false;         // a menu entry that raises many events at once
};

// Every row: the controls in the order of the window description, then the menu entries in the
// menu's order.
std::span<const ControlFacts> catalogue();
// The row of a control array; one with no words and Shows::Nothing for a name it lacks.
const ControlFacts& factsOf(std::string_view control);

// The pattern with every {name} replaced by value(name) (a std::string), and every {Name} by the
// same with its first letter a capital.
template <class Value>
std::string fillIn(std::string_view pattern, Value&& value) {
    std::string out;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('{', at);
        const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos) {
            out += pattern.substr(at);
            break;
        }
        out += pattern.substr(at, open - at);
        std::string name(pattern.substr(open + 1, close - open - 1));
        const bool capital = !name.empty() && std::isupper(static_cast<unsigned char>(name[0])) != 0;
        if (capital) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        std::string v = value(std::string_view(name));
        if (capital && !v.empty()) v[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
        out += v;
        at = close + 1;
    }
    return out;
}

// Whether the pattern uses {name}.
constexpr bool mentions(std::string_view pattern, std::string_view name) {
    for (std::size_t at = pattern.find('{'); at != std::string_view::npos; at = pattern.find('{', at + 1)) {
        if (pattern.substr(at + 1, name.size()) == name && pattern.substr(at + 1 + name.size(), 1) == "}") return true;
    }
    return false;
}

}  // namespace kelvara
