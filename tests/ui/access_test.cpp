// The window for people who cannot see its colours or use a mouse, and on screens smaller than
// it: names for screen readers, the legend, focus drawing, placement and scaling.

#include "sim_fixture.hpp"
#include "ui/fonts.hpp"
#include "ui/main_window.hpp"
#include "ui/twips.hpp"
#include "ui/widgets.hpp"
#include "view/accessible.hpp"
#include "view/description.hpp"
#include "view/pixels.hpp"
#include "window_rig.hpp"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using kelvara::test::VirtualSim;
using kelvara::ui::MainWindow;

namespace {

using Rig = kelvara::test::WindowRig;

// Every object of the accessibility tree under `at`, with its name.
void walk(QAccessibleInterface* at, std::vector<std::pair<QObject*, QString>>& out) {
    // The walk is depth first and puts a parent ahead of its children. The object passed in is not
    // added itself, so a caller that starts at the window gets only what lies below it.
    for (int i = 0; i < at->childCount(); ++i) {
        QAccessibleInterface* child = at->child(i);
        // An interface can report a child and still hand back null for it; skipping it avoids a
        // null dereference on the next line.
        if (child == nullptr) continue;
        // The object may be null, since an accessible element need not be backed by a QObject.
        // Callers have to test the pointer before using it.
        out.emplace_back(child->object(), child->text(QAccessible::Name));
        walk(child, out);
    }
}

}  // namespace

class AccessTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { kelvara::ui::installFontSubstitutions(); }
    void everyObjectHasItsOwnName();
    void namesSayPanelLinkAndState();
    void demonstrationTextIsAnnounced();
    void namesRightWhenAScreenReaderConnectsMidRun();
    void placedOnTheAvailableArea_data();
    void placedOnTheAvailableArea();
    void windowLiesOnItsScreen();
    void scaledClicksLandWhereDrawn_data();
    void scaledClicksLandWhereDrawn();
    void legendAndFitToScreenFromExtras();
    void focusIsPlainToSee();
};

// Collects the tree once with walk(), then checks it in two directions: each entry has a usable
// name that no other entry has, and each described control has an entry.
void AccessTest::everyObjectHasItsOwnName() {
    Rig r;
    r.window.show();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&r.window);
    QVERIFY(root != nullptr);
    std::vector<std::pair<QObject*, QString>> all;
    walk(root, all);
    // Keeps the loops below from passing on a tree that is empty or cut short. The count must
    // exceed the number of controls, because the tree also holds objects that are not in the
    // description.
    QVERIFY(all.size() > kelvara::view::controls().size());
    std::map<QString, QString> seen;
    for (const auto& [object, name] : all) {
        const QString who = object != nullptr ? object->objectName() : QStringLiteral("?");
        QVERIFY2(!name.trimmed().isEmpty(), qPrintable(who + " has no name"));
        QVERIFY2(!name.contains(QLatin1Char('\n')), qPrintable(who + ": " + name));
        // The name is the key and the owner the value. When emplace finds the name taken it
        // inserts nothing and returns the earlier entry, so the failure message can give both
        // owners.
        const auto [it, fresh] = seen.emplace(name, who);
        QVERIFY2(fresh, qPrintable(QStringLiteral("%1 and %2 are both \"%3\"").arg(it->second, who, name)));
    }
    // Every control of the description is in the tree.
    for (const auto& c : kelvara::view::controls()) {
        const QString n = QString::fromStdString(c.fullName());
        // The match is on objectName(), not on the spoken name, so a control's widget must carry
        // its fullName() exactly. Entries without a QObject are passed over.
        QVERIFY2(
            std::any_of(all.begin(), all.end(), [&](const auto& e) { return e.first && e.first->objectName() == n; }),
            qPrintable(n));
    }
}

void AccessTest::namesSayPanelLinkAndState() {
    Rig r;
    QCOMPARE(r.name("cmdFire(0)"), QStringLiteral("FIRE, Panel 1"));
    QCOMPARE(r.name("cmdReset(5)"), QStringLiteral("RESET, Panel 6"));
    QCOMPARE(r.name("cmdBreakLink(2)"), QStringLiteral("Break link between Panel 3 and Panel 6"));
    QCOMPARE(r.name("cmdRestoreLink(5)"), QStringLiteral("Restore link between Panel 4 and Panel 1"));
    QCOMPARE(r.name("fmPanel(3)"), QStringLiteral("Panel 4"));
    QCOMPARE(r.name("shpFire(6)"), QStringLiteral("Panel 2: fire from Panel 1, unlit"));
    QCOMPARE(r.name("txtFire(1)"), QStringLiteral("Panel 2 fire counter: 0"));
    QCOMPARE(r.name("txtLink(0)"), QStringLiteral("Token on link 1-2: empty"));
    QCOMPARE(r.name("cmdDemoRepeat"), QStringLiteral("Replay step"));

    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFire(0)")), Qt::LeftButton);
    // Port 0 of Panel 1 faces Panel 4 (link 4-1), port 1 faces Panel 2.
    QCOMPARE(r.name("txtHiPanel(1)"), QStringLiteral("Panel 1 queue towards Panel 2, high priority, own messages: 1"));
    QCOMPARE(r.name("txtHiPanel(0)"), QStringLiteral("Panel 1 queue towards Panel 4, high priority, own messages: 1"));
    r.run([&] { QVERIFY(r.vs.host.runUntilCondition([&] { return r.vs.net().linkMessage(0).has_value(); }, 5000)); });
    QCOMPARE(r.name("txtLink(0)"), QStringLiteral("Token on link 1-2: fire from Panel 1"));
    r.run([&] { QVERIFY(r.vs.runUntilQuiet()); });
    QCOMPARE(r.name("shpFire(6)"), QStringLiteral("Panel 2: fire from Panel 1, lit"));
    QCOMPARE(r.name("txtFire(1)"), QStringLiteral("Panel 2 fire counter: 1"));
    QCOMPARE(r.name("txtLink(0)"), QStringLiteral("Token on link 1-2: empty"));

    // A break cuts the ports on the link off.
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdBreakLink(0)")), Qt::LeftButton);
    QCOMPARE(r.name("txtLowNet(1)"), QStringLiteral("Panel 1 queue towards Panel 2, low priority, passed on: cut off"));
}

void AccessTest::demonstrationTextIsAnnounced() {
    // The name carries the text, so the name-change event a screen reader hears says each step.
    // (The offscreen platform has no accessibility bridge, so the event itself is not seen here.)
    Rig r;
    r.window.findChild<QAction*>(QStringLiteral("mnuDemo"))->trigger();
    r.run([&] { r.vs.host.runFor(1); });
    const QString first = r.name("txtDemo");
    QVERIFY2(first.startsWith(QStringLiteral("Demonstration text: ")) && first.size() > 40, qPrintable(first));
    r.run([&] { QVERIFY(r.vs.host.runUntilCondition([&] { return r.vs.sim->demo.waitingForNext(); }, 60000)); });
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdDemoNext")), Qt::LeftButton);
    r.run([&] { r.vs.host.runFor(1); });
    QVERIFY(r.name("txtDemo") != first);
    QCOMPARE(r.name("txtDemo"), QStringLiteral("Demonstration text: ") +
                                    dynamic_cast<kelvara::ui::TextBox*>(r.find(QStringLiteral("txtDemo")))->text());
}

void AccessTest::namesRightWhenAScreenReaderConnectsMidRun() {
    // With nobody listening the names are left as they are; a screen reader that connects
    // mid-run, or leaves and comes back, hears every control as it stands, and each change after.
    QAccessible::setActive(false);
    Rig r(false);
    const auto exact = [&](const char* when) {
        kelvara::view::ViewState now;
        now.read(r.vs.history->shown());
        const auto all = kelvara::view::controls();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const QString want =
                QString::fromStdString(kelvara::view::accessibleName(static_cast<int>(i), now.controls()[i]));
            const QString who = QString::fromStdString(all[i].fullName());
            QVERIFY2(r.find(who)->accessibleName() == want,
                     qPrintable(QStringLiteral("%1, %2: \"%3\", not \"%4\"")
                                    .arg(QLatin1String(when), who, r.find(who)->accessibleName(), want)));
        }
    };
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFire(0)")), Qt::LeftButton);
    r.run([&] { QVERIFY(r.vs.host.runUntilCondition([&] { return r.vs.net().linkMessage(0).has_value(); }, 5000)); });
    QVERIFY(r.find(QStringLiteral("txtLink(0)"))->accessibleName().isEmpty());

    QAccessible::setActive(true);
    exact("connected with a fire on its way");
    QCOMPARE(r.name("txtLink(0)"), QStringLiteral("Token on link 1-2: fire from Panel 1"));
    r.run([&] { QVERIFY(r.vs.runUntilQuiet()); });
    exact("after the fire arrived");
    QCOMPARE(r.name("txtFire(1)"), QStringLiteral("Panel 2 fire counter: 1"));
    QCOMPARE(r.name("txtFire(0)"), QStringLiteral("Panel 1 fire counter: 1"));

    QAccessible::setActive(false);
    r.window.findChild<QAction*>(QStringLiteral("mnuFill(0)"))->trigger();
    r.run([&] { r.vs.host.runFor(500); });
    QCOMPARE(r.name("txtFire(0)"), QStringLiteral("Panel 1 fire counter: 1"));  // left as it was
    QAccessible::setActive(true);
    exact("connected again under load");
}

void AccessTest::placedOnTheAvailableArea_data() {
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("fits: centred") << QSize(600, 400) << QRect(0, 0, 800, 600) << QPoint(100, 100);
    // The offset of the area counts: x is (800 - 600) / 2 = 100 and y is 30 + (570 - 400) / 2 =
    // 115.
    QTest::newRow("below a top panel") << QSize(600, 400) << QRect(0, 30, 800, 570) << QPoint(100, 115);
    QTest::newRow("too wide and too high: the corner") << QSize(795, 600) << QRect(0, 0, 640, 480) << QPoint(0, 0);
    // Each axis is decided by itself: x is centred at 10 + (800 - 600) / 2 = 110, while 500 does
    // not fit in 460, so y stays at the top edge, 20.
    QTest::newRow("too high only") << QSize(600, 500) << QRect(10, 20, 800, 460) << QPoint(110, 20);
}

void AccessTest::placedOnTheAvailableArea() {
    QFETCH(QSize, outer);
    QFETCH(QRect, area);
    QFETCH(QPoint, at);
    QCOMPARE(MainWindow::placeOn(outer, area), at);
}

// Run on the default screen and again on a 640x480 one and with QT_SCALE_FACTOR=2 on 1366x768
// (tests/ui/CMakeLists.txt): the whole window, menu bar included, lies on the available area.
void AccessTest::windowLiesOnItsScreen() {
    Rig r;
    r.window.showCentred();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Size of the client area at scale 1, without the menu bar. The scaled tests divide by the
    // same two numbers.
    const QSize design(773, 559);
    // frameGeometry() includes the window frame, so the title bar must be on the screen too.
    QVERIFY2(area.contains(r.window.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                                     .arg(r.window.frameGeometry().x())
                                                                     .arg(r.window.frameGeometry().y())
                                                                     .arg(r.window.frameGeometry().width())
                                                                     .arg(r.window.frameGeometry().height())
                                                                     .arg(area.width())
                                                                     .arg(area.height())));
    QVERIFY(area.contains(r.window.menuBar()->mapToGlobal(QPoint(0, 0))));
    // The menu bar's height is added because it takes room above the client area. Qt measures in
    // logical pixels: 1366x768 at a factor of 2 is 683x384, too small for 773, so that run takes
    // the other branch.
    const bool fits = area.width() >= design.width() && area.height() >= design.height() + r.window.menuBar()->height();
    if (fits) {
        QCOMPARE(r.window.scale(), 1.0);
        QCOMPARE(r.window.centralWidget()->size(), design);
    } else {
        QVERIFY(r.window.scale() < 1.0);
        // Still the whole picture: the last panel's frame lies inside the client area.
        QWidget* last = r.find(QStringLiteral("fmPanel(5)"));
        QVERIFY(r.window.centralWidget()->rect().contains(last->geometry()));
    }
}

void AccessTest::scaledClicksLandWhereDrawn_data() {
    QTest::addColumn<QSize>("client");
    QTest::newRow("twice the design") << QSize(1546, 1118);
    QTest::newRow("a projector, three times") << QSize(2319, 1677);
    QTest::newRow("a small laptop") << QSize(500, 362);
    QTest::newRow("wider than high: centred") << QSize(1200, 559);
}

void AccessTest::scaledClicksLandWhereDrawn() {
    QFETCH(QSize, client);
    Rig r;
    r.window.show();
    QMenuBar* bar = r.window.menuBar();
    const int barAtDesign = bar->height();
    const auto sizeOf = [](const QFont& f) { return f.pixelSize() > 0 ? double(f.pixelSize()) : f.pointSizeF(); };
    const double fontAtDesign = sizeOf(bar->font());
    QWidget* area = r.window.centralWidget();
    // The bar scales with the window, so its height at the size asked for is known once it is laid
    // out there: the window is sized again until the client area below the bar is `client`.
    for (int k = 0; k < 10 && area->size() != client; ++k) {
        r.window.resize(client.width(), client.height() + bar->height());
        QTest::qWait(50);
    }
    QTRY_COMPARE(area->size(), client);
    const double s = std::min(client.width() / 773.0, client.height() / 559.0);
    QCOMPARE(r.window.scale(), s);
    for (const char* name : {"cmdFire(0)", "cmdBreakLink(2)", "cmdClear", "cmdReset(5)"}) {
        auto* b = r.find<QPushButton>(QString::fromLatin1(name));
        const auto& c = kelvara::view::controls()[static_cast<std::size_t>(kelvara::view::findControl(name))];
        // The button is as large as its twips at this scale, and the widget under its drawn
        // centre is the button itself.
        QCOMPARE(b->size(), kelvara::ui::toQRect(kelvara::view::toPixels(c.rect, s)).size());
        const QPoint centre = b->mapTo(area, b->rect().center());
        QCOMPARE(area->childAt(centre), b);
        QVERIFY(b->font().pixelSize() >= static_cast<int>(kelvara::ui::pointsToPixels(c.font.points) * s) - 1);
    }
    // The Replay picture scales with its button: drawn at the scaled size, never left at 16 px.
    auto* replay = r.find<QPushButton>(QStringLiteral("cmdDemoRepeat"));
    const int side = static_cast<int>(kelvara::view::kReplaySide * s);
    QCOMPARE(replay->iconSize(), QSize(side, side));
    QCOMPARE(replay->icon().actualSize(replay->iconSize()), QSize(side, side));
    // The menu bar scales with the window as a whole: its titles' text, and its height with them;
    // a click on the middle of each title lands on that title.
    const double w = std::min(r.window.width() / 773.0, r.window.height() / double(559 + barAtDesign));
    QVERIFY2(std::abs(sizeOf(bar->font()) - fontAtDesign * w) <= 0.5,
             qPrintable(QStringLiteral("font %1 at %2").arg(sizeOf(bar->font())).arg(w)));
    QVERIFY2(std::abs(bar->height() - barAtDesign * w) <= 0.25 * barAtDesign * std::max(1.0, w),
             qPrintable(QStringLiteral("bar %1 px at %2").arg(bar->height()).arg(w)));
    for (QAction* title : bar->actions()) {
        const QRect at = bar->actionGeometry(title);
        QVERIFY2(bar->rect().contains(at), qPrintable(title->text()));
        QCOMPARE(bar->actionAt(at.center()), title);
    }
    QSignalSpy pressed(r.find<QPushButton>(QStringLiteral("cmdFire(0)")), &QPushButton::clicked);
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFire(0)")), Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(r.vs.sim->panels.fireCount(0), 1);
    // A token moves at the same scale: its place is its twips scaled, on the scaled area.
    r.run([&] { r.vs.ticks(3); });
    QWidget* token = r.find(QStringLiteral("txtLink(0)"));
    const QRect at = kelvara::ui::tokenToPixels(
        {r.vs.net().tokenLeft(0), r.vs.net().tokenTop(0), kelvara::kTokenSize, kelvara::kTokenSize}, s);
    QCOMPARE(token->size(), at.size());
    QCOMPARE(
        token->geometry().topLeft() - r.find(QStringLiteral("shpLink(0)"))->geometry().topLeft(),
        at.topLeft() -
            kelvara::ui::toPixels(
                kelvara::view::controls()[static_cast<std::size_t>(kelvara::view::findControl("shpLink(0)"))].rect, s)
                .topLeft());
}

void AccessTest::legendAndFitToScreenFromExtras() {
    Rig r;
    r.window.show();
    // Kept as a witness: the name carries the fire counter, so finding it the same at the end
    // shows that the count did not move.
    const std::string before =
        r.window.findChild<QWidget*>(QStringLiteral("txtFire(0)"))->accessibleName().toStdString();
    r.window.findChild<QAction*>(QStringLiteral("mnuLegend"))->trigger();
    auto* legend = r.window.findChild<QWidget*>(QStringLiteral("legend"));
    QVERIFY(legend != nullptr && legend->isVisible());
    QCOMPARE(legend->windowTitle(), QStringLiteral("Legend"));
    QStringList words;
    for (const QLabel* l : legend->findChildren<QLabel*>()) words << l->text();
    for (const char* kind : {"fire", "fault", "reset", "network break", "ping", "demonstration", "low priority"}) {
        // The search is case-sensitive, so the legend has to use these words in lower case.
        QVERIFY2(words.join(QLatin1Char(' ')).contains(QLatin1String(kind)), kind);
    }
    // Again: the same window, not a second one.
    r.window.findChild<QAction*>(QStringLiteral("mnuLegend"))->trigger();
    QCOMPARE(r.window.findChildren<QWidget*>(QStringLiteral("legend")).size(), 1);

    QAction* fit = r.window.findChild<QAction*>(QStringLiteral("mnuFitToScreen"));
    QCOMPARE(fit->shortcut(), QKeySequence(Qt::Key_F11));
    fit->trigger();
    // A change of window state can take effect only after events have been processed, so the test
    // polls. The same action then switches back.
    QTRY_VERIFY(r.window.isFullScreen());
    fit->trigger();
    QTRY_VERIFY(!r.window.isFullScreen());
    // Neither touched the simulation.
    QCOMPARE(r.window.findChild<QWidget*>(QStringLiteral("txtFire(0)"))->accessibleName().toStdString(), before);
}

void AccessTest::focusIsPlainToSee() {
    // The focused button carries a frame at least two pixels wide, at 3:1 or more against the
    // button's face on both sides of it.
    Rig r;
    r.window.show();
    auto* b = r.find<QPushButton>(QStringLiteral("cmdPause"));
    // Taken while the button is without focus. It is the reference for finding the ring: whatever
    // differs in the later picture is counted as focus drawing.
    const QImage plain = b->grab().toImage();
    r.window.activateWindow();
    // A widget reports hasFocus() only in the active window, so activation must come before the
    // key press.
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QWidget* before = r.find(QStringLiteral("cmdBreakLink(5)"));
    before->setFocus(Qt::OtherFocusReason);
    // Focus arrives by Tab, as it does for a keyboard user. This relies on cmdPause coming
    // directly after cmdBreakLink(5) in the tab order.
    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(b->hasFocus());
    const QImage focused = b->grab().toImage();
    // Relative luminance as WCAG defines it: each channel is made linear, then weighted. Black
    // gives 0 and white 1.
    const auto luminance = [](QColor c) {
        const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const auto contrast = [&](QColor one, QColor other) {
        const double la = luminance(one);
        const double lb = luminance(other);
        // The lighter colour goes on top, so the order of the arguments does not matter. White on
        // black gives 1.05 / 0.05 = 21, equal colours give 1.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    // Along a line across the left edge, at mid-height: the ring's pixels and their neighbours.
    const int y = focused.height() / 2;
    const qreal dpr = focused.devicePixelRatio();
    int ring = 0;
    int first = -1;
    // Only the left third is scanned, which keeps the ring's right edge out of the count.
    for (int x = 0; x < focused.width() / 3; ++x) {
        if (focused.pixelColor(x, y) != plain.pixelColor(x, y)) {
            if (first < 0) first = x;
            ++ring;
        }
    }
    // The image is in device pixels, so the two-pixel minimum grows with the ratio: at 2 the ring
    // must cover 4.
    QVERIFY2(ring >= 2 * dpr, qPrintable(QString::number(ring)));
    // Counts on the changed pixels being adjacent and on at least one unchanged pixel to their
    // left. With first = 3 and ring = 2, the ring is 3 and 4, the inside is 5 and the outside is
    // 2.
    const QColor inside = focused.pixelColor(first + ring, y);
    const QColor outside = focused.pixelColor(first - 1, y);
    const QColor mark = focused.pixelColor(first, y);
    QVERIFY2(contrast(mark, inside) >= 3.0, qPrintable(mark.name() + " on " + inside.name()));
    QVERIFY2(contrast(mark, outside) >= 3.0, qPrintable(mark.name() + " on " + outside.name()));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(AccessTest)
#include "access_test.moc"
