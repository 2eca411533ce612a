// libFuzzer entry: any bytes through the scenario parser, which must never crash and whose
// results must stay sound.

#include "trace/scenario_check.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string problem = kelvara::trace::checkParse(text);
    if (!problem.empty()) {
        std::fprintf(stderr, "unsound parse: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
