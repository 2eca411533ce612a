/*
 * Writes a message as comma-separated numbers and strictly reads them back, one helper per
 * direction handling a single field, so that parsing a written text yields an equal message.
 */
#include "engine/message.hpp"

#include <charconv>

namespace kelvara {
namespace {

void appendField(std::string& out, i16 v) {
    if (v >= 0) out.push_back(' ');
    out += std::to_string(v);
}

// One field: optional leading blanks, optional minus, at least one digit, nothing else.
std::optional<i16> readField(std::string_view f) {
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    if (f.empty()) return std::nullopt;
    int v = 0;
    const auto* first = f.data();
    const auto* last = f.data() + f.size();
    auto [ptr, ec] = std::from_chars(first, last, v);
    // Parsing stops at the first character that is no digit, so "12x" and "1 " leave ptr short of
    // last; 40000 fits an int but fails the range test.
    if (ec != std::errc{} || ptr != last || v < -32768 || v > 32767) return std::nullopt;
    return static_cast<i16>(v);
}

}  // namespace

std::string Message::text() const {
    std::string out;
    out.reserve(16);
    appendField(out, source);
    out.push_back(',');
    appendField(out, sequence);
    out.push_back(',');
    appendField(out, dest);
    out.push_back(',');
    appendField(out, cond);
    return out;
}

std::optional<Message> Message::parse(std::string_view text) {
    i16 fields[4];
    for (int i = 0; i < 4; ++i) {
        const auto comma = text.find(',');
        // Each of the first three fields needs a comma after it and the fourth must have none, so
        // "1,2,3" and "1,2,3,4,5" both fail.
        if ((i < 3) == (comma == std::string_view::npos)) return std::nullopt;
        const auto f = readField(text.substr(0, comma));
        if (!f) return std::nullopt;
        fields[i] = *f;
        text = i < 3 ? text.substr(comma + 1) : std::string_view{};
    }
    return Message{fields[0], fields[1], fields[2], fields[3]};
}

}  // namespace kelvara
