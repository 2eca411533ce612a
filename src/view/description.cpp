#include "view/description.hpp"

#include "sim/catalogue.hpp"
#include "sim/scenario.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

namespace kelvara::view {
namespace {

using palette::rgb;

constexpr Colour kPaleBlue = rgb(192, 192, 255);
constexpr Colour kNavy = rgb(0, 0, 128);
constexpr Colour kCaptionGrey = rgb(224, 224, 224);
constexpr Colour kWhite = rgb(255, 255, 255);
constexpr Colour kBlack = rgb(0, 0, 0);
constexpr Colour kRedFill = rgb(255, 0, 0);
constexpr Colour kYellowFill = rgb(255, 255, 0);
// A classic desktop's greyed text: display-only counters keep it whatever the theme, because the
// lighter greys of newer themes read at under 2:1 on white (this one at 5.2:1).
constexpr Colour kDisabledText = rgb(109, 109, 109);

constexpr std::string_view kSans = "MS Sans Serif";
constexpr Font sans(double pt, bool bold = false, bool italic = false) { return Font{kSans, pt, bold, italic}; }

// --- the panel frames ------------------------------------------------------------------------
constexpr int kFrameWidth = 2055;
constexpr int kFrameHeight = 2760;
// Two rows of three, indexed by panel from 0. The middle frames differ by 4 twips in their left
// edge (4744 above, 4740 below), so a position should be read from this table and not computed
// from a column width.
constexpr std::array<RectTw, kPanels> kFrames{{
    {240, 240, kFrameWidth, kFrameHeight},
    {4744, 240, kFrameWidth, kFrameHeight},
    {9240, 240, kFrameWidth, kFrameHeight},
    {240, 5400, kFrameWidth, kFrameHeight},
    {4740, 5400, kFrameWidth, kFrameHeight},
    {9240, 5400, kFrameWidth, kFrameHeight},
}};

// Indicator j of each row stands for Panel j + 1; frame 1's fire row is spaced slightly differently.
constexpr std::array<int, kPanels> kFireLeft{120, 345, 555, 765, 990, 1200};
constexpr std::array<int, kPanels> kFireLeftFrame1{120, 336, 552, 768, 984, 1200};
constexpr std::array<int, kPanels> kFaultLeft{120, 340, 555, 770, 985, 1200};

// The index runs through all panels' lamps, kPanels to a panel. Index 7 is panel 1, lamp 1, and
// takes its left edge, 336, from frame 1's own row; index 1 is the same lamp of panel 0 and stands
// at 345.
constexpr RectTw fireIndicator(int i) {
    const int p = i / kPanels;
    const int j = i % kPanels;
    return {(p == 1 ? kFireLeftFrame1 : kFireLeft)[j], 345, 195, 195};
}
// The first lamp of a row is 200 twips in size, the others 195, and index 6, the first lamp of
// panel 1, sits 3 twips higher. So index 6 gives {120, 597, 200, 200} and index 7 gives {340, 600,
// 195, 195}.
constexpr RectTw faultIndicator(int i) {
    const int j = i % kPanels;
    const int size = j == 0 ? 200 : 195;
    return {kFaultLeft[j], i == 6 ? 597 : 600, size, size};
}

// The count box of a port's queue: even ports on the left, odd ports mirrored on the right.
constexpr RectTw countBox(int port, Family f) {
    const bool odd = port % 2 == 1;
    switch (f) {
        case Family::HiPanel: return {odd ? 1500 : 120, 1680, 420, 285};
        case Family::LowPanel: return {odd ? (port == 1 || port == 3 ? 1080 : 1050) : 570, 1680, 420, 285};
        case Family::LowNet: return {odd ? 1050 : 120, 2100, 870, 285};
        case Family::HiNet: return {odd ? 1050 : 120, 2400, 870, 285};
    }
    return {};
}

// --- the links ---------------------------------------------------------------------------------
constexpr std::array<RectTw, kLinks> kBreakButton{{
    {2977, 2040, 1095, 375},
    {7471, 2040, 1095, 375},
    {10560, 3960, 735, 495},
    {7470, 7200, 1095, 375},
    {2970, 7200, 1095, 375},
    {240, 3945, 735, 495},
}};
// The button stands 480 twips below its Break button, except on links 2 and 5, where it stands
// beside it at the same height.
constexpr std::array<RectTw, kLinks> kRestoreButton{{
    {2977, 2520, 1095, 375},
    {7472, 2520, 1095, 375},
    {9960, 3960, 855, 495},
    {7470, 7680, 1095, 375},
    {2970, 7680, 1095, 375},
    {840, 3945, 855, 495},
}};

// Stacking on the client area, bottom to top: the bars run under the frames they join, the
// tokens slide over both, and the two side panels cover what they overlap.
enum ClientLayer : int {
    kBars,
    kFramesLayer,
    kLinkButtons,
    kRunButtons,
    kTokens,
    kDemoLayer,
    kTimerLayer,
    kBannerLayer
};

// Collects the controls in the order they are added. Because it only appends, a position once
// handed out stays right while the rest are built.
class Builder {
public:
    // Returns the new control's position, which callers keep when the control is to hold others.
    int add(Control c) {
        all_.push_back(c);
        return static_cast<int>(all_.size()) - 1;
    }
    // Moves the list out, so this is the last call on a builder.
    std::vector<Control> take() { return std::move(all_); }

private:
    std::vector<Control> all_;
};

// Sets what identifies and places a control. The remaining fields keep their defaults: no colours,
// no border, enabled, stacking 0 and outside the tab order.
Control make(std::string_view name, int index, Kind kind, int container, RectTw rect) {
    Control c;
    c.name = name;
    c.index = index;
    c.kind = kind;
    c.container = container;
    c.rect = rect;
    return c;
}

Control button(std::string_view name, int index, int container, RectTw rect, Font font) {
    Control c = make(name, index, Kind::Button, container, rect);
    c.font = font;
    c.back = palette::kSystemFace;
    c.fore = palette::kSystemText;
    return c;
}

Control textBox(std::string_view name, int index, Kind kind, int container, RectTw rect, Font font, Colour back,
                Colour fore, Border border) {
    Control c = make(name, index, kind, container, rect);
    c.font = font;
    c.back = back;
    c.fore = fore;
    c.border = border;
    return c;
}

void addPanel(Builder& b, int p) {
    Control frame = make("fmPanel", p, Kind::Frame, -1, kFrames[p]);
    frame.font = sans(12, true);
    frame.back = kNavy;
    frame.fore = kCaptionGrey;
    frame.border = Border::Etched;
    frame.z = kFramesLayer;
    const int f = b.add(frame);

    // The counters are display-only boxes.
    for (const auto& [name, top] : {std::pair<std::string_view, int>{"txtFire", 255}, {"txtFault", 590}}) {
        Control counter = textBox(name, p, Kind::TextBox, f, {1440, top, 495, 285}, sans(8.25, true), kWhite,
                                  kDisabledText, Border::Sunken);
        counter.enabled = false;
        b.add(counter);
    }
    // Two rows of lamps, one lamp for each panel of the ring, fires above faults.
    struct LampRow {
        std::string_view name;
        RectTw (*place)(int);
        Colour fill;
    };
    const LampRow rows[] = {
        {"shpFire", fireIndicator, kRedFill},
        {"shpFault", faultIndicator, kYellowFill},
    };
    for (const LampRow& row : rows) {
        for (int j = 0; j < kPanels; ++j) {
            const int i = kPanels * p + j;
            Control lamp = make(row.name, i, Kind::Indicator, f, row.place(i));
            lamp.back = kNavy;
            lamp.fore = row.fill;
            b.add(lamp);
        }
    }
    b.add(button("cmdFire", p, f, {120, 900, 950, 350}, sans(9.75, true)));
    b.add(button("cmdFault", p, f, {120, 1300, 950, 350}, sans(9.75, true)));
    b.add(button("cmdReset", p, f, {1100, 1300, 825, 350}, sans(8.25, true)));
    b.add(textBox("lblFault", p, Kind::Label, f, {1200, 960, 735, 255}, sans(8.25, true, true), kYellowFill,
                  palette::kSystemText, Border::None));
    // The divider runs from (50, 2020) to (2040, 2020): one pixel high.
    Control line = make("lineDivider", p, Kind::Line, f, {50, 2020, 1990, 15});
    line.fore = kBlack;
    b.add(line);
    // Upper row the panel queues (high, low | low, high), lower rows the network queues.
    for (int port = 2 * p; port <= 2 * p + 1; ++port) {
        for (int fam = 0; fam < kFamilies; ++fam) {
            b.add(textBox(kCountBoxNames[fam], port, Kind::TextBox, f, countBox(port, static_cast<Family>(fam)),
                          sans(8.25), kelvara::colour::kGrey, kBlack, Border::Sunken));
        }
    }
}

void addLink(Builder& b, int l) {
    Control bar = make("shpLink", l, Kind::Bar, -1, kLinkBar[l]);
    bar.fore = kBlack;
    bar.z = kBars;
    b.add(bar);
    Control token =
        textBox("txtLink", l, Kind::Token, -1, {kTokenDesignPos[l][0], kTokenDesignPos[l][1], kTokenSize, kTokenSize},
                Font{"Arial", 12, true}, kelvara::colour::kGrey, kBlack, Border::Sunken);
    token.z = kTokens;
    token.enabled = false;  // display only: it never takes the focus or a click
    b.add(token);
    Control breakButton = button("cmdBreakLink", l, -1, kBreakButton[l], sans(8.25, true));
    breakButton.z = kLinkButtons;
    b.add(breakButton);
    Control restore = button("cmdRestoreLink", l, -1, kRestoreButton[l], sans(8.25, true));
    restore.z = kLinkButtons;
    b.add(restore);
}

void addRunControl(Builder& b) {
    constexpr std::array<std::string_view, 4> kButtons{"cmdPause", "cmdStep", "cmdRestart", "cmdClear"};
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        Control c = button(kButtons[i], -1, -1, {2857, 3240 + 480 * static_cast<int>(i), 1335, 495}, sans(9.75, true));
        c.z = kRunButtons;
        b.add(c);
    }
}

void addDemo(Builder& b) {
    Control frame = make("fmDemo", -1, Kind::Frame, -1, {4320, 3050, 5055, 2295});
    frame.back = kWhite;
    frame.fore = kBlack;
    frame.border = Border::Plain;
    frame.z = kDemoLayer;
    const int f = b.add(frame);
    // The backing is 45 twips wider than the frame and is clipped by it.
    Control backing = make("picLogoBacking", -1, Kind::Picture, f, {0, 0, 5100, 615});
    backing.back = kBlack;
    const int back = b.add(backing);
    Control logo = make("picLogo", -1, Kind::Picture, f, {2280, 0, 2655, 615});
    logo.back = kBlack;
    logo.picture = "logo";
    logo.z = 1;
    b.add(logo);
    Control text =
        textBox("txtDemo", -1, Kind::TextBox, f, {120, 720, 4815, 1455}, sans(9.75), kWhite, kBlack, Border::Sunken);
    text.wordWrap = true;
    b.add(text);

    // The arrows are triangles in a symbol font on the classic desktop; here they are pictures.
    struct DemoButton {
        std::string_view name;
        int left;
        int width;
        std::string_view picture;
    };
    constexpr std::array<DemoButton, 4> kButtons{{
        {"cmdDemoBack", 120, 495, "previous"},
        {"cmdDemoRepeat", 600, 495, "replay"},
        {"cmdDemoNext", 1080, 495, "next"},
        {"cmdEndDemo", 1560, 615, ""},
    }};
    for (const DemoButton& d : kButtons) {
        Control c = button(d.name, -1, back, {d.left, 120, d.width, 375}, sans(12, true));
        c.picture = d.picture;
        b.add(c);
    }
    // A lesson's question answered by a choice: one button per choice, numbered as the text lists
    // them, where the logo stands in the demonstration (a lesson shows none). Hidden otherwise.
    for (int i = 0; i < kMaxChoices; ++i) {
        Control c = button("cmdChoice", i, back, {2280 + 295 * i, 120, 285, 375}, sans(12, true));
        c.z = 2;
        b.add(c);
    }
}

void addTimer(Builder& b) {
    Control frame = make("fmTime", -1, Kind::Frame, -1, {6480, 240, 2655, 1815});
    frame.font = sans(13.5, true);
    frame.back = palette::kSystemFace;
    frame.fore = palette::kSystemText;
    frame.border = Border::Etched;
    frame.z = kTimerLayer;
    const int f = b.add(frame);
    b.add(button("cmdTimeStart", -1, f, {120, 360, 975, 375}, sans(12, true)));
    b.add(button("cmdTimeStop", -1, f, {120, 720, 975, 375}, sans(12, true)));
    b.add(button("cmdTimeSave", -1, f, {120, 1215, 975, 375}, sans(12, true)));
    b.add(textBox("txtTime", -1, Kind::TextBox, f, {1080, 600, 1335, 405}, sans(12, true), palette::kSystemBase,
                  palette::kSystemBaseText, Border::Sunken));
    b.add(textBox("txtTimeLast", -1, Kind::TextBox, f, {1080, 1200, 1335, 405}, sans(12, true), palette::kSystemBase,
                  palette::kSystemBaseText, Border::Sunken));
}

// The banner that says a moment of the past is shown: a strip over the top of the client area,
// above everything, hidden while the run is live.
void addPastBanner(Builder& b) {
    Control c = textBox("lblHistoryPast", -1, Kind::Label, -1, {0, 0, 11595, 240}, sans(8.25, true), rgb(255, 236, 160),
                        kBlack, Border::None);
    c.z = kBannerLayer;
    b.add(c);
}

// Tab order: panel by panel its three buttons, then link by link its two, then the other buttons
// in the order of the table (run control, the demonstration, the event timer). Only buttons take
// the focus.
// The key a button sorts by: each group starts past every key of the group before it (the panels'
// 18 buttons, the links' 12, then the rest by their place in the table).
constexpr int kLinkButtonsFirst = 100;
constexpr int kOtherButtonsFirst = 1000;
static_assert(kPanels * 3 <= kLinkButtonsFirst && kLinkButtonsFirst + kLinks * 2 <= kOtherButtonsFirst);

int tabKey(const Control& c, int position) {
    constexpr std::array<std::string_view, 3> kPanelButtons{"cmdFire", "cmdFault", "cmdReset"};
    for (int k = 0; k < 3; ++k) {
        if (c.name == kPanelButtons[k]) return c.index * 3 + k;
    }
    if (c.name == "cmdBreakLink") return kLinkButtonsFirst + c.index * 2;
    if (c.name == "cmdRestoreLink") return kLinkButtonsFirst + c.index * 2 + 1;
    return kOtherButtonsFirst + position;
}

// Turns the sparse keys into consecutive tab numbers. cmdBreakLink(0) has key 100 but gets tab 18,
// right after the 18 panel buttons. Controls that are not buttons keep -1. This has to run on the
// finished list, because the keys of the remaining buttons depend on their position.
void numberTabs(std::vector<Control>& all) {
    std::vector<std::pair<int, std::size_t>> order;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind == Kind::Button) order.emplace_back(tabKey(all[i], static_cast<int>(i)), i);
    }
    // Pairs sort by key first and position second, so equal keys would still give a fixed order.
    std::sort(order.begin(), order.end());
    for (std::size_t k = 0; k < order.size(); ++k) all[order[k].second].tab = static_cast<int>(k);
}

// A caption of the catalogue for one member of its array: "#" is the member's number from 1.
std::string_view captionFor(std::string_view caption, int index) {
    const std::size_t hash = caption.find('#');
    if (hash == std::string_view::npos || index < 0) return caption;
    // The expanded captions live as long as the description.
    static std::deque<std::string> kept;
    std::string out(caption);
    out.replace(hash, 1, std::to_string(index + 1));
    return kept.emplace_back(std::move(out));
}

// Each control's words are its catalogue row's; the builders above only place and draw it.
void nameFromCatalogue(std::vector<Control>& all) {
    for (Control& c : all) {
        const ControlFacts& facts = factsOf(c.name);
        c.caption = captionFor(facts.caption, c.index);
        c.tooltip = facts.tooltip;
    }
}

std::vector<Control> build() {
    Builder b;
    for (int p = 0; p < kPanels; ++p) addPanel(b, p);
    for (int l = 0; l < kLinks; ++l) addLink(b, l);
    addRunControl(b);
    addDemo(b);
    addTimer(b);
    addPastBanner(b);
    std::vector<Control> all = b.take();
    nameFromCatalogue(all);
    numberTabs(all);
    return all;
}

// The menu's shape; its entries' captions are the catalogue's (sim/catalogue.cpp), but for the
// bundled lessons' titles.
// clang-format off
constexpr std::array<MenuEntry, 43> kMenu{{
    {1, "mnuSpeedTitle", -1, "", false, true, false, ""},
    {2, "mnuSlow", -1, "", true, false, false, ""},
    {2, "mnuNormal", -1, "", true, false, false, ""},
    {1, "mnuMultiple", -1, "", false, true, false, ""},
    {2, "mnuFaults", -1, "", false, true, false, ""},
    {3, "mnuAllFault", -1, "", false, false, false, ""},
    {3, "mnuFillFault", -1, "", false, false, false, ""},
    {2, "mnuFires", -1, "", false, true, false, ""},
    {3, "mnuAllFire", -1, "", false, false, false, ""},
    {3, "mnuFillFire", -1, "", false, false, false, ""},
    {2, "mnuCombinations", -1, "", false, true, false, ""},
    {3, "mnuAllFireFault", -1, "", false, false, false, ""},
    {3, "mnuFill", 0, "", false, false, false, ""},
    {3, "mnuFill", 1, "", false, false, false, ""},
    {3, "mnuFill", 2, "", false, false, false, ""},
    {3, "mnuFill", 3, "", false, false, false, ""},
    {3, "mnuFill", 4, "", false, false, false, ""},
    {3, "mnuFill", 5, "", false, false, false, ""},
    {3, "mnuFillAll", -1, "", false, false, false, ""},
    {1, "mnuExtra", -1, "", false, true, false, ""},
    {2, "mnuPing", -1, "", true, false, false, ""},
    {2, "mnuTimer", -1, "", false, false, false, ""},
    {2, "mnuHistory", -1, "", false, false, false, ""},
    // A lesson from a file, or one of those that come with the program (the captions are their titles).
    {2, "mnuOpenLesson", -1, "", false, false, false, ""},
    {2, "mnuLessons", -1, "", false, true, false, ""},
    {3, "mnuLesson", 0, "A fire goes round the ring", false, false, false, ""},
    {3, "mnuLesson", 1, "Reflection at a broken link", false, false, false, ""},
    {3, "mnuLesson", 2, "Two breaks cut a panel off", false, false, false, ""},
    {3, "mnuLesson", 3, "Priorities: fires first", false, false, false, ""},
    {3, "mnuLesson", 4, "Pings: checking the ring", false, false, false, ""},
    {3, "mnuLesson", 5, "Exercise: a fire round the ring", false, false, false, ""},
    {3, "mnuLesson", 6, "Exercise: turned back at a break", false, false, false, ""},
    {3, "mnuLesson", 7, "Exercise: cut a panel off", false, false, false, ""},
    // The run kept, written to a file the user names (a download in the page): history/run_file.hpp.
    {2, "mnuSaveRun", -1, "", false, false, false, ""},
    {2, "mnuSaveLesson", -1, "", false, false, false, ""},
    {2, "mnuExportText", -1, "", false, false, false, ""},
    {2, "mnuExportCsv", -1, "", false, false, false, ""},
    // The History's sequence chart, written to a file the user picks (the page: a download).
    {2, "mnuSaveChart", -1, "", false, false, true, ""},
    {2, "mnuSaveResult", -1, "", false, false, false, ""},
    {2, "mnuLegend", -1, "", false, false, true, ""},
    {2, "mnuFitToScreen", -1, "", false, false, true, "F11"},
    {1, "mnuDemo", -1, "", false, false, false, ""},
    {1, "mnuExit", -1, "", false, false, false, ""},
}};
// clang-format on

std::string nameWithIndex(std::string_view name, int index) {
    // A negative index means a single entry and leaves the bare name. Array entries count from 0,
    // so "mnuFill(2)" is the one captioned for Panel 3.
    std::string s(name);
    if (index >= 0) {
        s += '(';
        s += std::to_string(index);
        s += ')';
    }
    return s;
}

}  // namespace

std::string palette::name(Colour c) {
    // The special values must be caught before the digits are written, because the loop below
    // drops the top byte: kSystemText would come out as "#010000" and kNone as black.
    switch (c) {
        case kNone: return "-";
        case kSystemFace: return "system:face";
        case kSystemText: return "system:text";
        case kSystemBase: return "system:base";
        case kSystemBaseText: return "system:base-text";
        default: break;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s = "#";
    for (const int shift : {0, 8, 16}) {  // &HBBGGRR, written as #rrggbb
        // Taking the lowest byte first puts red in front. For 0xFFC0C0 the shifts 0, 8 and 16 give
        // c0, c0 and ff, so the text is "#c0c0ff".
        const auto v = (c >> shift) & 0xFF;
        s += kDigits[v >> 4];
        s += kDigits[v & 0xF];
    }
    return s;
}

std::string Control::fullName() const { return nameWithIndex(name, index); }
std::string MenuEntry::fullName() const { return nameWithIndex(name, index); }

const Window& window() {
    static const Window w{"frmMain", "Kelvara Simulation", {0, 0, 11595, 8385}, kPaleBlue};
    return w;
}

std::span<const Control> controls() {
    // Built once, on the first call, and never changed after that, so spans and positions taken
    // from it stay valid for the rest of the run.
    static const std::vector<Control> all = build();
    return all;
}

std::span<const MenuEntry> menu() {
    static const std::vector<MenuEntry> all = [] {
        std::vector<MenuEntry> out(kMenu.begin(), kMenu.end());
        for (MenuEntry& m : out) {
            const std::string_view caption = factsOf(m.name).caption;
            if (!caption.empty()) m.caption = captionFor(caption, m.index);
        }
        return out;
    }();
    return all;
}

// Compares complete names one by one, so "cmdFire(0)" is found but "cmdFire" gives -1. Check for
// -1 before using the result as an index.
int findControl(std::string_view fullName) {
    const auto all = controls();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].fullName() == fullName) return static_cast<int>(i);
    }
    return -1;
}

int findMenuEntry(std::string_view fullName) {
    const auto all = menu();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].fullName() == fullName) return static_cast<int>(i);
    }
    return -1;
}

// --- the History window ----------------------------------------------------------------------------

const Window& historyWindow() {
    static const Window w{"frmHistory", "History", {0, 0, 14580, 7800}, palette::kSystemFace};
    return w;
}

std::span<const HistoryControl> historyControls() {
    // clang-format off
    static constexpr std::array<HistoryControl, 10> kControls{{
        {"txtHistoryTime", HistoryKind::Text, {180, 150, 3600, 360}, "0:00.000 \u00b7 tick 0",
         "The moment shown: simulated time and link-clock tick", -1},
        {"cmdHistoryBack", HistoryKind::Button, {3780, 120, 1500, 420}, "\u25c0 Back",
         "Back to the event before in the list (Shift: one tick)", 0},
        {"cmdHistoryForward", HistoryKind::Button, {5340, 120, 1500, 420}, "Forward \u25b6",
         "Forward to the next event in the list (Shift: one tick)", 1},
        {"cmdHistoryNow", HistoryKind::Button, {6900, 120, 1200, 420}, "Now", "Back to the live run", 2},
        {"cmdHistoryReturn", HistoryKind::Button, {8160, 120, 3360, 420}, "Return to the run you left",
         "Bring back the run a command in the past replaced; the run made since is kept in its place", 3},
        {"sldHistory", HistoryKind::Slider, {180, 660, 9300, 540}, "",
         "The run kept: drag to go to a moment; a mark stands at each of your commands", 4},
        {"cboHistoryKind", HistoryKind::Choice, {180, 1320, 4200, 390}, "", "Show the events of one kind of message", 5},
        {"cboHistoryPanel", HistoryKind::Choice, {4500, 1320, 2700, 390}, "", "Show the events at one panel", 6},
        {"lstHistory", HistoryKind::List, {180, 1830, 9300, 5790}, "",
         "What happened, newest at the bottom; choose an event to see that moment", 7},
        // Its zoom buttons take the Tab stops after the list; the picture itself takes none.
        {"picHistoryChart", HistoryKind::Chart, {9660, 660, 4740, 6960}, "", "Sequence chart of the run", 8},
    }};
    // clang-format on
    return kControls;
}

}  // namespace kelvara::view
