#include "view/caption.hpp"

#include "sim/lesson.hpp"
#include "view/description.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace kelvara::view {

namespace {

// Advance widths of Liberation Sans (and Arial) in thousandths of the em, for the printable ASCII
// characters from the blank on; any other character counts as a wide one.
constexpr std::array<int, 95> kWidths{
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // ' ' .. '/'
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // '0' .. '?'
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // '@' .. 'O'
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // 'P' .. '_'
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // '`' .. 'o'
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,       // 'p' .. '~'
};
constexpr int kWide = 600;

int widthOf(unsigned char c) {
    if (c >= 0x20 && c < 0x7f) return kWidths[c - 0x20];
    // A byte that continues a UTF-8 sequence adds nothing; its first byte counts once.
    return (c & 0xC0) == 0x80 ? 0 : kWide;
}

const Control& textBox() {
    static const Control* box = [] {
        for (const Control& c : controls()) {
            if (c.name == "txtDemo") return &c;
        }
        return &controls().front();
    }();
    return *box;
}

// The box's room for text in pixels, inside its sunken border and margins (as the window draws it).
constexpr int kInsideX = 2 + 2;
constexpr int kInsideY = 2 + 1;

double emPixels(double scale) { return textBox().font.points * 96.0 / 72.0 * scale; }

}  // namespace

int captionLines(std::string_view text, double scale) {
    const double em = emPixels(scale);
    const double room = (toPixels(textBox().rect).width - 2 * kInsideX) * 1000.0 / em;
    int lines = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view para = text.substr(start, end - start);
        // Greedy, at blanks: a word that does not fit on its own still takes one line.
        ++lines;
        double used = 0;
        std::size_t at = 0;
        while (at < para.size()) {
            const std::size_t blank = std::min(para.find(' ', at), para.size());
            double word = 0;
            for (std::size_t k = at; k < blank; ++k) word += widthOf(static_cast<unsigned char>(para[k]));
            const double space = used > 0 ? kWidths[0] : 0;
            if (used > 0 && used + space + word > room) {
                ++lines;
                used = word;
            } else {
                used += space + word;
            }
            at = blank + 1;
        }
        start = end + 1;
    }
    return lines;
}

int captionRoom(double scale) {
    // Liberation Sans's line spacing is 1.149 of the em.
    const double line = emPixels(scale) * 1.149;
    return std::max(1, static_cast<int>((toPixels(textBox().rect).height - 2 * kInsideY) / line));
}

bool captionFits(std::string_view text) { return captionLines(text, kCaptionFloor) <= captionRoom(kCaptionFloor); }

std::string longCaptionWarnings(std::string_view text, std::string_view name) {
    const Scenario lesson = parseLesson(text);
    return lesson.ok() ? longCaptionWarnings(lesson, name) : std::string();
}

std::string longCaptionWarnings(const Scenario& lesson, std::string_view name) {
    std::size_t parts = 1;
    for (const Step& s : lesson.steps) parts += s.verb == Verb::Cue ? 1 : 0;
    // The captions as the player puts them together: lines in a row are one paragraph, an empty
    // one ends it, and any other line closes the caption (the next say starts a new one).
    std::string out;
    std::string title;
    std::string caption;
    int firstLine = 0;
    bool open = false;
    const auto check = [&] {
        if (caption.empty()) return;
        const std::string shown = title + "  (" + std::to_string(parts) + "/" + std::to_string(parts) + ")\n" + caption;
        if (!captionFits(shown)) {
            out += std::string(name) + ":" + std::to_string(firstLine) +
                   ": warning: the caption is longer than the box shows at once; it scrolls\n";
        }
    };
    for (const Step& s : lesson.steps) {
        if (s.verb == Verb::Title) {
            title = s.text;
            continue;
        }
        if (s.verb != Verb::Say) {
            if (open) check();
            open = false;
            continue;
        }
        if (!open) {
            caption = s.text;
            firstLine = s.line;
        } else if (s.text.empty()) {
            caption += '\n';
        } else {
            if (!caption.empty() && caption.back() != '\n') caption += ' ';
            caption += s.text;
        }
        open = true;
    }
    if (open) check();
    return out;
}

}  // namespace kelvara::view
