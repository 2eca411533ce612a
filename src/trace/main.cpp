// kelvara-trace: runs a scenario on the virtual clock and prints what the network did.

#include "trace/report.hpp"
#include "trace/runner.hpp"
#include "trace/scenario.hpp"
#include "view/export.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// Exit statuses: bad input (usage or scenario) and a run that hit its own limit.
constexpr int kBadInput = 2;
constexpr int kLimitReached = 3;

constexpr const char* kUsage =
    "usage: kelvara-trace [--json] [--svg FILE] SCENARIO\n"
    "       kelvara-trace --layout\n"
    "Runs SCENARIO (a file, or - for standard input) on a virtual clock and prints one line per\n"
    "action and per token arriving with a message, then a summary.\n"
    "  --json      print the events and the summary as JSON lines\n"
    "  --svg FILE  also write a sequence chart to FILE\n"
    "  --layout    print the window's description as JSON (every control's place in twips and\n"
    "              pixels, the menu bar and the commands with their words and shortcuts)\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace kelvara::trace;
    bool json = false;
    std::string svgPath;
    std::string scenarioPath;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--svg") {
            if (i + 1 >= argc) {
                std::cerr << "kelvara-trace: --svg needs a file name\n" << kUsage;
                return kBadInput;
            }
            svgPath = argv[++i];
        } else if (arg == "--layout") {
            std::cout << kelvara::view::descriptionJson();
            std::cout.flush();
            return std::cout.good() ? 0 : 1;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << "kelvara-trace: unknown option " << arg << '\n' << kUsage;
            return kBadInput;
        } else if (scenarioPath.empty()) {
            scenarioPath = arg;
        } else {
            std::cerr << "kelvara-trace: one scenario only\n" << kUsage;
            return kBadInput;
        }
    }
    if (scenarioPath.empty()) {
        std::cerr << kUsage;
        return kBadInput;
    }

    std::string text;
    const std::string name = scenarioPath == "-" ? "<stdin>" : scenarioPath;
    if (scenarioPath == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream in(scenarioPath, std::ios::binary);
        if (!in) {
            std::cerr << "kelvara-trace: cannot read " << scenarioPath << '\n';
            return kBadInput;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The whole scenario is checked before anything runs, so a bad line prints no trace at all.
    const Scenario scenario = parseScenario(text);
    if (!scenario.ok()) {
        for (const auto& e : scenario.errors) {
            std::cerr << name << ':' << e.line << ':' << e.column << ": error: " << e.message << '\n';
        }
        return kBadInput;
    }

    std::ofstream svg;
    if (!svgPath.empty()) {
        svg.open(svgPath, std::ios::binary | std::ios::trunc);
        if (!svg) {
            std::cerr << "kelvara-trace: cannot write " << svgPath << '\n';
            return kBadInput;
        }
    }

    const TraceResult result = runScenario(scenario);
    if (result.error) {
        // A run that did not finish prints no trace that could pass for a finished one.
        std::cerr << name << ':' << result.error->line << ':' << result.error->column
                  << ": error: " << result.error->message << '\n';
        if (svg.is_open()) {
            svg.close();
            std::remove(svgPath.c_str());
        }
        return kLimitReached;
    }

    std::ostringstream out;
    if (json) {
        printJson(out, result);
    } else {
        printText(out, result);
    }
    std::cout << out.str();
    if (svg.is_open()) {
        printSvg(svg, result);
        svg.close();
        if (!svg) {
            std::cerr << "kelvara-trace: cannot write " << svgPath << '\n';
            return 1;
        }
    }
    return std::cout.good() ? 0 : 1;
}
