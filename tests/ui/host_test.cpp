// The Qt host: timers become ticks, a wait blocks in a nested event loop until its condition
// may have changed, and ending the program unwinds every wait and stops every tick.

#include "demo/demo_steps.hpp"
#include "sim/simulation.hpp"
#include "ui/main_window.hpp"
#include "ui/qt_host.hpp"
#include "ui/widgets.hpp"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <ctime>

using kelvara::TimerId;
using kelvara::ui::QtHost;

class HostTest : public QObject {
    Q_OBJECT

private slots:
    void ticksFollowStartAndStop();
    void waitBlocksWithoutSpinning();
    void endInterruptsTheDemonstrationPause();
    // These end the program, after which no event loop runs again: they come last.
    void endUnwindsEveryWaitAndStopsTicks();
    void closeBoxEndsLikeExit();
};

void HostTest::ticksFollowStartAndStop() {
    QtHost host;
    int ticks = 0;
    host.setTimerSink([&](TimerId id) { ticks += id == TimerId::Event ? 1 : 100; });
    host.startTimer(TimerId::Event, 10);
    QVERIFY(host.timerActive(TimerId::Event));
    QCOMPARE(host.timerInterval(TimerId::Event), 10);
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 2000);
    host.stopTimer(TimerId::Event);
    const int seen = ticks;
    QTest::qWait(50);
    QCOMPARE(ticks, seen);
}

void HostTest::waitBlocksWithoutSpinning() {
    QtHost host;
    host.setTimerSink([&](TimerId id) {
        if (id == TimerId::Demo) host.stopTimer(TimerId::Demo);
    });
    host.startTimer(TimerId::Demo, 300);
    QElapsedTimer wall;
    wall.start();
    const std::clock_t cpu0 = std::clock();
    host.processEventsWhile([&] { return host.timerActive(TimerId::Demo); });
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    // A precise timer does not fire early.
    QVERIFY2(wall.elapsed() >= 295, qPrintable(QStringLiteral("after %1 ms").arg(wall.elapsed())));
    QVERIFY2(wall.elapsed() < 2000, "the wait did not return when its timer stopped");
    // A busy loop would burn the whole 300 ms.
    QVERIFY2(cpuMs < 100, qPrintable(QStringLiteral("cpu %1 ms").arg(cpuMs)));
    QCOMPARE(host.waitDepth(), 0);
}

void HostTest::endInterruptsTheDemonstrationPause() {
    QtHost host;
    kelvara::Simulation sim(host);
    kelvara::ui::MainWindow window(sim, host);
    host.setTimerSink([&](TimerId id) { window.onTimer(id); });
    host.setBeforeWait([&] { window.render(); });
    auto* frame = window.findChild<QWidget*>(QStringLiteral("fmDemo"));
    auto* text = dynamic_cast<kelvara::ui::TextBox*>(window.findChild<QWidget*>(QStringLiteral("txtDemo")));
    bool shownDuringPause = false;
    int depth = 0;
    QTimer::singleShot(100, [&] {
        depth = host.waitDepth();
        shownDuringPause = !frame->isHidden() && text->text().startsWith(QStringLiteral("The blue boxes"));
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdEndDemo")), Qt::LeftButton);
    });
    QElapsedTimer wall;
    wall.start();
    window.findChild<QAction*>(QStringLiteral("mnuDemo"))->trigger();
    // Step 0 pauses a second; End stops the pause timer and the wait returns at once.
    QVERIFY(wall.elapsed() < kelvara::kDemoStepInfo[0].pauseMs - 200);
    QCOMPARE(depth, 1);
    QVERIFY(shownDuringPause);
    QVERIFY(frame->isHidden());
    QCOMPARE(host.waitDepth(), 0);
    QVERIFY(!sim.demo.timer().enabled());
}

void HostTest::endUnwindsEveryWaitAndStopsTicks() {
    QtHost host;
    int ticks = 0;
    host.setTimerSink([&](TimerId) { ++ticks; });
    host.startTimer(TimerId::Links, 10);
    int innerDepth = 0;
    bool innerReturned = false;
    QTimer::singleShot(30, [&] {
        QTimer::singleShot(40, [&] {
            innerDepth = host.waitDepth();
            host.endProgram();
        });
        host.processEventsWhile([] { return true; });
        innerReturned = true;
    });
    host.processEventsWhile([] { return true; });
    QVERIFY(innerReturned);
    QCOMPARE(innerDepth, 2);
    QCOMPARE(host.waitDepth(), 0);
    QVERIFY(host.ending());
    QVERIFY(ticks > 0);
    const int atEnd = ticks;
    host.startTimer(TimerId::Links, 5);
    QVERIFY(!host.timerActive(TimerId::Links));
    QTest::qWait(60);
    QCOMPARE(ticks, atEnd);
}

void HostTest::closeBoxEndsLikeExit() {
    QtHost host;
    kelvara::Simulation sim(host);
    kelvara::ui::MainWindow window(sim, host);
    host.setTimerSink([&](TimerId id) { window.onTimer(id); });
    window.show();
    QVERIFY(!host.ending());
    window.close();
    QVERIFY(host.ending());
    QVERIFY(!host.timerActive(TimerId::Links));
}

QTEST_MAIN(HostTest)
#include "host_test.moc"
