#include "trace/program.hpp"

#include "history/words.hpp"
#include "trace/chart.hpp"
#include "trace/output.hpp"
#include "trace/report.hpp"
#include "trace/runner.hpp"
#include "trace/scenario.hpp"
#include "view/caption.hpp"
#include "view/export.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kelvara::trace {
namespace {

constexpr const char* kUsage =
    "usage: kelvara-trace [--json] [--svg FILE] SCENARIO\n"
    "       kelvara-trace --log SCENARIO\n"
    "       kelvara-trace --layout\n"
    "Runs SCENARIO (a file, or - for standard input; at most 2 MiB) on a virtual clock and prints\n"
    "one line per action, per token arriving with a message and per copy sent again after a\n"
    "restore, then a summary.\n"
    "  --json      print the events and the summary as JSON lines\n"
    "  --svg FILE  also write a sequence chart to FILE\n"
    "  --log       print every event of the run in plain words instead, one a line, time first\n"
    "  --layout    print the window's description as JSON (every control's place in twips and\n"
    "              pixels, the menu bar and the commands with their words and shortcuts)\n"
    "Of a bad scenario's errors the first 20 are shown and the rest counted.\n"
    "Exit status: 0 done, 1 the output could not be written, 2 bad input (nothing runs),\n"
    "3 a \"run until quiet\" reached its limit (the trace ends with a line saying so),\n"
    "4 an \"expect\" did not hold (its trace line and standard error say which and why).\n";

// A line on standard error (a failure to write it has no one left to be told to). Written in
// pieces, so that telling of memory running out needs none.
void say(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    for (const std::string_view piece : {a, b, c}) {
        if (!piece.empty()) static_cast<void>(std::fwrite(piece.data(), 1, piece.size(), stderr));
    }
    static_cast<void>(std::fputc('\n', stderr));
}
void complain(std::string_view what) { say("kelvara-trace: error: ", what); }

// Which of standard input, output and error were closed when the program started. Each closed one
// is held open on /dev/null, so that no file the program opens (the chart, a temporary file) gets
// its number and with it what was meant for that stream.
std::array<bool, 3> holdClosedStandardStreams() {
    std::array<bool, 3> closed{};
    for (int fd = 0; fd < 3; ++fd) {
        errno = 0;
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed[static_cast<std::size_t>(fd)] = true;
        // The lowest free number is this one: the ones below it are open or held already.
        const int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) ::close(held);
    }
    return closed;
}

struct Options {
    bool json = false;
    bool log = false;
    bool help = false;
    bool layout = false;
    std::string svgPath;
    std::string scenarioPath;
};

// The options, or the status to end with.
std::optional<int> readOptions(int argc, const char* const* argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--json") {
            o.json = true;
        } else if (arg == "--log") {
            o.log = true;
        } else if (arg == "--svg") {
            if (i + 1 >= argc) {
                complain("--svg needs a file name");
                static_cast<void>(std::fputs(kUsage, stderr));
                return kBadInput;
            }
            o.svgPath = argv[++i];
            if (o.svgPath.empty()) {
                complain("--svg needs a file name, not an empty one");
                static_cast<void>(std::fputs(kUsage, stderr));
                return kBadInput;
            }
        } else if (arg == "--layout") {
            o.layout = true;
            return std::nullopt;
        } else if (arg == "-h" || arg == "--help") {
            o.help = true;
            return std::nullopt;
        } else if (arg.size() > 1 && arg[0] == '-') {
            complain("unknown option " + shownName(arg));
            static_cast<void>(std::fputs(kUsage, stderr));
            return kBadInput;
        } else if (o.scenarioPath.empty()) {
            o.scenarioPath = arg;
        } else {
            complain("one scenario only");
            static_cast<void>(std::fputs(kUsage, stderr));
            return kBadInput;
        }
    }
    if (o.scenarioPath.empty()) {
        static_cast<void>(std::fputs(kUsage, stderr));
        return kBadInput;
    }
    if (o.log && (o.json || !o.svgPath.empty())) {
        complain("--log prints the events alone: not with --json or --svg");
        static_cast<void>(std::fputs(kUsage, stderr));
        return kBadInput;
    }
    return std::nullopt;
}

// A scenario's text as read, or why it could not be.
struct Input {
    std::string text;
    std::string problem;  // the message when it could not be read
    bool tooLarge = false;
    std::optional<std::pair<dev_t, ino_t>> file;  // which file it was read from, when a regular one
};

// Which regular file f reads, if any.
std::optional<std::pair<dev_t, ino_t>> regularFileOf(std::FILE* f) {
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

// The scenario's bytes, or why they could not be read.
void readBounded(std::FILE* f, Input& in) {
    const int why = readScenarioBytes(f, in.text);
    if (in.text.size() > kMaxScenarioBytes) {
        in.tooLarge = true;
    } else if (why != 0) {
        in.problem = std::strerror(why);
    }
}

Input readScenario(const std::string& path, bool stdinClosed) {
    Input in;
    if (path == "-") {
        if (stdinClosed) {
            in.problem = "cannot read standard input: it is closed";
            return in;
        }
        in.file = regularFileOf(stdin);
        readBounded(stdin, in);
        if (!in.problem.empty()) in.problem = "cannot read standard input: " + in.problem;
        return in;
    }
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        in.problem = "cannot read " + shownName(path) + ": " + std::strerror(errno != 0 ? errno : EIO);
        return in;
    }
    in.file = regularFileOf(f);
    readAsStream(::fileno(f));
    readBounded(f, in);
    std::fclose(f);
    if (!in.problem.empty()) in.problem = "cannot read " + shownName(path) + ": " + in.problem;
    return in;
}

// Hands every report of the run to each of its printers.
class Printers final : public TraceSink {
public:
    void add(TraceSink& s) { sinks_.push_back(&s); }
    void event(const Event& e) override {
        for (TraceSink* s : sinks_) s->event(e);
    }
    void message(const SentMessage& m) override {
        for (TraceSink* s : sinks_) s->message(m);
    }
    void end(const RunEnd& end) override {
        for (TraceSink* s : sinks_) s->end(end);
    }
    void runEvent(const RunEvent& e) override {
        for (TraceSink* s : sinks_) s->runEvent(e);
    }
    [[nodiscard]] bool failed() const override {
        return std::any_of(sinks_.begin(), sinks_.end(), [](const TraceSink* s) { return s->failed(); });
    }

private:
    std::vector<TraceSink*> sinks_;
};

// The chart's file: put in place only when the whole chart was written to it.
class ChartFile {
public:
    explicit ChartFile(const std::string& path) : file_(path), name_(shownName(path)) {}
    std::string open() { return file_.open(); }
    // The whole chart, put in place; the reason when it could not be.
    std::string write(SvgChart& chart) {
        FileOut out(file_.stream(), name_);
        chart.writeTo(out);
        out.flush();
        if (out.failed()) return out.failure();
        if (chart.failed()) return {};  // its temporary files say why
        return file_.commit();
    }

private:
    OutputFile file_;
    std::string name_;
};

// Standard output's reader stopped reading (`kelvara-trace LONG | head`): the run ends at once and
// quietly, as a filter does, with the status of a trace cut short and no error line, and the chart
// is not put in place.
bool readerHasGone(const Out& out) { return out.failed() && out.failureErrno() == EPIPE; }

// The log of --log: every event in plain words as it happens, and each action the window would not
// have taken with why.
class LogPrinter final : public TraceSink {
public:
    explicit LogPrinter(Out& out) : out_(out) {}
    void print(const RunEvent& e, Ms time) {
        if (!out_.failed()) out_.write(words::line(e, time) + '\n');
    }
    void event(const Event& e) override {
        if (e.isCheck) {
            out_.write(words::clock(e.time) + "  " + e.check.keyword + ' ' + e.check.condition +
                       (e.check.held ? " holds" : " failed: " + e.check.why) + '\n');
            return;
        }
        if (!e.isAction || e.action.ignored.empty()) return;
        out_.write(words::clock(e.time) + "  \"" + e.action.words + "\" is ignored: " + e.action.ignored + '\n');
    }
    void message(const SentMessage& /*m*/) override {}
    void end(const RunEnd& /*end*/) override {}
    [[nodiscard]] bool failed() const override { return out_.failed(); }

private:
    Out& out_;
};

// The expect lines that did not hold, each told on standard error as it is decided, and counted
// for the exit status.
class ExpectTally final : public TraceSink {
public:
    explicit ExpectTally(std::string name) : name_(std::move(name)) {}
    void event(const Event& e) override {
        if (!e.isCheck || e.check.held) return;
        ++failed_;
        // The trace's own line, without its tick: "expect ... failed at 12.350s: why".
        const std::string line = eventLine(e);
        say(name_, ':' + std::to_string(e.check.line) + ':' + std::to_string(e.check.column) + ": ",
            std::string_view(line).substr(line.find(' ') + 1));
    }
    void message(const SentMessage& /*m*/) override {}
    void end(const RunEnd& /*end*/) override {}
    [[nodiscard]] int failedCount() const { return failed_; }

private:
    std::string name_;
    int failed_ = 0;
};

// The first failure among the outputs, or "".
std::string firstFailure(std::initializer_list<const Out*> outs) {
    for (const Out* o : outs) {
        if (o != nullptr && o->failed()) return o->failure();
    }
    return {};
}

// The usage or the window's description, on standard output.
int printText(FileOut& out, const std::string& text) {
    out.write(text);
    out.flush();
    if (out.failed()) {
        if (!readerHasGone(out)) complain(out.failure());
        return kOutputFailed;
    }
    return kDone;
}

// The scenario read and parsed, or the status to end with. The whole scenario is checked before
// anything runs, so a bad line prints no trace at all.
std::optional<int> loadScenario(const Options& o, const std::string& name, bool stdinClosed, Scenario& scenario) {
    const Input in = readScenario(o.scenarioPath, stdinClosed);
    if (!in.problem.empty()) {
        complain(in.problem);
        return kBadInput;
    }
    // A chart written over its own scenario would replace the user's file.
    struct stat chart {};
    if (in.file && !o.svgPath.empty() && ::stat(o.svgPath.c_str(), &chart) == 0 &&
        std::make_pair(chart.st_dev, chart.st_ino) == *in.file) {
        complain("--svg " + shownName(o.svgPath) + " names the scenario itself; the chart needs a file of its own");
        return kBadInput;
    }
    if (in.tooLarge) {
        say(name, ": error: larger than " + std::to_string(kMaxScenarioBytes >> 20) + " MiB (" +
                      std::to_string(kMaxScenarioBytes) + " bytes), the most a scenario may have; nothing was run");
        return kBadInput;
    }
    scenario = parseScenario(in.text);
    if (scenario.ok()) {
        // Read as a lesson, a caption the window's box cannot show at once would scroll there.
        const std::string warnings = view::longCaptionWarnings(scenario, name);
        if (!warnings.empty()) static_cast<void>(std::fputs(warnings.c_str(), stderr));
        return std::nullopt;
    }
    for (const auto& e : scenario.errors) {
        say(name, ':' + std::to_string(e.line) + ':' + std::to_string(e.column) + ": error: ", e.message);
    }
    if (scenario.moreErrors > 0) {
        say(name, ": ... and " + std::to_string(scenario.moreErrors),
            scenario.moreErrors == 1 ? " more error" : " more errors");
    }
    return kBadInput;
}

// The status of a run that was written out whole: done, stopped on a line before its end (which
// says more than the expects it left undecided), or done with an expect that did not hold.
int endStatus(const std::string& name, const std::optional<RunError>& stopped, const ExpectTally& expects) {
    if (!stopped) return expects.failedCount() > 0 ? kExpectFailed : kDone;
    say(name,
        ':' + std::to_string(stopped->line) + ':' + std::to_string(stopped->column) + ": stopped: ", stopped->message);
    return kLimitReached;
}

// --log: every event in plain words.
int runLogged(const Scenario& scenario, const std::string& name, FileOut& out) {
    LogPrinter log(out);
    ExpectTally expects(name);
    Printers printers;
    printers.add(log);
    printers.add(expects);
    const auto stopped = runScenario(scenario, printers, [&log](const RunEvent& e, Ms time) { log.print(e, time); });
    out.flush();
    if (readerHasGone(out)) return kOutputFailed;
    if (out.failed()) {
        complain(out.failure());
        return kOutputFailed;
    }
    return endStatus(name, stopped, expects);
}

// The trace, as text or JSON, and the chart when one is asked for.
int runTraced(const Scenario& scenario, const Options& o, const std::string& name, FileOut& out) {
    // Everything the trace is written to is ready before anything runs.
    std::optional<ChartFile> chartFile;
    std::optional<Spool> actions;
    std::optional<Spool> hops;
    if (!o.svgPath.empty()) {
        chartFile.emplace(o.svgPath);
        if (const std::string why = chartFile->open(); !why.empty()) {
            complain(why);
            return kOutputFailed;
        }
        actions.emplace();
        hops.emplace();
    }
    Spool summary;
    const Out* actionsOut = actions ? &*actions : nullptr;
    const Out* hopsOut = hops ? &*hops : nullptr;
    if (const std::string why = firstFailure({&out, &summary, actionsOut, hopsOut}); !why.empty()) {
        complain(why);
        return kOutputFailed;
    }

    TracePrinter printer(out, summary, o.json ? Format::Json : Format::Text);
    ExpectTally expects(name);
    Printers printers;
    printers.add(printer);
    printers.add(expects);
    std::optional<SvgChart> chart;
    if (chartFile) {
        chart.emplace(*actions, *hops);
        printers.add(*chart);
    }
    const auto stopped = runScenario(scenario, printers);
    out.flush();
    if (readerHasGone(out)) return kOutputFailed;
    std::string why = firstFailure({&out, &summary, actionsOut, hopsOut});
    if (why.empty() && chartFile) why = chartFile->write(*chart);
    if (why.empty()) why = firstFailure({actionsOut, hopsOut});
    if (!why.empty()) {
        complain(why);
        return kOutputFailed;
    }
    return endStatus(name, stopped, expects);
}

int run(int argc, const char* const* argv, const std::array<bool, 3>& closed) {
    Options o;
    if (const auto status = readOptions(argc, argv, o)) return *status;
    FileOut out(stdout, "the trace");
    if (closed[1]) out.refuse("standard output is closed");
    if (o.help || o.layout) return printText(out, o.help ? std::string(kUsage) : kelvara::view::descriptionJson());

    const std::string name = o.scenarioPath == "-" ? "<stdin>" : shownName(o.scenarioPath);
    Scenario scenario;
    if (const auto status = loadScenario(o, name, closed[0], scenario)) return *status;
    return o.log ? runLogged(scenario, name, out) : runTraced(scenario, o, name, out);
}

}  // namespace

int runProgram(int argc, const char* const* argv) {
    const auto closed = holdClosedStandardStreams();
    // A reader that has gone is a failed write (EPIPE), not the end of the program in the middle of
    // its work: the chart's temporary file is removed and the status says the trace was cut short.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    removeTemporaryFilesOnSignals();
    try {
        return run(argc, argv, closed);
    } catch (const std::bad_alloc&) {
        // (The WebAssembly build has no exceptions: running out of memory aborts it.)
        complain("out of memory");
        return kOutputFailed;
    }
}

}  // namespace kelvara::trace
