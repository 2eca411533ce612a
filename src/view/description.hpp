#pragma once
// The window described once, without a toolkit: every control and menu entry with its place in
// twips, its caption, font, fixed colours, tab order and stacking. Front ends build their widgets
// by walking this; what changes while the program runs comes from the state read (state.hpp).

#include "engine/geometry.hpp"
#include "engine/types.hpp"
#include "view/pixels.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvara::view {

enum class Kind : std::uint8_t {
    Frame,      // a frame with an optional caption; holds other controls
    Button,     // a push button: a caption or a picture
    TextBox,    // display-only text on a background (counters, count boxes, texts)
    Token,      // a link's token: a text box that moves along its link
    Label,      // a caption on a background, no border
    Indicator,  // a round lamp: outline when unlit, filled with its colour when lit
    Bar,        // a rectangle outline (the link bars)
    Line,       // a straight line, one pixel thick (its rectangle is one pixel high)
    Picture,    // a background with an optional picture; may hold buttons
};

enum class Border : std::uint8_t { None, Sunken, Etched, Plain };

// Colours are the core's &HBBGGRR values. Values above 0xFFFFFF stand for the desktop theme's
// colours, which each front end takes from its platform.
namespace palette {
inline constexpr Colour kNone = 0xFF000000;
inline constexpr Colour kSystemFace = 0x01000000;  // window and button face
inline constexpr Colour kSystemText = 0x01000001;  // window and button text
inline constexpr Colour kSystemBase = 0x01000002;  // a text box's background
inline constexpr Colour kSystemBaseText = 0x01000003;
constexpr bool isSystem(Colour c) { return c > 0xFFFFFF && c != kNone; }
// "#rrggbb", a system colour's name ("system:face") or "-" for none.
std::string name(Colour c);
constexpr Colour rgb(int r, int g, int b) {
    return static_cast<Colour>(r) | static_cast<Colour>(g) << 8 | static_cast<Colour>(b) << 16;
}
}  // namespace palette

// Every lamp's outline, lit or not.
inline constexpr Colour kLampRim = palette::rgb(192, 192, 192);

// The "Previous" and "Next" buttons' pictures: a black triangle on a square of kArrowSide pixels,
// pointing left for "previous" and right for "next".
struct PointPx {
    int x = 0;
    int y = 0;
};
inline constexpr int kArrowSide = 12;
constexpr std::array<PointPx, 3> arrowShape(bool previous) {
    if (previous) return {{{2, 6}, {10, 1}, {10, 11}}};
    return {{{10, 6}, {2, 1}, {2, 11}}};
}
// The "Replay" button's picture is drawn on a square of kReplaySide pixels.
inline constexpr int kReplaySide = 16;

// A font as the layout names it; front ends map the faces onto installed ones.
struct Font {
    std::string_view face;
    double points = 0;
    bool bold = false;
    bool italic = false;
};

struct Control {
    std::string_view name;  // the control array's name, "cmdFire"
    int index = -1;         // index in its array; -1 for a single control
    Kind kind = Kind::TextBox;
    int container = -1;        // the holding control's place in controls(); -1 for the client area
    RectTw rect;               // outer rectangle in twips, relative to the container
    std::string_view caption;  // start text or caption
    std::string_view tooltip;
    std::string_view picture;  // "logo", "replay", "previous", "next" or ""
    Font font;
    Colour back = palette::kNone;  // background (start colour where the core changes it)
    Colour fore = palette::kNone;  // text, line or lamp colour
    Border border = Border::None;
    bool wordWrap = false;  // top-aligned wrapped text instead of one centred line
    bool enabled = true;    // false for display-only boxes (counters, tokens): they take no input
    int tab = -1;           // place in the tab order; -1: never takes the focus
    int z = 0;              // stacking among the controls of one container: higher lies above

    // "cmdFire(0)", or "cmdPause" for a single control: the widget's objectName.
    [[nodiscard]] std::string fullName() const;
};

struct MenuEntry {
    int level = 1;  // 1 on the bar; an entry belongs to the nearest entry above it one level up
    std::string_view name;
    int index = -1;            // inside an entry array (mnuFill, mnuLesson), else -1
    std::string_view caption;  // "&" marks the access key
    bool checkable = false;
    bool submenu = false;  // opens a submenu (the entries below it of a deeper level)
    // The front end's own entries (the legend, fitting the window to the screen): they run no
    // command of the table and change nothing in the simulation; shortcut is theirs.
    bool local = false;
    std::string_view shortcut;

    [[nodiscard]] std::string fullName() const;
};

struct Window {
    std::string_view name = "frmMain";
    std::string_view caption = "Kelvara Simulation";
    RectTw client;
    Colour back;
};

// Where a control of this kind stands in pixels, for every front end: a token keeps its one size as
// it moves (its position is rounded), every other control rounds each edge on its own.
constexpr PixelRect pixelsOf(Kind kind, const RectTw& r) { return kind == Kind::Token ? tokenPixels(r) : toPixels(r); }
constexpr PixelRect pixelsOf(Kind kind, const RectTw& r, double scale) {
    return kind == Kind::Token ? tokenPixels(r, scale) : toPixels(r, scale);
}

// The text colour of a token or a queue box on this background: white on the blue of a ping, which
// black would not read on (2.4:1; white reaches 8.6:1); the description's own (black) on every other.
constexpr Colour tokenTextOn(Colour back, Colour fore) {
    return back == kelvara::colour::kBlue ? palette::rgb(255, 255, 255) : fore;
}

// The count boxes of a port's four queues, in the order of the Family enumeration.
inline constexpr std::array<std::string_view, kFamilies> kCountBoxNames{"txtHiPanel", "txtLowPanel", "txtHiNet",
                                                                        "txtLowNet"};
// The queue a count box of this name shows; none for any other control.
constexpr std::optional<Family> countBoxFamily(std::string_view name) {
    for (std::size_t f = 0; f < kCountBoxNames.size(); ++f) {
        if (kCountBoxNames[f] == name) return static_cast<Family>(f);
    }
    return std::nullopt;
}

// Whether the control's text colour follows its background (tokenTextOn): a token's number and a
// queue box's count.
constexpr bool textFollowsBack(const Control& c) { return c.kind == Kind::Token || countBoxFamily(c.name); }

const Window& window();
std::span<const Control> controls();
std::span<const MenuEntry> menu();

// The menu entries that open a lesson (mnuOpenLesson, mnuLesson): they need a text, which the front
// end reads (from a file the user picks, or a bundled lesson) and hands to the core, so they have
// no command.
constexpr bool opensLesson(std::string_view entryName) {
    return entryName == "mnuOpenLesson" || entryName == "mnuLesson";
}

// The control or menu entry named "cmdFire(0)"; -1 when there is none.
int findControl(std::string_view fullName);
int findMenuEntry(std::string_view fullName);

// --- the History window: the run's events and a time line, opened from Extras -> History ----------

enum class HistoryKind : std::uint8_t {
    Slider,  // the time line over the run kept, a mark at each user command
    List,    // the events in plain words, newest at the bottom
    Text,    // the moment shown
    Button,
    Choice,  // a drop-down list: a filter of the list
    Chart,   // the sequence chart of the run kept, with its zoom buttons
};

struct HistoryControl {
    std::string_view name;  // the widget's objectName (and the page's data-name)
    HistoryKind kind = HistoryKind::Button;
    RectTw rect;  // in twips, relative to the History window's client area
    std::string_view caption;
    std::string_view tooltip;
    int tab = -1;
};

const Window& historyWindow();
std::span<const HistoryControl> historyControls();
// The menu entry that opens it.
inline constexpr std::string_view kHistoryMenuEntry = "mnuHistory";

}  // namespace kelvara::view
