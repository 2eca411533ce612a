// The History's sequence chart in the window: it follows the run while shown and nothing while
// hidden, a click on it goes to that moment and chooses the event in the list (and the reverse),
// its zoom stays within its bounds, and Save Chart writes the chart model's SVG and a PNG.

#include "view/chart.hpp"

#include "record/events.hpp"
#include "ui/chart_view.hpp"
#include "ui/fonts.hpp"
#include "ui/glyph_line.hpp"
#include "ui/steady_scroll_bar.hpp"
#include "view/chart_svg.hpp"
#include "window_rig.hpp"

#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStaticText>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <string>

using kelvara::ui::ChartView;

class ChartTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { kelvara::ui::installFontSubstitutions(); }
    void followsOnlyWhileShown();
    void clickSeeksAndListAndChartSelectTogether();
    void zoomStaysWithinTheWholeRunAndASecond();
    void saveChartWritesTheModelsSvgAndAPicture();
    void saveChartBeforeTheHistoryOpens();
    void listRowsDrawLikeText();
    void listTakesPaintOnlyWhatComesIntoSight();
    void listPlacesAndMovesAsQtsListDoes();
    void scrollBarRepaintsOnlyWhenItsPictureChanges();
};

namespace {

struct Opened {
    kelvara::test::WindowRig r;
    QWidget* history = nullptr;
    ChartView* chart = nullptr;
    QListView* list = nullptr;

    Opened() {
        r.window.showCentred();
        if (!QTest::qWaitForWindowActive(&r.window)) qFatal("the window never became active");
        QTest::keyClick(&r.window, Qt::Key_H, Qt::ControlModifier);
        history = r.window.findChild<QWidget*>(QStringLiteral("frmHistory"));
        // ChartView has no meta-object of its own: found as a widget, then cast.
        chart = dynamic_cast<ChartView*>(history->findChild<QWidget*>(QStringLiteral("picHistoryChart")));
        if (history == nullptr) qFatal("Ctrl+H opened no History");
        list = history->findChild<QListView*>(QStringLiteral("lstHistory"));
    }
    void fireAndRun(int panel, int ticks) {
        QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFire(%1)").arg(panel)), Qt::LeftButton);
        r.run([&] { r.vs.ticks(ticks); });
    }
    template <class W>
    W* findChild(const char* name) const {
        return history->findChild<W*>(QString::fromLatin1(name));
    }
    [[nodiscard]] std::size_t deliveries() const {
        const kelvara::EventStore& ev = r.vs.history->events();
        std::size_t n = 0;
        for (std::size_t i = 0; i < ev.size(); ++i) n += ev[i].kind == kelvara::EventKind::Delivered ? 1 : 0;
        return n;
    }
};

}  // namespace

// Guards against a chart that works while hidden, or that misses what happened then.
void ChartTest::followsOnlyWhileShown() {
    Opened o;
    QVERIFY(o.chart != nullptr && o.chart->isVisible());
    QCOMPARE(o.chart->accessibleName(), QStringLiteral("Sequence chart of the run"));
    QCOMPARE(o.chart->focusPolicy(), Qt::NoFocus);
    for (const char* name : {"cmdHistoryChartIn", "cmdHistoryChartOut"}) {
        QCOMPARE(o.chart->findChild<QToolButton*>(QString::fromLatin1(name))->focusPolicy(), Qt::TabFocus);
    }
    o.fireAndRun(0, 300);
    QVERIFY(o.chart->chart().hops().size() > 10);
    QCOMPARE(o.chart->chart().hops().size(), o.deliveries());

    o.history->close();
    QVERIFY(!o.chart->isVisible());
    const std::size_t hops = o.chart->chart().hops().size();
    const auto paints = o.chart->paints();
    o.fireAndRun(3, 300);
    QCOMPARE(o.chart->chart().hops().size(), hops);
    QCOMPARE(o.chart->paints(), paints);

    QTest::keyClick(&o.r.window, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(o.chart->isVisible());
    QCOMPARE(o.chart->chart().hops().size(), o.deliveries());
}

void ChartTest::clickSeeksAndListAndChartSelectTogether() {
    Opened o;
    o.fireAndRun(0, 400);
    for (int i = 0; i < 30; ++i) o.chart->zoom(1);  // each hop with room to click it
    const auto& hops = o.chart->chart().hops();
    const kelvara::chart::Hop hop = hops[hops.size() / 2];
    // Unfiltered, the list's rows are the events kept, in order.
    const int row = static_cast<int>(hop.event - o.r.vs.history->events().dropped());
    QVERIFY(row >= 0 && row < o.list->model()->rowCount());

    // Choosing its row in the list highlights it in the chart, and goes to its moment, which the
    // chart scrolls into view.
    const QModelIndex index = o.list->model()->index(row, 0);
    o.list->scrollTo(index);
    QTest::mouseClick(o.list->viewport(), Qt::LeftButton, {}, o.list->visualRect(index).center());
    QCOMPARE(o.chart->selectedEvent(), hop.event);
    QCOMPARE(o.r.vs.history->shownStep(), hop.step);

    // Back one event, nothing highlighted; then a click on the middle of its line goes back to it,
    // which the list shows as its current row.
    QTest::mouseClick(o.findChild<QPushButton>("cmdHistoryBack"), Qt::LeftButton);
    QVERIFY(o.r.vs.history->shownStep() < hop.step);
    o.chart->selectEvent(ChartView::kNone);
    const QPoint middle(static_cast<int>((o.chart->xOf(hop.fromColumn()) + o.chart->xOf(hop.toColumn())) / 2),
                        static_cast<int>((o.chart->yOf(hop.departed) + o.chart->yOf(hop.arrived)) / 2));
    QVERIFY2(middle.y() > 24 && middle.y() < o.chart->height() - 24, "the moment gone to is in view");
    QTest::mouseClick(o.chart, Qt::LeftButton, {}, middle);
    QCOMPARE(o.r.vs.history->shownStep(), hop.step);
    QCOMPARE(o.chart->selectedEvent(), hop.event);
    QCOMPARE(o.list->currentIndex().row(), row);

    // A click where no hop is goes to the last event at or before that tick; a drag follows.
    const int column = hop.toColumn() == 0 ? 1 : 0;
    const QPoint early(static_cast<int>(o.chart->xOf(column) + 3), static_cast<int>(o.chart->yOf(hop.arrived - 3)));
    QTest::mouseClick(o.chart, Qt::LeftButton, {}, early);
    QVERIFY(o.r.vs.history->shownTick() <= hop.arrived - 3);
    QVERIFY(o.r.vs.history->shownTick() >= hop.arrived - 3 - 12);
}

void ChartTest::zoomStaysWithinTheWholeRunAndASecond() {
    Opened o;
    o.fireAndRun(0, 2000);
    auto* in = o.chart->findChild<QToolButton*>(QStringLiteral("cmdHistoryChartIn"));
    auto* out = o.chart->findChild<QToolButton*>(QStringLiteral("cmdHistoryChartOut"));
    for (int i = 0; i < 40; ++i) QTest::mouseClick(in, Qt::LeftButton);
    QCOMPARE(o.chart->perTick(), o.chart->mostPerTick());
    // At the most, a second (40 ticks) fills the plot.
    QVERIFY(std::abs(o.chart->yOf(40) - o.chart->yOf(0) - (o.chart->height() - 48)) < 1.0);
    for (int i = 0; i < 60; ++i) QTest::mouseClick(out, Qt::LeftButton);
    QCOMPARE(o.chart->perTick(), o.chart->fewestPerTick());
    QVERIFY(o.chart->yOf(o.chart->chart().lastTick()) <= o.chart->height() - 24);
    // Ctrl+wheel zooms in too.
    QWheelEvent wheel(QPointF(50, 100), o.chart->mapToGlobal(QPointF(50, 100)), {}, {0, 120}, Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(o.chart, &wheel);
    QVERIFY(o.chart->perTick() > o.chart->fewestPerTick());
}

void ChartTest::saveChartWritesTheModelsSvgAndAPicture() {
    Opened o;
    QTest::mouseClick(o.r.find<QPushButton>(QStringLiteral("cmdBreakLink(2)")), Qt::LeftButton);
    o.fireAndRun(0, 400);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString svgPath = dir.filePath(QStringLiteral("run.svg"));
    QCOMPARE(o.r.window.saveChart(svgPath, true), std::string());
    QFile svg(svgPath);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    // The bytes of a chart built afresh from the run's events, from its start to its last tick.
    kelvara::chart::Chart fresh;
    fresh.rebuild(o.r.vs.history->events());
    const std::string want = kelvara::chart::svgOf(fresh, 0, o.r.vs.net().tickCount());
    QCOMPARE(svg.readAll().toStdString(), want);
    QVERIFY(want.find("broken</title></rect>") != std::string::npos);

    const QString pngPath = dir.filePath(QStringLiteral("run.png"));
    QCOMPARE(o.r.window.saveChart(pngPath, true), std::string());
    QImage png(pngPath);
    QVERIFY(!png.isNull());
    QVERIFY(png.height() > 100);

    // A file that cannot be written says why and leaves nothing.
    const QString nowhere = dir.filePath(QStringLiteral("none/run.svg"));
    QVERIFY(!o.r.window.saveChart(nowhere, true).empty());
    QVERIFY(!QFile::exists(nowhere));
}

// Save Chart with the History closed: the chart catches up for it, from the run's events.
void ChartTest::saveChartBeforeTheHistoryOpens() {
    kelvara::test::WindowRig r;
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFire(2)")), Qt::LeftButton);
    r.run([&] { r.vs.ticks(300); });
    auto* hidden = dynamic_cast<ChartView*>(r.window.findChild<QWidget*>(QStringLiteral("picHistoryChart")));
    QVERIFY(hidden == nullptr || !hidden->isVisible());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("early.svg"));
    QCOMPARE(r.window.saveChart(path, false), std::string());
    QFile svg(path);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    kelvara::chart::Chart fresh;
    fresh.rebuild(r.vs.history->events());
    QCOMPARE(svg.readAll().toStdString(), kelvara::chart::svgOf(fresh, 0, r.vs.net().tickCount()));
    QVERIFY(fresh.hops().size() > 5);
}

// The History's rows are drawn from glyphs looked up once instead of shaped text, and black rows
// from pictures of their words: guards against a row that then looks different (kerning, a glyph's
// place, a word's picture cut short or blended otherwise) or is drawn past the list's edge.
void ChartTest::listRowsDrawLikeText() {
    Opened o;
    o.fireAndRun(0, 40);
    QTest::mouseClick(o.r.find<QPushButton>(QStringLiteral("cmdFault(4)")), Qt::LeftButton);
    QTest::mouseClick(o.r.find<QPushButton>(QStringLiteral("cmdBreakLink(2)")), Qt::LeftButton);
    o.r.run([&] { o.r.vs.ticks(200); });
    QApplication::processEvents();
    QAbstractItemModel* model = o.list->model();
    QStringList rows;
    for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i, 0).data().toString();
    QVERIFY(rows.size() > 50);
    rows << QStringLiteral("AVAWAY To Te Yo LT \u2014 \u2192 fi ff")
         << QStringLiteral("\u00c9t\u00e9 \u00c5ngstr\u00f6m jog, \u00c7a \u00ff");
    // The window's font, and one that joins "fi" into one glyph.
    for (const QFont& face :
         {kelvara::ui::makeFont(kelvara::ui::Face::MsSansSerif, 8.25), QFont(QStringLiteral("DejaVu Sans"))}) {
        for (const int pixels : {11, 16, 22}) {
            QFont font = face;
            font.setPixelSize(pixels);
            kelvara::ui::GlyphFont glyphs(font);
            int drawn = 0;
            for (const QString& row : rows) {
                const kelvara::ui::GlyphLine line(glyphs, row);
                // A row with a ligature is the toolkit's to draw (DejaVu Sans joins "fi").
                if (!line.valid()) {
                    QVERIFY2(row.contains(QStringLiteral("fi")) || row.contains(QStringLiteral("fl")), qPrintable(row));
                    continue;
                }
                ++drawn;
                QImage byText(900, 2 * pixels, QImage::Format_RGB32);
                QImage byGlyphs = byText;
                QImage byWords = byText;
                QImage cut = byText;
                for (QImage* img : {&byText, &byGlyphs, &byWords, &cut}) {
                    img->fill(Qt::white);
                    QPainter p(img);
                    p.setFont(font);
                    p.setPen(Qt::black);
                    if (img == &byText) {
                        QStaticText text(row);
                        text.setTextFormat(Qt::PlainText);
                        text.prepare(p.transform(), font);
                        p.drawStaticText(QPoint(3, 4), text);
                    } else {
                        // Word by word from their kept pictures, as the list draws black text.
                        line.draw(p, QPointF(3, 4), img == &cut ? 200 : 900, img == &byGlyphs ? nullptr : &glyphs);
                    }
                }
                QVERIFY2(byText == byGlyphs, qPrintable(QStringLiteral("%1 px: %2").arg(pixels).arg(row)));
                QVERIFY2(byText == byWords, qPrintable(QStringLiteral("%1 px, by words: %2").arg(pixels).arg(row)));
                // Cut at x 200: the same up to there, and nothing a glyph's width beyond it.
                const QRect beyond(200 + 2 * pixels, 0, 700 - 2 * pixels, 2 * pixels);
                QImage blank(beyond.size(), QImage::Format_RGB32);
                blank.fill(Qt::white);
                if (byText.copy(beyond) == blank) continue;  // a row too short to be cut
                QCOMPARE(cut.copy(0, 0, 200, 2 * pixels), byText.copy(0, 0, 200, 2 * pixels));
                QCOMPARE(cut.copy(beyond), blank);
            }
            // The window's font joins nothing: all its rows are drawn from glyphs.
            QCOMPARE(drawn, face == QFont(QStringLiteral("DejaVu Sans")) ? drawn : static_cast<int>(rows.size()));
            QVERIFY(drawn > 0);
        }
    }
    // What a font's glyphs side by side cannot draw is left to the toolkit.
    kelvara::ui::GlyphFont glyphs(QFont(QStringLiteral("DejaVu Sans")));
    for (const char* text : {"e\u0301", "\u0645\u0631\u062d\u0628\u0627", "\U0001F525 fire"}) {
        QVERIFY2(!kelvara::ui::GlyphLine(glyphs, QString::fromUtf8(text)).valid(), text);
    }
}

// A take repaints only the rows it brings into sight, and what is on screen is then the list drawn
// afresh: guards against rows left at the wrong place after the list scrolled along or dropped its
// oldest rows, and against repainting every row at each take.
void ChartTest::listTakesPaintOnlyWhatComesIntoSight() {
    Opened o;
    QWidget* viewport = o.list->viewport();
    struct Spy : QObject {
        QRegion painted;
        bool eventFilter(QObject* /*watched*/, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } spy;
    viewport->installEventFilter(&spy);
    const auto settle = [] { QTest::qWait(50); };
    const auto onScreenIsAfresh = [&] {
        settle();
        const QImage all = o.r.window.screen()->grabWindow(o.r.window.winId()).toImage();
        const qreal dpr = all.devicePixelRatio();
        const QImage shown = all.copy(QRect(viewport->mapTo(&o.r.window, QPoint(0, 0)) * dpr, viewport->size() * dpr))
                                 .convertToFormat(QImage::Format_RGB32);
        return shown == viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    o.fireAndRun(0, 200);
    QScrollBar* bar = o.list->verticalScrollBar();
    QVERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
    QVERIFY(onScreenIsAfresh());

    // A few rows more: the list scrolls along and paints the strip that uncovers.
    const int rows = o.list->model()->rowCount();
    spy.painted = QRegion();
    o.fireAndRun(2, 20);
    settle();
    const int added = o.list->model()->rowCount() - rows;
    const int height = o.list->visualRect(o.list->model()->index(0, 0)).height();
    const int page = viewport->height() / height;
    QVERIFY2(added > 0 && added < page, qPrintable(QString::number(added)));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!spy.painted.isEmpty());
    // The new rows, the strip below the last whole row, and the row that was current before.
    QVERIFY2(spy.painted.boundingRect().height() <= (added + 1) * height + viewport->height() % height,
             qPrintable(QString::number(added)));
    QVERIFY(onScreenIsAfresh());

    // Loaded past what the History keeps: the oldest rows drop off the top.
    o.r.run([&] {
        kelvara::test::perform(*o.r.vs.history, "mnuNormal");
        for (int i = 0; i < 120; ++i) {
            kelvara::test::perform(*o.r.vs.history, "mnuFillAll");
            o.r.vs.ticks(80);
        }
    });
    const std::uint64_t dropped = o.r.vs.history->events().dropped();
    QVERIFY(dropped > 0);
    o.r.run([&] {
        kelvara::test::perform(*o.r.vs.history, "mnuFillAll");
        o.r.vs.ticks(20);
    });
    QVERIFY(o.r.vs.history->events().dropped() > dropped);
    QCOMPARE(o.list->model()->rowCount(), static_cast<int>(o.r.vs.history->events().size()));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(onScreenIsAfresh());
    // The last row in sight is the newest event.
    const QModelIndex last = o.list->indexAt(QPoint(2, viewport->height() - 1 - (viewport->height() % height)));
    QCOMPARE(last.row(), o.list->model()->rowCount() - 1);
}

// The History's list places its rows itself; it must place them, scroll, and move with the keys
// as Qt's own list view does over the same rows.
void ChartTest::listPlacesAndMovesAsQtsListDoes() {
    Opened o;
    for (const int panel : {0, 3, 1, 4, 2, 5}) o.fireAndRun(panel, 60);
    QAbstractItemModel* model = o.list->model();
    QVERIFY(model->rowCount() > 100);
    QListView qts;
    qts.setModel(model);
    qts.setUniformItemSizes(true);
    qts.setSelectionMode(QAbstractItemView::ExtendedSelection);
    qts.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    qts.setFont(o.list->font());
    qts.resize(o.list->size());
    qts.show();
    QVERIFY(QTest::qWaitForWindowExposed(&qts));
    QScrollBar* ours = o.list->verticalScrollBar();
    QScrollBar* theirs = qts.verticalScrollBar();
    const auto same = [&](const char* what) {
        QCOMPARE(o.list->viewport()->size(), qts.viewport()->size());
        QCOMPARE(ours->maximum(), theirs->maximum());
        QCOMPARE(ours->pageStep(), theirs->pageStep());
        QCOMPARE(ours->value(), theirs->value());
        for (const int row : {0, 1, model->rowCount() / 2, model->rowCount() - 1}) {
            const QModelIndex index = model->index(row, 0);
            QVERIFY2(o.list->visualRect(index) == qts.visualRect(index), what);
        }
        for (const int y : {0, 5, o.list->viewport()->height() / 2, o.list->viewport()->height() - 1}) {
            QVERIFY2(o.list->indexAt(QPoint(10, y)) == qts.indexAt(QPoint(10, y)), what);
        }
    };
    ours->setValue(ours->maximum());
    theirs->setValue(theirs->maximum());
    same("at the bottom");
    for (const auto hint : {QAbstractItemView::PositionAtTop, QAbstractItemView::PositionAtCenter,
                            QAbstractItemView::PositionAtBottom, QAbstractItemView::EnsureVisible}) {
        for (const int row : {3, model->rowCount() / 3, model->rowCount() - 2}) {
            o.list->scrollTo(model->index(row, 0), hint);
            qts.scrollTo(model->index(row, 0), hint);
            same("scrolled to a row");
        }
    }
    // The keys, from a row in the middle: the History goes to each event the list moves to.
    const QModelIndex middle = model->index(model->rowCount() / 2, 0);
    o.list->scrollTo(middle);
    qts.scrollTo(middle);
    QTest::mouseClick(o.list->viewport(), Qt::LeftButton, {}, o.list->visualRect(middle).center());
    QTest::mouseClick(qts.viewport(), Qt::LeftButton, {}, qts.visualRect(middle).center());
    QCOMPARE(o.list->currentIndex().row(), middle.row());
    QCOMPARE(qts.currentIndex().row(), middle.row());
    o.list->setFocus();
    for (const Qt::Key key :
         {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Up, Qt::Key_Home,
          Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Down, Qt::Key_PageUp}) {
        QTest::keyClick(o.list, key);
        QTest::keyClick(&qts, key);
        QCOMPARE(o.list->currentIndex().row(), qts.currentIndex().row());
        same("after a key");
    }
    // Shift and a click select the rows between, as Qt's list does.
    const QModelIndex other = model->index(model->rowCount() - 5, 0);
    QTest::mouseClick(o.list->viewport(), Qt::LeftButton, Qt::ShiftModifier, o.list->visualRect(other).center());
    QTest::mouseClick(qts.viewport(), Qt::LeftButton, Qt::ShiftModifier, qts.visualRect(other).center());
    QCOMPARE(o.list->selectionModel()->selectedRows(), qts.selectionModel()->selectedRows());
}

// The list's and the chart's scroll bars grow with the run: guards against one repainted while
// its handle stands still, and against one left unpainted when its handle or an end moved.
void ChartTest::scrollBarRepaintsOnlyWhenItsPictureChanges() {
    kelvara::ui::SteadyScrollBar steady(Qt::Vertical);
    QScrollBar plain(Qt::Vertical);
    for (QScrollBar* bar : {static_cast<QScrollBar*>(&steady), &plain}) {
        bar->resize(16, 200);
        bar->setPageStep(14);
        bar->setRange(0, 100);
        bar->setValue(100);
        bar->show();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
    }
    const auto settle = [] { QTest::qWait(20); };
    const auto looksAsQts = [&] { return steady.grab().toImage() == plain.grab().toImage(); };
    settle();
    QVERIFY(looksAsQts());
    // Grown far enough that the handle is as short as the style makes it, at the bottom.
    for (QScrollBar* bar : {static_cast<QScrollBar*>(&steady), &plain}) {
        bar->setRange(0, 20000);
        bar->setValue(20000);
    }
    settle();
    QVERIFY(looksAsQts());
    int paints = steady.paints();
    for (int grown = 20100; grown <= 21000; grown += 100) {
        steady.setRange(0, grown);
        steady.setValue(grown);
        settle();
    }
    QCOMPARE(steady.paints(), paints);
    // Moved off the end, and back to the start: painted, as Qt's own.
    for (const int value : {15000, 0}) {
        paints = steady.paints();
        steady.setRange(0, 21000);
        plain.setRange(0, 21000);
        steady.setValue(value);
        plain.setValue(value);
        settle();
        QVERIFY(steady.paints() > paints);
        QVERIFY(looksAsQts());
    }
}

QTEST_MAIN(ChartTest)

#include "chart_test.moc"
