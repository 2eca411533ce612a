// The History's sequence chart in the window, and its list's taking and drawing of new rows, on runs as long as the
// History keeps: four hours at Normal speed with pings on, with a fire a minute or loaded (then the store keeps its
// bound, 65,536 events). How long the chart takes to open (its model built from the events, then its first whole paint)
// and how long one frame of scrolling takes, zoomed to the whole run, at the chart's own zoom and at a second filling
// the pane. Run on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bench/chart/chart_bench

#include "history/history.hpp"
#include "ui/chart_view.hpp"
#include "ui/fonts.hpp"
#include "ui/history_window.hpp"
#include "vclock/virtual_host.hpp"
#include "view/chart.hpp"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace kelvara {
namespace {

constexpr Ms kFourHours = Ms{4} * 3'600'000;

// Kind 0: pings and a fire a minute; kind 1: loaded as the window's measurement loads it ("Fill All
// Event Buffers" every 2 s), which fills the event store many times over.
struct LongRun {
    explicit LongRun(int kind) {
        history = std::make_unique<History>(host);
        host.setTimerSink([this](TimerId id) { history->onTimer(id); });
        history->perform(*bindingFor("mnuNormal"));
        history->perform(*bindingFor("mnuPing"));
        const Ms every = kind == 0 ? 60'000 : 2000;
        for (Ms t = 1000; t < kFourHours; t += every) {
            host.at(t, [this, t, kind] {
                history->perform(
                    *bindingFor(kind == 0 ? "cmdFire(" + std::to_string((t / 60'000) % 6) + ")" : "mnuFillAll"));
            });
        }
        host.runUntil(kFourHours);
    }
    VirtualHost host;
    std::unique_ptr<History> history;
};

LongRun& run(int kind) {
    static LongRun quiet(0);
    static LongRun loaded(1);
    return kind == 0 ? quiet : loaded;
}

// The chart pane's size in the History window (picHistoryChart).
constexpr int kWidth = 316;
constexpr int kHeight = 464;

// Arg: the run's kind, here and below.
void BM_ChartModelFromEvents(benchmark::State& state) {
    const EventStore& ev = run(static_cast<int>(state.range(0))).history->events();
    for (auto _ : state) {
        chart::Chart c;
        c.rebuild(ev);
        benchmark::DoNotOptimize(c.hops().size());
    }
    chart::Chart c;
    c.rebuild(ev);
    state.counters["events"] = static_cast<double>(ev.size());
    state.counters["hops"] = static_cast<double>(c.hops().size());
    state.counters["longest"] = static_cast<double>(c.longestHop());
}

// Opening: a new chart on the whole run, shown and painted once.
void BM_ChartOpens(benchmark::State& state) {
    const History& h = *run(static_cast<int>(state.range(0))).history;
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        ui::ChartView view(
            h, [](std::uint64_t) {}, nullptr);
        view.resize(kWidth, kHeight);
        view.show();
        view.render();
        QPainter p(&target);
        view.QWidget::render(&p);
        benchmark::DoNotOptimize(target.bits());
    }
}

// One frame of scrolling: the view moved by a tenth of the pane and painted whole (the worst a
// frame does: a scroll by a tenth repaints only that strip). Arg: 0 the whole run in the pane, 1 the
// chart's own zoom, 2 a second filling the pane; then the run's kind.
void BM_ChartScrollFrame(benchmark::State& state) {
    const History& h = *run(static_cast<int>(state.range(1))).history;
    ui::ChartView view(
        h, [](std::uint64_t) {}, nullptr);
    view.resize(kWidth, kHeight);
    view.show();
    view.render();
    if (state.range(0) == 0) view.zoom(-1000);
    if (state.range(0) == 2) view.zoom(1000);
    auto* bar = view.findChild<QScrollBar*>(QStringLiteral("sbrHistoryChart"));
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    int v = 0;
    for (auto _ : state) {
        v = bar->maximum() > 0 ? (v + std::max(1, bar->pageStep() / 10)) % (bar->maximum() + 1) : 0;
        bar->setValue(v);
        QPainter p(&target);
        view.QWidget::render(&p);
        benchmark::DoNotOptimize(target.bits());
    }
    state.counters["perTick"] = view.perTick();
}

// The live History taking its new rows (twice a second, with the clock's text) and the list laying
// them out, not painted: half a second of the run loaded by Fill All, then the History window's
// render. Arg: 0 a run of 10 s (a few thousand rows in the list), 1 four hours (the store at its
// bound, 65,536 rows). The run goes on across the iterations; advancing it is not timed.
// A run at Normal with pings, loaded by Fill All every 2 s up to `length`, and its History window
// open at the size the window gives its pane.
struct LoadedHistoryWindow {
    VirtualHost host;
    History history{host};
    std::unique_ptr<ui::HistoryWindow> window;
    QListView* list = nullptr;

    explicit LoadedHistoryWindow(Ms length) {
        host.setTimerSink([this](TimerId id) { history.onTimer(id); });
        history.perform(*bindingFor("mnuNormal"));
        history.perform(*bindingFor("mnuPing"));
        for (Ms t = 1000; t < length; t += 2000) host.at(t, [this] { history.perform(*bindingFor("mnuFillAll")); });
        host.runUntil(length);
        history.go(HistoryMove::Open);
        window = std::make_unique<ui::HistoryWindow>(
            history, [](std::string_view, Ms) {}, nullptr);
        window->resize(972, 520);
        window->show();
        window->render();
        list = window->findChild<QListView*>(QStringLiteral("lstHistory"));
    }
};

void BM_HistoryListTakes(benchmark::State& state) {
    const Ms length = state.range(0) == 0 ? Ms{10'000} : kFourHours;
    LoadedHistoryWindow run(length);
    History& history = run.history;
    VirtualHost& host = run.host;
    ui::HistoryWindow& window = *run.window;
    QListView* list = run.list;
    state.counters["rowsFirst"] = static_cast<double>(list->model()->rowCount());
    Ms now = length;
    for (auto _ : state) {
        state.PauseTiming();
        history.perform(*bindingFor("mnuFillAll"));
        now += 500;
        host.runUntil(now);
        state.ResumeTiming();
        window.render();
    }
    state.counters["rowsLast"] = static_cast<double>(list->model()->rowCount());
}

// The live list's rows drawn after each take: every row in sight is new under load, so this is
// what the open History draws twice a second. The run loaded by Fill All as above, in the window's
// own font; the list's viewport drawn whole into a picture after each take.
void BM_HistoryListRowsDrawn(benchmark::State& state) {
    const QFont before = QApplication::font();
    QApplication::setFont(ui::makeFont(ui::Face::MsSansSerif, 8.25));
    LoadedHistoryWindow run(10'000);
    History& history = run.history;
    VirtualHost& host = run.host;
    ui::HistoryWindow& window = *run.window;
    QListView* list = run.list;
    QWidget* rows = list->viewport();
    QImage picture(rows->size(), QImage::Format_RGB32);
    Ms now = 10'000;
    for (auto _ : state) {
        state.PauseTiming();
        history.perform(*bindingFor("mnuFillAll"));
        now += 500;
        host.runUntil(now);
        window.render();
        state.ResumeTiming();
        rows->render(&picture);
        benchmark::DoNotOptimize(picture.bits());
    }
    state.counters["rowsInSight"] =
        static_cast<double>(rows->height()) / list->visualRect(list->model()->index(0, 0)).height();
    QApplication::setFont(before);
}

BENCHMARK(BM_ChartModelFromEvents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartOpens)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartScrollFrame)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryListTakes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_HistoryListRowsDrawn)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
}  // namespace kelvara

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kelvara::ui::installFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    kelvara::run(0);  // the runs first, outside the timings
    kelvara::run(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
