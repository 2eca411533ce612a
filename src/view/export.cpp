/*
 * Turns the fixed tables of the window, its menu, the commands, the legend and the History window
 * into one JSON text. Small functions each write one value or one table row, lines() runs a row
 * function over a whole table, and descriptionJson() joins the results into a single object.
 * Names, captions and other words go through jsonString(), so quotes in a caption cannot end a
 * string early. No state is kept between calls: the text is built anew each time.
 */
#include "view/export.hpp"

#include "history/history.hpp"
#include "history/run_file.hpp"
#include "history/words.hpp"
#include "sim/commands.hpp"
#include "view/accessible.hpp"
#include "view/caption.hpp"
#include "view/description.hpp"
#include "view/history_view.hpp"
#include "view/pixels.hpp"

#include <array>
#include <cstdio>

namespace kelvara::view {

void appendJsonString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        // Where char is signed, a byte such as 0xE2 would be negative, pass the test for control
        // characters and index kHex below its start; the cast rules that out.
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += ch;
        }
    }
    out += '"';
}

std::string jsonString(std::string_view s) {
    std::string out;
    appendJsonString(out, s);
    return out;
}

namespace {

// A missing colour is a bare null, not a string, so a reader can tell it from the named system
// colours.
std::string colourJson(Colour c) { return c == palette::kNone ? "null" : jsonString(palette::name(c)); }

// Four 32-bit numbers take at most 11 characters each, 44 in all; with brackets, commas and the
// closing zero that makes 50, so the buffer holds every rectangle.
std::string rectJson(int a, int b, int c, int d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%d,%d,%d,%d]", a, b, c, d);
    return buf;
}

// These words are part of the output that readers match on. The switch has no default, so a
// compiler can warn when a new Kind lacks a case; the "?" is left for values outside the
// enumeration.
const char* kindName(Kind k) {
    switch (k) {
        case Kind::Frame: return "frame";
        case Kind::Button: return "button";
        case Kind::TextBox: return "textbox";
        case Kind::Token: return "token";
        case Kind::Label: return "label";
        case Kind::Indicator: return "indicator";
        case Kind::Bar: return "bar";
        case Kind::Line: return "line";
        case Kind::Picture: return "picture";
    }
    return "?";
}

const char* borderName(Border b) {
    switch (b) {
        case Border::None: return "none";
        case Border::Sunken: return "sunken";
        case Border::Etched: return "etched";
        case Border::Plain: return "plain";
    }
    return "?";
}

// Where a control lands on the client area: its container's pixel origin plus its own pixel
// rectangle, as a toolkit places a child inside its parent.
PixelRect onClient(int index) {
    const auto all = controls();
    PixelRect r = pixelsOf(all[static_cast<std::size_t>(index)].kind, all[static_cast<std::size_t>(index)].rect);
    // Climbs the container links until -1, the client area, so the links must not form a loop.
    // Each container is turned into pixels before it is added: summing the twips first and
    // rounding once could land a pixel away from where a nested widget really stands.
    for (int up = all[static_cast<std::size_t>(index)].container; up >= 0;
         up = all[static_cast<std::size_t>(up)].container) {
        const PixelRect p = toPixels(all[static_cast<std::size_t>(up)].rect);
        r.x += p.x;
        r.y += p.y;
    }
    return r;
}

// The pictures of "Previous" and "Next": {"side":12,"previous":[[x,y],...],"next":[...]}.
std::string arrowsJson() {
    std::string out = "{\"side\":" + std::to_string(kArrowSide);
    for (const bool previous : {true, false}) {
        // The second pass closes the first list before opening its own, so "previous" has to come
        // first; the return closes "next". The result begins
        // {"side":12,"previous":[[2,6],[10,1],[10,11]],"next":[[10,6], and so on.
        out += previous ? ",\"previous\":[" : "],\"next\":[";
        const auto shape = arrowShape(previous);
        for (std::size_t k = 0; k < shape.size(); ++k) {
            out += (k > 0 ? ",[" : "[") + std::to_string(shape[k].x) + "," + std::to_string(shape[k].y) + "]";
        }
    }
    return out + "]}";
}

// The items of a list, one a line: each from json(item), with a comma after all but the last.
template <typename Items, typename Json>
std::string lines(const Items& items, Json json) {
    std::string out;
    const std::size_t n = std::size(items);
    // The row function also receives the item's place, which controlJson() needs. An empty table
    // adds nothing, so the brackets around the call still form a valid empty list.
    for (std::size_t i = 0; i < n; ++i) out += json(items[i], i) + (i + 1 < n ? ",\n" : "\n");
    return out;
}

std::string windowJson(const Window& w) {
    const PixelRect client = toPixels(w.client);
    return "{\"name\":" + jsonString(w.name) + ",\"caption\":" + jsonString(w.caption) +
           ",\"twips\":" + rectJson(w.client.left, w.client.top, w.client.width, w.client.height) +
           ",\"pixels\":" + rectJson(client.x, client.y, client.width, client.height) +
           ",\"twipsPerPixel\":" + std::to_string(kTwipsPerPixel) + ",\"back\":" + colourJson(w.back) +
           ",\"lampRim\":" + colourJson(kLampRim) + ",\"accessibleName\":" + jsonString(clientName()) + "}";
}

// A control without a face has no font of its own to report, hence null.
std::string fontJson(const Font& f) {
    if (f.face.empty()) return "null";
    char font[128];
    // The string from jsonString() lives until the end of this statement, so c_str() stays valid
    // during the call. snprintf cuts whatever exceeds the buffer, so face names must stay short;
    // %g writes 8 as 8 and 8.25 as 8.25.
    std::snprintf(font, sizeof font, "{\"face\":%s,\"points\":%g,\"pixels\":%d,\"bold\":%s,\"italic\":%s}",
                  jsonString(f.face).c_str(), f.points, pointsToPixels(f.points), f.bold ? "true" : "false",
                  f.italic ? "true" : "false");
    return font;
}

// The place i must be that of c in controls(), because onClient() looks the control up again by
// it. The rectangle is written three times: in twips, in pixels inside the container, and in
// pixels on the client area.
std::string controlJson(const Control& c, std::size_t i) {
    const auto all = controls();
    const PixelRect px = pixelsOf(c.kind, c.rect);
    const PixelRect abs = onClient(static_cast<int>(i));
    return "{\"name\":" + jsonString(c.fullName()) + ",\"control\":" + jsonString(c.name) +
           ",\"index\":" + std::to_string(c.index) + ",\"kind\":\"" + kindName(c.kind) + "\",\"container\":" +
           (c.container < 0 ? std::string("null") : jsonString(all[static_cast<std::size_t>(c.container)].fullName())) +
           ",\"twips\":" + rectJson(c.rect.left, c.rect.top, c.rect.width, c.rect.height) +
           ",\"pixels\":" + rectJson(px.x, px.y, px.width, px.height) +
           ",\"client\":" + rectJson(abs.x, abs.y, abs.width, abs.height) + ",\"caption\":" + jsonString(c.caption) +
           ",\"tooltip\":" + jsonString(c.tooltip) + ",\"picture\":" + jsonString(c.picture) +
           ",\"font\":" + fontJson(c.font) + ",\"back\":" + colourJson(c.back) + ",\"fore\":" + colourJson(c.fore) +
           ",\"border\":\"" + borderName(c.border) + "\",\"wordWrap\":" + (c.wordWrap ? "true" : "false") +
           ",\"tab\":" + std::to_string(c.tab) + ",\"z\":" + std::to_string(c.z) + "}";
}

// The place is not used, but lines() passes it to every row function, so the parameter has to
// stay.
std::string menuEntryJson(const MenuEntry& e, std::size_t /*i*/) {
    return "{\"name\":" + jsonString(e.fullName()) + ",\"level\":" + std::to_string(e.level) +
           ",\"caption\":" + jsonString(e.caption) + ",\"checkable\":" + (e.checkable ? "true" : "false") +
           ",\"submenu\":" + (e.submenu ? "true" : "false") + ",\"local\":" + (e.local ? "true" : "false") +
           ",\"shortcut\":" + jsonString(e.shortcut) + "}";
}

std::string commandJson(const Command& c, std::size_t /*i*/) {
    return "{\"name\":" + jsonString(c.name) + ",\"words\":" + jsonString(c.words) +
           ",\"shortcut\":" + jsonString(c.shortcut) + ",\"accessKey\":" + (c.accessKey ? "true" : "false") + "}";
}

std::string legendLineJson(const LegendLine& l, std::size_t /*i*/) {
    return "{\"colour\":" + colourJson(l.colour) + ",\"text\":" + colourJson(l.text) +
           ",\"words\":" + jsonString(l.words) + "}";
}

// The History window, opened from its menu entry; its controls act through the history commands.
std::string historyJson() {
    const Window& hw = historyWindow();
    const PixelRect hpx = toPixels(hw.client);
    std::string out = "{\"window\":{\"name\":" + jsonString(hw.name) + ",\"caption\":" + jsonString(hw.caption) +
                      ",\"pixels\":" + rectJson(hpx.x, hpx.y, hpx.width, hpx.height) + "},\"controls\":[\n";
    out += lines(historyControls(), [](const HistoryControl& c, std::size_t) {
        // Indexed by the value of HistoryKind, so the order must match the enumeration: Slider is
        // 0 and Chart is 5. A new kind needs its word added here and the array size raised.
        static constexpr std::array<const char*, 6> kKinds{"slider", "list", "text", "button", "choice", "chart"};
        const PixelRect px = toPixels(c.rect);
        return "{\"name\":" + jsonString(c.name) + ",\"kind\":\"" + kKinds[static_cast<std::size_t>(c.kind)] +
               "\",\"pixels\":" + rectJson(px.x, px.y, px.width, px.height) + ",\"caption\":" + jsonString(c.caption) +
               ",\"tooltip\":" + jsonString(c.tooltip) + ",\"tab\":" + std::to_string(c.tab) + "}";
    });
    // The list's filters, as the History's view offers them.
    out += "],\"choices\":{";
    for (const auto& [name, choices] : {std::pair{"cboHistoryKind", HistoryView::kindChoices()},
                                        std::pair{"cboHistoryPanel", HistoryView::panelChoices()}}) {
        // The last character written tells whether this is the first list: after the opening brace
        // no comma is due, while the second round finds the "]" of the first.
        if (out.back() != '{') out += ',';
        out += jsonString(name) + ":[";
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (i > 0) out += ',';
            out += jsonString(choices[i]);
        }
        out += ']';
    }
    out += '}';
    out += ",\"sliderStep\":" + std::to_string(HistoryView::kSliderStep);
    out += ",\"commands\":[\n";
    out += lines(historyCommands(), [](const HistoryCommand& m, std::size_t) {
        return "{\"name\":" + jsonString(m.name) + ",\"shortcut\":" + jsonString(m.shortcut) + "}";
    });
    return out + "]}";
}

// The menu entries that write the run kept or the History as a document (a download in the page).
std::string documentJson(const DocumentCommand& d, std::size_t /*i*/) {
    // Only the Lesson document gives true; the other kinds are not told apart here.
    return "{\"name\":" + jsonString(d.name) + ",\"words\":" + jsonString(d.words) +
           ",\"lesson\":" + (d.what == RunDocument::Lesson ? "true" : "false") +
           ",\"shortcut\":" + jsonString(d.shortcut) + "}";
}

}  // namespace

// Each list's opening bracket ends its line and lines() ends every item with a line break, so the
// output has one item per line and can be compared line by line.
std::string descriptionJson() {
    return "{\"window\":" + windowJson(window()) + ",\n\"arrows\":" + arrowsJson() +
           ",\n\"replaySide\":" + std::to_string(kReplaySide) + ",\n\"captionFloor\":" + std::to_string(kCaptionFloor) +
           ",\n\"controls\":[\n" + lines(controls(), controlJson) + "],\n\"menu\":[\n" + lines(menu(), menuEntryJson) +
           "],\n\"commands\":[\n" + lines(commands(), commandJson) +
           "],\n\"legend\":{\"title\":" + jsonString(legendTitle()) + ",\"lines\":[\n" +
           lines(legend(), legendLineJson) + "]},\n\"history\":" + historyJson() + ",\n\"documents\":[\n" +
           lines(documentCommands(), documentJson) + "]}\n";
}

}  // namespace kelvara::view
