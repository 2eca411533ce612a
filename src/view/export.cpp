#include "view/export.hpp"

#include "sim/commands.hpp"
#include "sim/history.hpp"
#include "sim/words.hpp"
#include "view/accessible.hpp"
#include "view/description.hpp"
#include "view/pixels.hpp"

#include <array>
#include <cstdio>

namespace kelvara::view {

void appendJsonString(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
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

std::string colourJson(Colour c) { return c == palette::kNone ? "null" : jsonString(palette::name(c)); }

std::string rectJson(int a, int b, int c, int d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%d,%d,%d,%d]", a, b, c, d);
    return buf;
}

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
        out += previous ? ",\"previous\":[" : "],\"next\":[";
        const auto shape = arrowShape(previous);
        for (std::size_t k = 0; k < shape.size(); ++k) {
            out += (k > 0 ? ",[" : "[") + std::to_string(shape[k].x) + "," + std::to_string(shape[k].y) + "]";
        }
    }
    return out + "]}";
}

}  // namespace

std::string descriptionJson() {
    const Window& w = window();
    const PixelRect client = toPixels(w.client);
    std::string out = "{\"window\":{\"name\":" + jsonString(w.name) + ",\"caption\":" + jsonString(w.caption) +
                      ",\"twips\":" + rectJson(w.client.left, w.client.top, w.client.width, w.client.height) +
                      ",\"pixels\":" + rectJson(client.x, client.y, client.width, client.height) +
                      ",\"twipsPerPixel\":" + std::to_string(kTwipsPerPixel) + ",\"back\":" + colourJson(w.back) +
                      ",\"lampRim\":" + colourJson(kLampRim) + ",\"accessibleName\":" + jsonString(clientName()) +
                      "},\n\"arrows\":" + arrowsJson() + ",\n\"replaySide\":" + std::to_string(kReplaySide) +
                      ",\n\"controls\":[\n";
    const auto all = controls();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Control& c = all[i];
        const PixelRect px = pixelsOf(c.kind, c.rect);
        const PixelRect abs = onClient(static_cast<int>(i));
        char font[128];
        std::snprintf(font, sizeof font, "{\"face\":%s,\"points\":%g,\"pixels\":%d,\"bold\":%s,\"italic\":%s}",
                      jsonString(c.font.face).c_str(), c.font.points, pointsToPixels(c.font.points),
                      c.font.bold ? "true" : "false", c.font.italic ? "true" : "false");
        out += "{\"name\":" + jsonString(c.fullName()) + ",\"control\":" + jsonString(c.name) +
               ",\"index\":" + std::to_string(c.index) + ",\"kind\":\"" + kindName(c.kind) + "\",\"container\":" +
               (c.container < 0 ? std::string("null")
                                : jsonString(all[static_cast<std::size_t>(c.container)].fullName())) +
               ",\"twips\":" + rectJson(c.rect.left, c.rect.top, c.rect.width, c.rect.height) +
               ",\"pixels\":" + rectJson(px.x, px.y, px.width, px.height) +
               ",\"client\":" + rectJson(abs.x, abs.y, abs.width, abs.height) +
               ",\"caption\":" + jsonString(c.caption) + ",\"tooltip\":" + jsonString(c.tooltip) +
               ",\"picture\":" + jsonString(c.picture) +
               ",\"font\":" + (c.font.face.empty() ? std::string("null") : std::string(font)) +
               ",\"back\":" + colourJson(c.back) + ",\"fore\":" + colourJson(c.fore) + ",\"border\":\"" +
               borderName(c.border) + "\",\"wordWrap\":" + (c.wordWrap ? "true" : "false") +
               ",\"tab\":" + std::to_string(c.tab) + ",\"z\":" + std::to_string(c.z) + "}" +
               (i + 1 < all.size() ? ",\n" : "\n");
    }
    out += "],\n\"menu\":[\n";
    const auto entries = menu();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MenuEntry& e = entries[i];
        out += "{\"name\":" + jsonString(e.fullName()) + ",\"level\":" + std::to_string(e.level) +
               ",\"caption\":" + jsonString(e.caption) + ",\"checkable\":" + (e.checkable ? "true" : "false") +
               ",\"submenu\":" + (e.submenu ? "true" : "false") + ",\"local\":" + (e.local ? "true" : "false") +
               ",\"shortcut\":" + jsonString(e.shortcut) + "}" + (i + 1 < entries.size() ? ",\n" : "\n");
    }
    out += "],\n\"commands\":[\n";
    const auto table = commands();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Command& c = table[i];
        out += "{\"name\":" + jsonString(c.name) + ",\"words\":" + jsonString(c.words) +
               ",\"shortcut\":" + jsonString(c.shortcut) + ",\"accessKey\":" + (c.accessKey ? "true" : "false") + "}" +
               (i + 1 < table.size() ? ",\n" : "\n");
    }
    out += "],\n\"legend\":{\"title\":" + jsonString(legendTitle()) + ",\"lines\":[\n";
    const auto lines = legend();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += "{\"colour\":" + colourJson(lines[i].colour) + ",\"text\":" + colourJson(lines[i].text) +
               ",\"words\":" + jsonString(lines[i].words) + "}" + (i + 1 < lines.size() ? ",\n" : "\n");
    }
    // The History window, opened from its menu entry; its controls act through the history commands.
    const Window& hw = historyWindow();
    const PixelRect hpx = toPixels(hw.client);
    out += "]},\n\"history\":{\"window\":{\"name\":" + jsonString(hw.name) + ",\"caption\":" + jsonString(hw.caption) +
           ",\"pixels\":" + rectJson(hpx.x, hpx.y, hpx.width, hpx.height) + "},\"controls\":[\n";
    const auto hcs = historyControls();
    for (std::size_t i = 0; i < hcs.size(); ++i) {
        const HistoryControl& c = hcs[i];
        static constexpr std::array<const char*, 5> kKinds{"slider", "list", "text", "button", "choice"};
        const PixelRect px = toPixels(c.rect);
        out += "{\"name\":" + jsonString(c.name) + ",\"kind\":\"" + kKinds[static_cast<std::size_t>(c.kind)] +
               "\",\"pixels\":" + rectJson(px.x, px.y, px.width, px.height) + ",\"caption\":" + jsonString(c.caption) +
               ",\"tooltip\":" + jsonString(c.tooltip) + ",\"tab\":" + std::to_string(c.tab) + "}" +
               (i + 1 < hcs.size() ? ",\n" : "\n");
    }
    // The list's filters: every kind of message (and the rest), every panel.
    out += "],\"topics\":[";
    for (int t = 0; t < words::kTopics; ++t) {
        if (t > 0) out += ',';
        out += jsonString(words::topicName(static_cast<words::Topic>(t)));
    }
    out += "],\"commands\":[\n";
    const auto moves = historyCommands();
    for (std::size_t i = 0; i < moves.size(); ++i) {
        out += "{\"name\":" + jsonString(moves[i].name) + ",\"words\":" + jsonString(moves[i].words) +
               ",\"shortcut\":" + jsonString(moves[i].shortcut) + "}" + (i + 1 < moves.size() ? ",\n" : "\n");
    }
    out += "]}}\n";
    return out;
}

}  // namespace kelvara::view
