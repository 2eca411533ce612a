// The Qt host: timers become ticks (the demonstration's pauses among them, run by the main event
// loop like every other tick), and ending the program stops every tick.

#include "demo/demo_steps.hpp"
#include "sim/simulation.hpp"
#include "ui/main_window.hpp"
#include "ui/qt_host.hpp"
#include "ui/widgets.hpp"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using kelvara::TimerId;
using kelvara::ui::QtHost;

// Runs QtHost on real time and checks that its timers deliver ticks, stop on request and fall
// silent once the program ends. Ticks arrive through the sink: two tests count them there, while
// the tests with a window pass them on to MainWindow::onTimer, as the demonstration needs to get
// past its pause. The demonstration tests start that pause from the menu, let the Qt event loop
// run, and use a wall clock to tell a pause that ran out from one cut short.
class HostTest : public QObject {
    Q_OBJECT

private slots:
    void ticksFollowStartAndStop();
    void demonstrationPauseRunsInTheMainLoop();
    void endInterruptsTheDemonstrationPause();
    // These end the program, after which no event loop runs again: they come last.
    void endStopsEveryTickForGood();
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
    // Five intervals of 10 ms pass here, so a timer still running would raise the count above the
    // value saved after the stop.
    QTest::qWait(50);
    QCOMPARE(ticks, seen);
}

void HostTest::demonstrationPauseRunsInTheMainLoop() {
    QtHost host;
    kelvara::History history(host);
    kelvara::Simulation& sim = history.live();
    kelvara::ui::MainWindow window(history, host);
    // The sink can be set only now because it captures the window, which itself needs the host to
    // be built.
    host.setTimerSink([&](TimerId id) { window.onTimer(id); });
    auto* back = window.findChild<QPushButton*>(QStringLiteral("cmdDemoBack"));
    QElapsedTimer wall;
    wall.start();
    window.findChild<QAction*>(QStringLiteral("mnuDemo"))->trigger();
    // The menu's handler returns at once; step 0's pause is the demonstration timer running.
    QVERIFY2(wall.elapsed() < 200, qPrintable(QStringLiteral("after %1 ms").arg(wall.elapsed())));
    QVERIFY(host.timerActive(TimerId::Demo));
    QCOMPARE(host.timerInterval(TimerId::Demo), kelvara::kDemoStepInfo[0].pauseMs);
    QVERIFY(back->isEnabled());
    // Back turning disabled marks the end of the pause; the macro keeps the event loop running
    // meanwhile, without which the timer could not fire.
    QTRY_VERIFY_WITH_TIMEOUT(!back->isEnabled(), 3000);
    // A precise timer does not fire early.
    QVERIFY2(wall.elapsed() >= kelvara::kDemoStepInfo[0].pauseMs - 5,
             qPrintable(QStringLiteral("after %1 ms").arg(wall.elapsed())));
    QVERIFY(!host.timerActive(TimerId::Demo));
    QCOMPARE(sim.demo.stage(), kelvara::DemoStage::Idle);
}

void HostTest::endInterruptsTheDemonstrationPause() {
    QtHost host;
    kelvara::History history(host);
    kelvara::Simulation& sim = history.live();
    kelvara::ui::MainWindow window(history, host);
    host.setTimerSink([&](TimerId id) { window.onTimer(id); });
    auto* frame = window.findChild<QWidget*>(QStringLiteral("fmDemo"));
    // dynamic_cast goes by the C++ type, so it works whether or not TextBox has a Q_OBJECT of its
    // own.
    auto* text = dynamic_cast<kelvara::ui::TextBox*>(window.findChild<QWidget*>(QStringLiteral("txtDemo")));
    QElapsedTimer wall;
    wall.start();
    window.findChild<QAction*>(QStringLiteral("mnuDemo"))->trigger();
    // The window shows step 0 during its pause, then End stops the pause at once.
    QVERIFY(!frame->isHidden());
    QVERIFY(text->text().startsWith(QStringLiteral("The blue boxes")));
    QTest::qWait(100);
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdEndDemo")), Qt::LeftButton);
    // Staying 200 ms short of the full pause proves that the click hid the panel, not the timer
    // running out.
    QVERIFY(wall.elapsed() < kelvara::kDemoStepInfo[0].pauseMs - 200);
    QVERIFY(frame->isHidden());
    QVERIFY(!sim.demo.timer().enabled());
    QVERIFY(!host.timerActive(TimerId::Demo));
    QCOMPARE(sim.demo.stage(), kelvara::DemoStage::Idle);
}

void HostTest::endStopsEveryTickForGood() {
    QtHost host;
    int ticks = 0;
    host.setTimerSink([&](TimerId) { ++ticks; });
    host.startTimer(TimerId::Links, 10);
    host.startTimer(TimerId::Demo, 15);
    // By 40 ms the 10 ms timer has had time to tick, so the later check for ticks above zero has
    // something to see.
    QTimer::singleShot(40, [&] { host.endProgram(); });
    QTRY_VERIFY_WITH_TIMEOUT(host.ending(), 2000);
    QVERIFY(ticks > 0);
    QVERIFY(!host.timerActive(TimerId::Links));
    QVERIFY(!host.timerActive(TimerId::Demo));
    const int atEnd = ticks;
    // A start after the end must have no effect: the timer stays inactive and the count stays at
    // its value from the end.
    host.startTimer(TimerId::Links, 5);
    QVERIFY(!host.timerActive(TimerId::Links));
    QTest::qWait(60);
    QCOMPARE(ticks, atEnd);
}

void HostTest::closeBoxEndsLikeExit() {
    QtHost host;
    kelvara::History history(host);
    kelvara::ui::MainWindow window(history, host);
    host.setTimerSink([&](TimerId id) { window.onTimer(id); });
    window.show();
    QVERIFY(!host.ending());
    window.close();
    QVERIFY(host.ending());
    QVERIFY(!host.timerActive(TimerId::Links));
}

QTEST_MAIN(HostTest)
#include "host_test.moc"
