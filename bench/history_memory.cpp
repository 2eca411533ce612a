// The History's memory over six hours of one shape of run, on the virtual clock: records kept,
// the time they cover, and the process's resident memory at each hour. One shape a run, so that
// each process's figures are its own:
//   history_memory idle | fill-all | idle-then-commands | lesson-at-cue | f1-held | fills | next-held
// idle: nothing pressed; fill-all: Normal speed, pings on and "Fill All Event Buffers" every 2 s;
// idle-then-commands: three idle minutes, then 40 commands a tick; lesson-at-cue: a lesson whose
// first line is `at 180s`, then waiting at its cue; f1-held: 130 s idle, then F1 (fill Panel 1's
// buffers) 30 times a second, as a held key repeats; fills: F1 1000 times a second; next-held: a
// lesson of as many cues as 2 MiB holds, Next 30 times a second.

#include "history/history.hpp"
#include "vclock/virtual_host.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace kelvara {
namespace {

constexpr Ms kHour = 3'600'000;

// A line of /proc/self/status ("VmRSS", "VmHWM") in KiB.
long statusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::stol(line.substr(n + 1));
    }
    return -1;
}

int run(const std::string& shape) {
    VirtualHost host;
    History history(host);
    host.setTimerSink([&history](TimerId id) { history.onTimer(id); });
    // Commands come from a periodic action of the virtual clock: `every` ms from `from` on, n each time.
    Ms from = 0;
    Ms every = 0;
    int n = 0;
    const char* control = "mnuFill(0)";
    if (shape == "idle") {
    } else if (shape == "fill-all") {
        history.perform(*bindingFor("mnuNormal"));
        history.perform(*bindingFor("mnuPing"));
        every = 2000;
        n = 1;
        control = "mnuFillAll";
    } else if (shape == "idle-then-commands") {
        from = 180'000;
        every = 25;
        n = 40;
        control = "mnuNormal";
    } else if (shape == "lesson-at-cue") {
        if (!history.openLesson("at 180s say Look.\nwait for next\nsay Done.\n", "cue.txt").empty()) return 2;
    } else if (shape == "f1-held") {
        from = 130'000;
        every = 33;
        n = 1;
    } else if (shape == "next-held") {
        std::string text;
        while (text.size() + 28 < (2U << 20)) text += "wait for next\n";
        if (!history.openLesson(text, "cues.txt").empty()) return 2;
        every = 33;
        n = 1;
        control = "cmdDemoNext";
    } else if (shape == "fills") {
        every = 1;
        n = 1;
    } else {
        std::fprintf(stderr,
                     "usage: history_memory idle|fill-all|idle-then-commands|lesson-at-cue|f1-held|fills|next-held\n");
        return 2;
    }
    std::function<void()> press;
    bool normal = false;
    press = [&] {
        for (int i = 0; i < n; ++i) {
            if (shape == "idle-then-commands") {
                history.perform(*bindingFor(normal ? "mnuSlow" : "mnuNormal"));
                normal = !normal;
            } else {
                history.perform(*bindingFor(control));
            }
        }
        host.at(host.now() + every, press);
    };
    if (every > 0) host.at(from, press);
    const long before = statusKiB("VmRSS");
    std::printf("%s: resident %ld KiB at the start\n", shape.c_str(), before);
    for (int hour = 1; hour <= 6; ++hour) {
        host.runUntil(hour * kHour);
        const Journal& j = history.journal();
        const Ms kept = j.timeAt(j.end()) - j.timeAt(j.begin());
        std::printf(
            "%d h: inputs %llu, records %zu (%zu KiB), kept %lld min %lld s, events %zu, resident %ld KiB "
            "(+%ld), peak %ld KiB\n",
            hour, static_cast<unsigned long long>(j.end()), j.records().size(),
            j.records().size() * sizeof(Input) / 1024, static_cast<long long>(kept / 60'000),
            static_cast<long long>(kept / 1000 % 60), history.events().size(), statusKiB("VmRSS"),
            statusKiB("VmRSS") - before, statusKiB("VmHWM"));
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace
}  // namespace kelvara

int main(int argc, char** argv) { return kelvara::run(argc > 1 ? argv[1] : ""); }
