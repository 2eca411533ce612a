#pragma once

// The few pieces of JSON the session writes by hand for the page, number by number.

#include <array>
#include <charconv>
#include <string>

namespace kelvara::web {

inline void appendInt(std::string& out, long long v) {
    std::array<char, 24> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), ec == std::errc{} ? end : buf.data());
}

inline const char* boolean(bool b) { return b ? "true" : "false"; }

}  // namespace kelvara::web
