// The window on the offscreen platform: its controls, the binding of clicks, menu entries and
// shortcuts to the core, and what it shows of the core's state afterwards.

#include "demo/demo_steps.hpp"
#include "engine/topology.hpp"
#include "history/run_file.hpp"
#include "shown.hpp"
#include "sim/commands.hpp"
#include "sim_fixture.hpp"
#include "ui/fonts.hpp"
#include "ui/main_window.hpp"
#include "ui/twips.hpp"
#include "ui/widgets.hpp"
#include "view/description.hpp"
#include "view/state.hpp"
#include "window_rig.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

using kelvara::Family;
using kelvara::RectTw;
using kelvara::test::VirtualSim;
using kelvara::ui::Frame;
using kelvara::ui::Indicator;
using kelvara::ui::MainWindow;
using kelvara::ui::TextBox;

Q_DECLARE_METATYPE(RectTw)

namespace {

using Rig = kelvara::test::WindowRig;

// Every count box's text as the window shows it, for comparing two simulations.
std::string countTexts(const kelvara::Simulation& sim) {
    const kelvara::test::Shown shown(sim);
    std::string s;
    for (int port = 0; port < kelvara::kPorts; ++port) {
        for (int f = 0; f < kelvara::kFamilies; ++f) s += shown.countBox(port, static_cast<Family>(f)) + ",";
    }
    return s;
}

// The whole window state as text: equal before and after means nothing happened.
std::string stateDump(const kelvara::Simulation& sim) {
    kelvara::view::ViewState s;
    s.read(sim);
    return kelvara::view::dump(s);
}

// Contrast ratio of two colours as the accessibility guidelines define it (1 to 21).
double contrast(QColor a, QColor b) {
    auto luminance = [](QColor c) {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Counts the paint events each watched widget receives.
class PaintCounter final : public QObject {
public:
    void watch(QWidget* w) {
        counts_[w] = 0;
        w->installEventFilter(this);
    }
    [[nodiscard]] int of(QWidget* w) const { return counts_.at(w); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++counts_[static_cast<QWidget*>(o)];
        return false;
    }

private:
    std::map<QWidget*, int> counts_;
};

QMenu* holderMenu(QAction* a) {
    for (QObject* o : a->associatedObjects()) {
        if (auto* m = qobject_cast<QMenu*>(o)) return m;
    }
    return nullptr;
}

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { kelvara::ui::installFontSubstitutions(); }

    void twipsToPixels_data();
    void twipsToPixels();
    void fontPixelSizes();
    void window();
    void controls();
    void controlArraysAreDense();
    void menuTree_data();
    void menuTree();
    void fireClickGoesRoundTheRing();
    void shortcutsActLikeTheirEntries_data();
    void shortcutsActLikeTheirEntries();
    void altEEndsTheProgram();
    void pausedGreysTheSpeedEntries();
    void checkMarksFollowTheCoreNotTheClick();
    void brokenLinkShowsRestore();
    void demonstrationShowsAndEnds();
    void commandTableNamesTheWindowsControls();
    void commandsAreAvailableExactlyWhenTheirControlIs();
    void endLeavesNoStrayFocus_data();
    void endLeavesNoStrayFocus();
    void countBoxesTakeNoInput();
    void countersReadOnWhite();
    void digitsDrawLikeText_data();
    void digitsDrawLikeText();
    void sunkenEdgesAreTheClassicOnes();
    void paintedAsTheyChange();
    void framePiecesDrawAsTheWhole_data();
    void framePiecesDrawAsTheWhole();
    void tokensShowOverThePanels();
    void menuCheckMarks_data();
    void menuCheckMarks();
    void tokensKeepOneSize_data();
    void tokensKeepOneSize();
    void historyShowsThePastAndComesBack();
    void historyStepsFollowTheListAndReturnBringsTheRunBack();
    void historyIsAPaneThatKeepsItsPlace();
    void historyClockRepaintsOnlyItself();
    void menuBarOpensFromTheKeyboard();
    void blueQueueBoxesCountInWhite();
};

void WindowTest::twipsToPixels_data() {
    QTest::addColumn<RectTw>("twips");
    QTest::addColumn<QRect>("pixels");
    QTest::newRow("exact") << RectTw{240, 240, 2055, 2760} << QRect(16, 16, 137, 184);
    QTest::newRow("edges round down") << RectTw{2857, 3240, 1335, 495} << QRect(190, 216, 89, 33);
    QTest::newRow("edges round up") << RectTw{4744, 240, 2055, 2760} << QRect(316, 16, 137, 184);
    // Rounding the size instead of the right edge would give 27 pixels here.
    QTest::newRow("width follows the edges") << RectTw{2770, 2520, 400, 400} << QRect(185, 168, 26, 27);
    QTest::newRow("one pixel line") << RectTw{50, 2020, 1990, 15} << QRect(3, 135, 133, 1);
    QTest::newRow("below half a pixel") << RectTw{7, 7, 7, 8} << QRect(0, 0, 1, 1);
    // Two controls that touch in twips touch on the screen.
    QTest::newRow("shared edge, left") << RectTw{570, 0, 420, 285} << QRect(38, 0, 28, 19);
    QTest::newRow("shared edge, right") << RectTw{990, 0, 420, 285} << QRect(66, 0, 28, 19);
}

void WindowTest::twipsToPixels() {
    QFETCH(RectTw, twips);
    QFETCH(QRect, pixels);
    QCOMPARE(kelvara::ui::toPixels(twips), pixels);
}

void WindowTest::fontPixelSizes() {
    using kelvara::ui::pointsToPixels;
    QCOMPARE(pointsToPixels(8.25), 11);
    QCOMPARE(pointsToPixels(9.75), 13);
    QCOMPARE(pointsToPixels(12), 16);
    QCOMPARE(pointsToPixels(13.5), 18);
    const QFont f = kelvara::ui::makeFont(kelvara::ui::Face::MsSansSerif, 9.75, true);
    QCOMPARE(f.pixelSize(), 13);
    QVERIFY(f.bold());
    // The Windows face resolves to an installed one.
    QVERIFY(QFontInfo(f).family() != QStringLiteral("MS Sans Serif"));
}

void WindowTest::window() {
    Rig r;
    QCOMPARE(r.window.windowTitle(), QStringLiteral("Kelvara Simulation"));
    QCOMPARE(r.window.centralWidget()->size(), QSize(773, 559));
    QCOMPARE(r.window.centralWidget()->palette().color(QPalette::Window), QColor(192, 192, 255));
    QVERIFY(!r.window.windowIcon().pixmap(32).isNull());
    const Qt::WindowFlags flags = r.window.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // The design size where the screen has room for it (the offscreen screen is 800x600).
    r.window.showCentred();
    QCOMPARE(r.window.centralWidget()->size(), QSize(773, 559));
}

void WindowTest::controls() {
    // Every control stands where the description puts it and shows what the view state says; the
    // values themselves are the golden view dumps' (tests/view/golden/start-up.txt).
    Rig r;
    kelvara::view::ViewState state;
    state.read(*r.vs.sim);
    const auto all = kelvara::view::controls();
    QCOMPARE(static_cast<std::size_t>(r.window.centralWidget()->findChildren<QWidget*>().size()), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto& c = all[i];
        const auto& now = state.controls()[i];
        const QString name = QString::fromStdString(c.fullName());
        QWidget* w = r.find(name);
        QCOMPARE(w->geometry(), kelvara::ui::toQRect(kelvara::view::pixelsOf(c.kind, now.rect)));
        if (c.container >= 0) {
            QCOMPARE(w->parentWidget(),
                     r.find(QString::fromStdString(all[static_cast<std::size_t>(c.container)].fullName())));
        }
        // A caption too wide for its button goes onto two lines, as a classic button shows it.
        QCOMPARE(r.text(name).replace(QLatin1Char('\n'), QLatin1Char(' ')), QString::fromStdString(now.text));
        QCOMPARE(!w->isHidden(), now.visible);
        QCOMPARE(w->isEnabled(), now.enabled);
        QCOMPARE(w->toolTip(), QString::fromUtf8(c.tooltip.data(), static_cast<qsizetype>(c.tooltip.size())));
    }
}

void WindowTest::controlArraysAreDense() {
    // Each array has exactly its indexes, each name once, so lookups by name cannot hit a twin.
    Rig r;
    const std::pair<const char*, int> arrays[] = {
        {"fmPanel", 6},     {"cmdFire", 6},      {"cmdFault", 6},       {"cmdReset", 6},   {"txtFire", 6},
        {"txtFault", 6},    {"lblFault", 6},     {"lineDivider", 6},    {"shpFire", 36},   {"shpFault", 36},
        {"txtHiPanel", 12}, {"txtLowPanel", 12}, {"txtHiNet", 12},      {"txtLowNet", 12}, {"shpLink", 6},
        {"txtLink", 6},     {"cmdBreakLink", 6}, {"cmdRestoreLink", 6}, {"mnuFill", 6},
    };
    for (const auto& [name, count] : arrays) {
        for (int i = 0; i <= count; ++i) {
            const QString full = QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i);
            QCOMPARE(r.window.findChildren<QObject*>(full).size(), i < count ? 1 : 0);
        }
    }
    // Every indicator and count box sits inside its own panel's frame.
    for (int i = 0; i < 36; ++i) {
        QCOMPARE(r.find(QStringLiteral("shpFault(%1)").arg(i))->parentWidget(),
                 r.find(QStringLiteral("fmPanel(%1)").arg(i / 6)));
    }
    for (int port = 0; port < 12; ++port) {
        QCOMPARE(r.find(QStringLiteral("txtLowNet(%1)").arg(port))->parentWidget(),
                 r.find(QStringLiteral("fmPanel(%1)").arg(port / 2)));
    }
}

void WindowTest::menuTree_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");  // captions of the submenus above it
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    auto row = [](const char* name, const char* path, const char* caption, const char* key = "", bool checked = false,
                  bool enabled = true) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(path) << QString::fromUtf8(caption)
                            << QString::fromLatin1(key) << checked << enabled;
    };
    row("mnuSlow", "Speed", "Slow", "", true);
    row("mnuNormal", "Speed", "Normal");
    row("mnuAllFault", "Multiple Events/Faults", "All Panels Fault");
    row("mnuFillFault", "Multiple Events/Faults", "Fill Fault Buffers");
    row("mnuAllFire", "Multiple Events/Fires", "All Panels Fire");
    row("mnuFillFire", "Multiple Events/Fires", "Fill Fire Buffers");
    row("mnuAllFireFault", "Multiple Events/Combinations", "All Panels Fire and Fault", "Ctrl+A");
    row("mnuFill(0)", "Multiple Events/Combinations", "Fill Panel 1 Buffers", "F1");
    row("mnuFill(5)", "Multiple Events/Combinations", "Fill Panel 6 Buffers", "F6");
    row("mnuFillAll", "Multiple Events/Combinations", "Fill All Event Buffers", "Ctrl+F");
    row("mnuPing", "Extras", "Network \"Pings\"");
    row("mnuTimer", "Extras", "Event Timer", "", false, false);
    row("mnuDemo", "", "Demonstration");
    row("mnuExit", "", "&Exit");
}

void WindowTest::menuTree() {
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    Rig r;
    QAction* a = r.action(name);
    QCOMPARE(a->text(), caption);
    QCOMPARE(a->shortcut().toString(), shortcut);
    QCOMPARE(a->isChecked(), checked);
    QCOMPARE(a->isEnabled(), enabled);
    // Walk up from the entry to the bar through the submenus that hold it.
    QStringList above;
    for (QMenu* m = holderMenu(a); m != nullptr; m = holderMenu(m->menuAction())) above.prepend(m->title());
    QCOMPARE(above.join(QLatin1Char('/')), path);
    if (path.isEmpty()) QVERIFY(r.window.menuBar()->actions().contains(a));
}

void WindowTest::fireClickGoesRoundTheRing() {
    Rig r;
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFire(0)")), Qt::LeftButton);
    QVERIFY(r.lit(QStringLiteral("shpFire(0)")));
    QVERIFY(!r.lit(QStringLiteral("shpFire(6)")));
    QCOMPARE(r.text(QStringLiteral("txtFire(0)")), QStringLiteral("1"));
    for (const char* box : {"txtHiPanel(0)", "txtHiPanel(1)"}) {
        QCOMPARE(r.text(QString::fromLatin1(box)), QStringLiteral("1"));
        QCOMPARE(r.background(QString::fromLatin1(box)), QColor(255, 0, 0));
    }
    QCOMPARE(r.text(QStringLiteral("txtLowPanel(0)")), QStringLiteral("0"));

    // The token of link 0 picks the message up at panel 0 and shows it red with the source panel.
    r.run([&] { QVERIFY(r.vs.host.runUntilCondition([&] { return r.vs.net().linkMessage(0).has_value(); }, 5000)); });
    QCOMPARE(r.text(QStringLiteral("txtLink(0)")), QStringLiteral("1"));
    QCOMPARE(r.background(QStringLiteral("txtLink(0)")), QColor(255, 0, 0));
    const QRect at = kelvara::ui::tokenToPixels({r.vs.net().tokenLeft(0), r.vs.net().tokenTop(0), 400, 400});
    QCOMPARE(r.find(QStringLiteral("txtLink(0)"))->geometry(), at);

    r.run([&] { QVERIFY(r.vs.runUntilQuiet()); });
    for (int p = 0; p < kelvara::kPanels; ++p) {
        QVERIFY2(r.lit(QStringLiteral("shpFire(%1)").arg(6 * p)), qPrintable(QString::number(p)));
        QCOMPARE(r.text(QStringLiteral("txtFire(%1)").arg(p)), QStringLiteral("1"));
        QVERIFY(!r.lit(QStringLiteral("shpFire(%1)").arg(6 * p + 1)));
    }
    QCOMPARE(r.text(QStringLiteral("txtHiPanel(0)")), QStringLiteral("0"));
    QCOMPARE(r.background(QStringLiteral("txtHiPanel(0)")), QColor(192, 192, 192));
    QCOMPARE(r.background(QStringLiteral("txtLink(0)")), QColor(192, 192, 192));
}

void WindowTest::shortcutsActLikeTheirEntries_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("entry");
    QTest::newRow("F3") << int(Qt::Key_F3) << int(Qt::NoModifier) << QStringLiteral("mnuFill(2)");
    QTest::newRow("F6") << int(Qt::Key_F6) << int(Qt::NoModifier) << QStringLiteral("mnuFill(5)");
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << QStringLiteral("mnuAllFireFault");
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier) << QStringLiteral("mnuFillAll");
}

void WindowTest::shortcutsActLikeTheirEntries() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, entry);
    Rig byKey;
    byKey.window.showCentred();
    QVERIFY(QTest::qWaitForWindowActive(&byKey.window));
    QTest::keyClick(&byKey.window, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));

    Rig byMenu;
    byMenu.action(entry)->trigger();

    const std::string start = countTexts(*VirtualSim().sim);
    QVERIFY(countTexts(*byMenu.vs.sim) != start);
    QCOMPARE(countTexts(*byKey.vs.sim), countTexts(*byMenu.vs.sim));
    for (int p = 0; p < kelvara::kPanels; ++p) {
        QCOMPARE(byKey.text(QStringLiteral("txtFire(%1)").arg(p)), byMenu.text(QStringLiteral("txtFire(%1)").arg(p)));
        QCOMPARE(byKey.text(QStringLiteral("txtLowPanel(%1)").arg(2 * p)),
                 QString::fromStdString(kelvara::test::Shown(*byKey.vs.sim).countBox(2 * p, Family::LowPanel)));
    }
}

void WindowTest::altEEndsTheProgram() {
    Rig r;
    r.window.showCentred();
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QTest::keyClick(&r.window, Qt::Key_F, Qt::AltModifier);
    QVERIFY(!r.vs.host.ending());
    QTest::keyClick(&r.window, Qt::Key_E, Qt::AltModifier);
    QVERIFY(r.vs.host.ending());
    // Once ending, nothing more reaches the core.
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFire(0)")), Qt::LeftButton);
    QCOMPARE(r.vs.panels().fireCount(0), 0);
}

void WindowTest::pausedGreysTheSpeedEntries() {
    Rig r;
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdPause")), Qt::LeftButton);
    QAction* slow = r.action(QStringLiteral("mnuSlow"));
    QAction* normal = r.action(QStringLiteral("mnuNormal"));
    QVERIFY(!slow->isEnabled());
    QVERIFY(!normal->isEnabled());
    QVERIFY(r.find(QStringLiteral("cmdStep"))->isEnabled());
    QVERIFY(r.find(QStringLiteral("cmdRestart"))->isEnabled());
    QVERIFY(!r.find(QStringLiteral("cmdPause"))->isEnabled());
    // A greyed entry cannot be chosen.
    normal->trigger();
    QCOMPARE(r.vs.net().tokenSpeed(), kelvara::i16{12});
    QVERIFY(slow->isChecked());

    // Step moves the tokens by one tick and the window follows.
    const kelvara::i16 before = r.vs.net().tokenLeft(0);
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdStep")), Qt::LeftButton);
    QVERIFY(r.vs.net().tokenLeft(0) != before);
    QCOMPARE(r.find(QStringLiteral("txtLink(0)"))->x(), kelvara::ui::twipsToPixel(r.vs.net().tokenLeft(0)));

    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdRestart")), Qt::LeftButton);
    QVERIFY(slow->isEnabled());
    QVERIFY(normal->isEnabled());
    normal->trigger();
    QCOMPARE(r.vs.net().tokenSpeed(), kelvara::i16{100});
    QVERIFY(normal->isChecked());
    QVERIFY(!slow->isChecked());
}

void WindowTest::checkMarksFollowTheCoreNotTheClick() {
    // Choosing the checked speed again must leave its mark on, although the menu flips it.
    Rig r;
    QAction* slow = r.action(QStringLiteral("mnuSlow"));
    slow->trigger();
    QVERIFY(slow->isChecked());
    QVERIFY(!r.action(QStringLiteral("mnuNormal"))->isChecked());
    QAction* ping = r.action(QStringLiteral("mnuPing"));
    ping->trigger();
    QVERIFY(ping->isChecked());
    QVERIFY(r.vs.net().pingsOn());
    ping->trigger();
    QVERIFY(!ping->isChecked());
}

void WindowTest::brokenLinkShowsRestore() {
    Rig r;
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdBreakLink(2)")), Qt::LeftButton);
    QVERIFY(r.find(QStringLiteral("shpLink(2)"))->isHidden());
    QVERIFY(r.find(QStringLiteral("txtLink(2)"))->isHidden());
    QVERIFY(r.find(QStringLiteral("cmdBreakLink(2)"))->isHidden());
    QWidget* restore = r.find(QStringLiteral("cmdRestoreLink(2)"));
    QVERIFY(!restore->isHidden());
    QVERIFY(restore->geometry().intersects(r.find(QStringLiteral("shpLink(2)"))->geometry()));
    QVERIFY(!r.find(QStringLiteral("cmdBreakLink(1)"))->isHidden());
    // The two ports on the broken link are closed: their count boxes are blank.
    const int endA = kelvara::LinkEndPort[2][0];
    const int endB = kelvara::LinkEndPort[2][2];
    for (const char* family : {"txtHiPanel", "txtLowPanel", "txtHiNet", "txtLowNet"}) {
        QCOMPARE(r.text(QStringLiteral("%1(%2)").arg(QLatin1String(family)).arg(endA)), QString());
        QCOMPARE(r.text(QStringLiteral("%1(%2)").arg(QLatin1String(family)).arg(endB)), QString());
    }
    // The panels beside the break announce it.
    r.run([&] { QVERIFY(r.vs.runUntilQuiet()); });
    QVERIFY(!r.find(QStringLiteral("lblFault(2)"))->isHidden());

    QTest::mouseClick(restore, Qt::LeftButton);
    QVERIFY(restore->isHidden());
    QVERIFY(!r.find(QStringLiteral("shpLink(2)"))->isHidden());
    QVERIFY(!r.find(QStringLiteral("txtLink(2)"))->isHidden());
    QVERIFY(!r.find(QStringLiteral("cmdBreakLink(2)"))->isHidden());
    QCOMPARE(r.text(QStringLiteral("txtHiNet(%1)").arg(endA)), QStringLiteral("0"));
}

void WindowTest::demonstrationShowsAndEnds() {
    Rig r;
    r.action(QStringLiteral("mnuNormal"))->trigger();
    QWidget* frame = r.find(QStringLiteral("fmDemo"));
    const QString step0 =
        QString::fromUtf8(kelvara::kDemoStepInfo[0].text.data(), kelvara::kDemoStepInfo[0].text.size());
    // The window 1 ms into the opening pause, then once the pause has ended.
    r.action(QStringLiteral("mnuDemo"))->trigger();
    r.run([&] { r.vs.host.runFor(1); });
    QVERIFY(!frame->isHidden());
    QCOMPARE(r.text(QStringLiteral("txtDemo")), step0);
    QVERIFY(r.find(QStringLiteral("cmdDemoBack"))->isEnabled());
    r.run([&] { r.vs.host.runFor(kelvara::kDemoStepInfo[0].pauseMs); });
    QVERIFY(!frame->isHidden());
    QCOMPARE(r.text(QStringLiteral("txtDemo")), step0);
    QVERIFY(!r.find(QStringLiteral("cmdDemoBack"))->isEnabled());
    QVERIFY(r.find(QStringLiteral("cmdDemoNext"))->isEnabled());
    QVERIFY(r.action(QStringLiteral("mnuSlow"))->isChecked());

    r.action(QStringLiteral("mnuNormal"))->trigger();
    QVERIFY(r.action(QStringLiteral("mnuNormal"))->isChecked());
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdEndDemo")), Qt::LeftButton);
    QVERIFY(frame->isHidden());
    QVERIFY(r.action(QStringLiteral("mnuSlow"))->isChecked());
    QVERIFY(!r.action(QStringLiteral("mnuNormal"))->isChecked());
}

void WindowTest::commandTableNamesTheWindowsControls() {
    // Every command is raised by a button or a menu entry of that name, and every button and
    // every menu entry that is not a submenu raises one: the window has no handler of its own
    // but for the entries that open a lesson, which read its text first, and its own entries
    // (the legend, fitting to the screen), which change nothing in the simulation.
    Rig r;
    for (const kelvara::Command& c : kelvara::commands()) {
        QObject* o = r.window.findChild<QObject*>(QString::fromStdString(c.name));
        // A panel's frame and a link's bar answer a lesson's question when clicked.
        const bool clicked = c.control == "fmPanel" || c.control == "shpLink";
        QVERIFY2(o != nullptr && (qobject_cast<QPushButton*>(o) != nullptr || qobject_cast<QAction*>(o) != nullptr ||
                                  (clicked && qobject_cast<QWidget*>(o) != nullptr)),
                 c.name.c_str());
    }
    int buttons = 0;
    for (const QPushButton* b : r.window.findChildren<QPushButton*>()) {
        ++buttons;
        QVERIFY2(kelvara::commandFor(b->objectName().toStdString(), *r.vs.sim) != nullptr, qPrintable(b->objectName()));
    }
    int entries = 0;
    for (const QAction* a : r.window.findChildren<QAction*>()) {
        if (a->menu() != nullptr || a->objectName().isEmpty()) continue;
        const std::string name = a->objectName().toStdString();
        if (kelvara::view::opensLesson(name.substr(0, name.find('(')))) continue;
        const int e = kelvara::view::findMenuEntry(a->objectName().toStdString());
        if (e >= 0 && kelvara::view::menu()[static_cast<std::size_t>(e)].local) continue;
        ++entries;
        QVERIFY2(kelvara::commandFor(name, *r.vs.sim) != nullptr || kelvara::historyCommandFor(name) != nullptr ||
                     kelvara::documentCommandFor(name) != nullptr,
                 qPrintable(a->objectName()));
    }
    QCOMPARE(buttons, 6 * 3 + 6 * 2 + 4 + 4 + 3 + 9);
    QCOMPARE(entries, 24);
}

void WindowTest::commandsAreAvailableExactlyWhenTheirControlIs() {
    Rig r;
    // A control takes a click when it is enabled and shown (with every container above it). The
    // command table and the view read one predicate per control; this holds together what they
    // still decide apart: which predicates a command's row asks (a button inside a hidden panel is
    // refused by the panel's), and the window applying the view to its widgets and containers.
    auto takes = [&](const QString& name) {
        QObject* o = r.find<QObject>(name);
        if (auto* a = qobject_cast<QAction*>(o)) return a->isEnabled() && a->isVisible();
        auto* w = qobject_cast<QWidget*>(o);
        return w->isEnabled() && w->isVisibleTo(&r.window);
    };
    auto check = [&](const char* moment) {
        // A toggle has a command for each way; one of them is open whenever the entry is.
        std::map<std::string, bool> open;
        for (const kelvara::Command& c : kelvara::commands()) open[c.name] = open[c.name] || c.available(*r.vs.sim);
        for (const auto& [name, available] : open) {
            // A frame or a bar is always there; it answers a question only while one asks for it.
            if (name.rfind("fmPanel", 0) == 0 || name.rfind("shpLink", 0) == 0) continue;
            QVERIFY2(available == takes(QString::fromStdString(name)),
                     qPrintable(QStringLiteral("%1 at %2").arg(QString::fromStdString(name), moment)));
        }
    };
    check("start-up");
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdPause")), Qt::LeftButton);
    check("paused");
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdRestart")), Qt::LeftButton);
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdBreakLink(2)")), Qt::LeftButton);
    check("a broken link");
    r.action(QStringLiteral("mnuPing"))->trigger();
    check("pings on");
    r.action(QStringLiteral("mnuDemo"))->trigger();
    r.run([&] { r.vs.host.runFor(1); });
    check("the demonstration's opening pause");
    r.run([&] { r.vs.host.runFor(2000); });
    check("the demonstration shown");
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdEndDemo")), Qt::LeftButton);
    check("the demonstration hidden");
}

void WindowTest::countBoxesTakeNoInput() {
    // Typing into a count box must not be able to change what the simulation reads as state.
    Rig r;
    r.window.showCentred();
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QWidget* box = r.find(QStringLiteral("txtHiNet(3)"));
    QCOMPARE(box->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, QStringLiteral("x"));
    QCOMPARE(r.text(QStringLiteral("txtHiNet(3)")), QStringLiteral("0"));
    QVERIFY(!r.vs.net().portClosed(3));
    for (const char* name : {"txtLink(0)", "txtFire(0)"})
        QCOMPARE(r.find(QString::fromLatin1(name))->focusPolicy(), Qt::NoFocus);
}

void WindowTest::endLeavesNoStrayFocus_data() {
    QTest::addColumn<QString>("before");  // how the focus stood before the demonstration
    QTest::addColumn<bool>("keys");       // the panel used with Tab and Space rather than the mouse
    QTest::addColumn<QString>("after");   // the button with the focus after End; "" for none
    QTest::newRow("window just opened, mouse") << QString() << false << QString();
    QTest::newRow("FIRE clicked, mouse") << QStringLiteral("click cmdFire(0)") << false << QString();
    QTest::newRow("FIRE clicked, keys") << QStringLiteral("click cmdFire(0)") << true << QString();
    // Breaking the link hides its button, and Qt passes the focus on to "Restore" as if by Tab.
    QTest::newRow("Break Link clicked, mouse") << QStringLiteral("click cmdBreakLink(0)") << false << QString();
    QTest::newRow("FAULT reached by Tab, mouse")
        << QStringLiteral("tab cmdFault(2)") << false << QStringLiteral("cmdFault(2)");
    QTest::newRow("FAULT reached by Tab, keys")
        << QStringLiteral("tab cmdFault(2)") << true << QStringLiteral("cmdFault(2)");
}

void WindowTest::endLeavesNoStrayFocus() {
    // End used to pass the focus on to the next button in the tab order (a link's "Break Link"),
    // where a stray Space pressed it.
    QFETCH(QString, before);
    QFETCH(bool, keys);
    QFETCH(QString, after);
    Rig r;
    r.window.showCentred();
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    if (before.startsWith(QLatin1String("click "))) {
        QTest::mouseClick(r.find<QPushButton>(before.mid(6)), Qt::LeftButton);
    } else if (before.startsWith(QLatin1String("tab "))) {
        r.find(before.mid(4))->setFocus(Qt::TabFocusReason);
    }
    auto press = [&](const char* name) {
        auto* b = r.find<QPushButton>(QString::fromLatin1(name));
        if (keys) {
            b->setFocus(Qt::TabFocusReason);
            QTest::keyClick(b, Qt::Key_Space);
        } else {
            QTest::mouseClick(b, Qt::LeftButton);
        }
    };
    r.action(QStringLiteral("mnuDemo"))->trigger();
    r.run([&] { r.vs.host.runFor(kelvara::kDemoStepInfo[0].pauseMs + 25); });
    press("cmdDemoNext");
    QVERIFY(r.find(QStringLiteral("fmDemo"))->isAncestorOf(QApplication::focusWidget()));
    r.run([&] { r.vs.host.runFor(250); });
    press("cmdEndDemo");
    QVERIFY(r.find(QStringLiteral("fmDemo"))->isHidden());

    QWidget* focus = QApplication::focusWidget();
    if (after.isEmpty()) {
        QVERIFY2(qobject_cast<QPushButton*>(focus) == nullptr, qPrintable(focus->objectName()));
        // No key the user presses now may reach a control.
        const std::string state = stateDump(*r.vs.sim);
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_B})
            QTest::keyClick(static_cast<QWidget*>(nullptr), key);
        QCOMPARE(stateDump(*r.vs.sim), state);
    } else {
        QVERIFY(focus != nullptr);
        QCOMPARE(focus->objectName(), after);
    }
}

void WindowTest::countersReadOnWhite() {
    // The counters' grey text on white used to read at 1.9:1.
    Rig r;
    for (const char* name : {"txtFire(0)", "txtFault(3)"}) {
        const kelvara::view::Control& c = kelvara::view::controls()[kelvara::view::findControl(name)];
        QCOMPARE(kelvara::ui::toQColor(c.fore), QColor(109, 109, 109));
        QVERIFY(contrast(kelvara::ui::toQColor(c.fore), kelvara::ui::toQColor(c.back)) >= 4.5);

        // What the widget paints: the darkest pixel of its text, inside the two-pixel border.
        QWidget* w = r.find(QString::fromLatin1(name));
        const QImage img = w->grab().toImage();
        const QRect inner = QRect(QPoint(0, 0), img.size() / img.devicePixelRatio()).adjusted(3, 3, -3, -3);
        QColor darkest(255, 255, 255);
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x) {
                const QColor px = img.pixelColor(x, y);
                if (px.lightness() < darkest.lightness()) darkest = px;
            }
        }
        QVERIFY2(contrast(darkest, Qt::white) >= 4.5, qPrintable(darkest.name()));
        QVERIFY2(darkest.lightness() <= 109, qPrintable(darkest.name()));
    }
}

void WindowTest::digitsDrawLikeText_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("count box") << QStringLiteral("txtLowNet(3)");
    QTest::newRow("small count box") << QStringLiteral("txtHiPanel(0)");
    QTest::newRow("counter") << QStringLiteral("txtFault(2)");
    QTest::newRow("token") << QStringLiteral("txtLink(4)");
}

void WindowTest::digitsDrawLikeText() {
    // Numbers are drawn from glyphs looked up once instead of shaped text; they must look the same.
    QFETCH(QString, name);
    Rig r;
    auto* box = dynamic_cast<TextBox*>(r.find(name));
    const kelvara::ui::Digits digits(box->font());
    const QRect inner = box->rect().adjusted(2, 2, -2, -2);
    for (const char* number : {"0", "1", "6", "10", "47", "589", "100", "1234", "32767"}) {
        const QString text = QString::fromLatin1(number);
        QVERIFY(digits.canDraw(text));
        QImage byText(box->size(), QImage::Format_RGB32);
        QImage byGlyphs(box->size(), QImage::Format_RGB32);
        for (QImage* img : {&byText, &byGlyphs}) {
            img->fill(Qt::white);
            QPainter p(img);
            p.setFont(box->font());
            p.setPen(QColor(109, 109, 109));
            if (img == &byText) {
                p.drawText(inner, Qt::AlignCenter, text);
            } else {
                digits.draw(p, inner, text);
            }
        }
        QVERIFY2(byText == byGlyphs, number);
    }
    QVERIFY(!digits.canDraw(QString()));
    QVERIFY(!digits.canDraw(QStringLiteral("-1")));
    QVERIFY(!digits.canDraw(QStringLiteral("Fault")));
}

void WindowTest::sunkenEdgesAreTheClassicOnes() {
    // A box's two-pixel sunken edge, filled line by line at one device pixel a pixel, is the one
    // a one-pixel pen draws.
    Rig r;
    for (const char* name : {"txtLowNet(3)", "txtHiPanel(0)", "txtFault(2)", "txtLink(4)"}) {
        auto* box = dynamic_cast<TextBox*>(r.find(QString::fromLatin1(name)));
        QVERIFY(box != nullptr);
        const qreal dpr = box->devicePixelRatioF();
        const QImage look = box->look(dpr).toImage().convertToFormat(QImage::Format_RGB32);
        QImage classic(box->size() * dpr, QImage::Format_RGB32);
        classic.setDevicePixelRatio(dpr);
        classic.fill(box->background());
        {
            QPainter p(&classic);
            const QRect e = box->rect();
            const auto line = [&](QColor c, int xa, int ya, int xb, int yb) {
                p.setPen(c);
                p.drawLine(xa, ya, xb, yb);
            };
            line(QColor(128, 128, 128), e.left(), e.top(), e.right() - 1, e.top());
            line(QColor(128, 128, 128), e.left(), e.top(), e.left(), e.bottom() - 1);
            line(QColor(255, 255, 255), e.left(), e.bottom(), e.right(), e.bottom());
            line(QColor(255, 255, 255), e.right(), e.top(), e.right(), e.bottom());
            line(QColor(64, 64, 64), e.left() + 1, e.top() + 1, e.right() - 2, e.top() + 1);
            line(QColor(64, 64, 64), e.left() + 1, e.top() + 1, e.left() + 1, e.bottom() - 2);
            line(QColor(212, 208, 200), e.left() + 1, e.bottom() - 1, e.right() - 1, e.bottom() - 1);
            line(QColor(212, 208, 200), e.right() - 1, e.top() + 1, e.right() - 1, e.bottom() - 1);
        }
        const int edge = qRound(2 * dpr);  // the two lines of the sunken edge, in device pixels
        const QRect inner = QRect(QPoint(0, 0), look.size()).adjusted(edge, edge, -edge, -edge);
        int differ = 0;
        for (int y = 0; y < look.height(); ++y) {
            for (int x = 0; x < look.width(); ++x) {
                if (!inner.contains(x, y) && look.pixel(x, y) != classic.pixel(x, y)) ++differ;
            }
        }
        QVERIFY2(differ == 0, name);
    }
}

void WindowTest::paintedAsTheyChange() {
    // What reaches the screen is what was painted as things changed, piece by piece: the queue
    // boxes and counters that their panel paints, and the link bars that the client area paints.
    // Each must match the control drawn afresh.
    Rig r;
    r.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&r.window));
    const auto onScreen = [&](const char* name) {
        QWidget* w = r.find(QString::fromLatin1(name));
        QTest::qWait(50);  // the paint after the change
        const QImage all = r.window.screen()->grabWindow(r.window.winId()).toImage();
        const qreal dpr = all.devicePixelRatio();
        const QRect at(w->mapTo(&r.window, QPoint(0, 0)) * dpr, w->size() * dpr);
        return all.copy(at).convertToFormat(QImage::Format_RGB32);
    };
    const auto afresh = [&](const char* name) {
        QWidget* w = r.find(QString::fromLatin1(name));
        QImage img(w->size() * r.window.devicePixelRatio(), QImage::Format_RGB32);
        img.setDevicePixelRatio(r.window.devicePixelRatio());
        // The control's parent drawn under it, then the control.
        w->parentWidget()->render(&img, QPoint(), QRegion(w->geometry()));
        return img.convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = onScreen("txtHiPanel(1)");
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFire(0)")), Qt::LeftButton);
    QCOMPARE(r.text(QStringLiteral("txtHiPanel(1)")), QStringLiteral("1"));
    for (const char* box : {"txtHiPanel(1)", "txtHiPanel(0)", "txtFire(0)"}) QCOMPARE(onScreen(box), afresh(box));
    QVERIFY(onScreen("txtHiPanel(1)") != before);

    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdBreakLink(0)")), Qt::LeftButton);
    QVERIFY(!r.find(QStringLiteral("shpLink(0)"))->isVisible());
    for (const char* name : {"shpLink(0)", "txtLowNet(1)"}) QCOMPARE(onScreen(name), afresh(name));
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdRestoreLink(0)")), Qt::LeftButton);
    QVERIFY(r.find(QStringLiteral("shpLink(0)"))->isVisible());
    for (const char* name : {"shpLink(0)", "txtLowNet(1)"}) QCOMPARE(onScreen(name), afresh(name));
}

void WindowTest::framePiecesDrawAsTheWhole_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("panel, etched, with its boxes") << QStringLiteral("fmPanel(4)");
    QTest::newRow("clock, etched") << QStringLiteral("fmTime");
    QTest::newRow("demonstration, plain") << QStringLiteral("fmDemo");
}

void WindowTest::framePiecesDrawAsTheWhole() {
    // A frame keeps no picture of itself: a repaint of small pieces (as a token passing over its
    // edge asks for) draws its border, caption and boxes in them exactly as a repaint of the whole,
    // and the border and caption are the classic ones.
    QFETCH(QString, name);
    Rig r;
    r.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&r.window));
    auto* frame = r.find<Frame>(name);
    const qreal dpr = frame->devicePixelRatioF();
    const auto canvas = [&] {
        QImage img(frame->size() * dpr, QImage::Format_RGB32);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::magenta);
        return img;
    };
    const QWidget::RenderFlags own{};  // the frame's own painting, without its child widgets
    QImage whole = canvas();
    frame->render(&whole, QPoint(), QRegion(frame->rect()), own);
    QImage pieces = canvas();
    // Odd sizes, so that pieces cut the lines, the caption and the boxes anywhere.
    constexpr int kW = 7;
    constexpr int kH = 5;
    for (int y = 0; y < frame->height(); y += kH) {
        for (int x = 0; x < frame->width(); x += kW) {
            const QRect piece(x, y, kW, kH);
            frame->render(&pieces, piece.topLeft(), QRegion(piece), own);
        }
    }
    QVERIFY(whole == pieces);

    // The border and the caption as a classic frame draws them, compared where no box can be:
    // along the edges and in the caption's place.
    const auto c = kelvara::view::controls()[kelvara::view::findControl(name.toStdString())];
    const QPalette sys = r.window.palette();
    const auto colour = [&](kelvara::Colour k, QPalette::ColorRole role) {
        return kelvara::view::palette::isSystem(k) ? sys.color(role) : kelvara::ui::toQColor(k);
    };
    const QFontMetrics fm(frame->font());
    const QString caption = frame->caption();
    const bool etched = c.border == kelvara::view::Border::Etched;
    const QRect edge = frame->rect().adjusted(0, etched && !caption.isEmpty() ? fm.height() / 2 : 0, -1, -1);
    const QRect at = etched ? QRect(6, 0, fm.horizontalAdvance(caption) + 4, fm.height()) : QRect();
    QImage classic = canvas();
    {
        QPainter p(&classic);
        p.fillRect(frame->rect(), colour(c.back, QPalette::Window));
        p.setPen(QColor(128, 128, 128));
        if (etched) {
            p.drawRect(edge.adjusted(0, 0, -1, -1));
            p.setPen(QColor(255, 255, 255));
            p.drawRect(edge.adjusted(1, 1, 0, 0));
            p.fillRect(at, colour(c.back, QPalette::Window));
            p.setFont(frame->font());
            p.setPen(colour(c.fore, QPalette::WindowText));
            p.drawText(at, Qt::AlignCenter, caption);
        } else {
            p.drawRect(edge);
        }
    }
    const QRect inner = edge.adjusted(3, 3, -3, -3);
    int differ = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const QPoint px = QPointF(x / dpr, y / dpr).toPoint();
            if ((!inner.contains(px) || at.contains(px)) && whole.pixel(x, y) != classic.pixel(x, y)) ++differ;
        }
    }
    QCOMPARE(differ, 0);
}

void WindowTest::tokensShowOverThePanels() {
    // A token moves by the repaint of its old and new places, and a panel's frame repaints the
    // pieces of itself a token uncovers: tick by tick, each token on the screen is its own picture
    // wherever it stands, over a panel's edge and boxes as much as over the link, and it leaves
    // nothing behind.
    Rig r;
    r.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&r.window));
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFire(0)")), Qt::LeftButton);
    QWidget* client = r.find(QStringLiteral("client"));
    std::vector<TextBox*> tokens(6);
    for (int l = 0; l < 6; ++l)
        tokens[static_cast<std::size_t>(l)] = r.find<TextBox>(QStringLiteral("txtLink(%1)").arg(l));
    int overPanels = 0;
    for (int tick = 0; tick < 60; ++tick) {
        r.run([&] { r.vs.ticks(1); });
        QTest::qWait(5);
        const QImage all =
            r.window.screen()->grabWindow(r.window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const qreal dpr = all.devicePixelRatio();
        for (TextBox* t : tokens) {
            const QRect at(t->mapTo(&r.window, QPoint(0, 0)) * dpr, t->size() * dpr);
            const QImage own = t->look(dpr).toImage().convertToFormat(QImage::Format_RGB32);
            QVERIFY2(all.copy(at) == own, qPrintable(QStringLiteral("%1 at tick %2").arg(t->objectName()).arg(tick)));
            for (QWidget* w : client->findChildren<Frame*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (w->isVisible() && w->geometry().intersects(t->geometry())) ++overPanels;
            }
        }
    }
    QVERIFY2(overPanels > 0, "some token passed over a panel");
    // The client area afresh, where no token stands now, shows no trace of the tokens' way.
    const QImage all = r.window.screen()->grabWindow(r.window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QImage afresh(client->size() * all.devicePixelRatio(), QImage::Format_RGB32);
    afresh.setDevicePixelRatio(all.devicePixelRatio());
    client->render(&afresh);
    const QPoint origin = client->mapTo(&r.window, QPoint(0, 0)) * all.devicePixelRatio();
    QCOMPARE(all.copy(QRect(origin, afresh.size())), afresh.convertToFormat(QImage::Format_RGB32));
}

void WindowTest::menuCheckMarks_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("first");  // controls or entries used before the menu opens
    QTest::addColumn<bool>("checked");
    const QString speed = QStringLiteral("mnuSpeedTitle");
    const QString extras = QStringLiteral("mnuExtra");
    QTest::newRow("Slow at start") << speed << QStringLiteral("mnuSlow") << QStringList() << true;
    QTest::newRow("Normal at start") << speed << QStringLiteral("mnuNormal") << QStringList() << false;
    QTest::newRow("Normal chosen") << speed << QStringLiteral("mnuNormal") << QStringList{"mnuNormal"} << true;
    QTest::newRow("Slow after Normal") << speed << QStringLiteral("mnuSlow") << QStringList{"mnuNormal"} << false;
    QTest::newRow("Slow while paused, greyed") << speed << QStringLiteral("mnuSlow") << QStringList{"cmdPause"} << true;
    QTest::newRow("Normal while paused, greyed")
        << speed << QStringLiteral("mnuNormal") << QStringList{"cmdPause"} << false;
    QTest::newRow("Pings off") << extras << QStringLiteral("mnuPing") << QStringList() << false;
    QTest::newRow("Pings on") << extras << QStringLiteral("mnuPing") << QStringList{"mnuPing"} << true;
    // The disabled entry that is not checkable shows nothing either.
    QTest::newRow("Event Timer") << extras << QStringLiteral("mnuTimer") << QStringList() << false;
}

void WindowTest::menuCheckMarks() {
    // A classic menu shows a bare check mark beside a checked entry and nothing beside an
    // unchecked one; the toolkit's style drew an empty check box for every checkable entry.
    QFETCH(QString, menu);
    QFETCH(QString, entry);
    QFETCH(QStringList, first);
    QFETCH(bool, checked);
    Rig r;
    for (const QString& name : first) {
        if (name.startsWith(QLatin1String("cmd"))) {
            QTest::mouseClick(r.find<QPushButton>(name), Qt::LeftButton);
        } else {
            r.action(name)->trigger();
        }
    }
    QAction* a = r.action(entry);
    QCOMPARE(a->isChecked(), checked);
    auto* m = r.find<QMenu>(menu);
    m->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(m));
    const QImage img = m->grab().toImage().convertToFormat(QImage::Format_RGB32);
    m->hide();
    const qreal dpr = img.devicePixelRatio();
    const QRect item = m->actionGeometry(a);
    // The check column: inside the menu's frame, up to just before the caption.
    const int frame = m->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, m);
    const QRect column(item.left() + frame + 1, item.top() + 1, 22, item.height() - 2);
    const QColor back = img.pixelColor(QPoint(item.right() - 3, item.center().y()) * dpr);
    int ink = 0;
    int longestRun = 0;  // a box's edge is a long horizontal run; a tick has none
    for (int y = column.top(); y <= column.bottom(); ++y) {
        int run = 0;
        for (int x = column.left(); x <= column.right(); ++x) {
            const QColor px = img.pixelColor(QPoint(x, y) * dpr);
            const int diff = std::abs(px.red() - back.red()) + std::abs(px.green() - back.green()) +
                             std::abs(px.blue() - back.blue());
            const bool isInk = diff > 60;
            ink += isInk ? 1 : 0;
            run = isInk ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
        }
    }
    if (checked) {
        QVERIFY2(ink >= 8, qPrintable(QString::number(ink)));
        QVERIFY2(longestRun <= 6, qPrintable(QString::number(longestRun)));
    } else {
        QCOMPARE(ink, 0);
    }
}

void WindowTest::tokensKeepOneSize_data() {
    QTest::addColumn<bool>("normal");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("Slow, idle") << false << false;
    QTest::newRow("Slow, every buffer kept full") << false << true;
    QTest::newRow("Normal, idle") << true << false;
    QTest::newRow("Normal, every buffer kept full") << true << true;
}

void WindowTest::tokensKeepOneSize() {
    // Rounding each edge on its own made a token 26 or 27 pixels wide depending on where it stood.
    QFETCH(bool, normal);
    QFETCH(bool, loaded);
    Rig r;
    if (normal) r.action(QStringLiteral("mnuNormal"))->trigger();
    const QSize size = kelvara::ui::tokenToPixels({0, 0, kelvara::kTokenSize, kelvara::kTokenSize}).size();
    QCOMPARE(size, QSize(27, 27));
    int edgeRuleWouldDiffer = 0;
    std::set<std::pair<int, int>> seen;
    for (int tick = 0; tick < 600; ++tick) {
        if (loaded && tick % 80 == 0) r.action(QStringLiteral("mnuFillAll"))->trigger();
        r.run([&] { r.vs.ticks(1); });
        for (int l = 0; l < kelvara::kLinks; ++l) {
            const RectTw at{r.vs.net().tokenLeft(l), r.vs.net().tokenTop(l), kelvara::kTokenSize, kelvara::kTokenSize};
            const QRect g = r.find(QStringLiteral("txtLink(%1)").arg(l))->geometry();
            QCOMPARE(g.size(), size);
            QCOMPARE(g.topLeft(), QPoint(kelvara::ui::twipsToPixel(at.left), kelvara::ui::twipsToPixel(at.top)));
            if (seen.emplace(l, r.vs.net().tokenPos(l)).second && kelvara::ui::toPixels(at).size() != size)
                ++edgeRuleWouldDiffer;
        }
    }
    // Every position a token passes through, including those where the edges round apart.
    QVERIFY(edgeRuleWouldDiffer > 0);
    QVERIFY(seen.size() >= 6 * (normal ? 2 : 9));
}

void WindowTest::historyClockRepaintsOnlyItself() {
    // Idle with the History open, its clock's text changes twice a second; that repaint stays
    // within the clock: the pane behind it and the controls beside it were repainted with it.
    Rig r;
    r.window.showCentred();
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QTest::keyClick(&r.window, Qt::Key_H, Qt::ControlModifier);
    auto* history = r.window.findChild<QWidget*>(QStringLiteral("frmHistory"));
    QVERIFY(history != nullptr && history->isVisible());
    auto* time = history->findChild<QLabel*>(QStringLiteral("txtHistoryTime"));
    auto* pane = r.window.findChild<QDockWidget*>(QStringLiteral("historyPane"));
    QVERIFY(time != nullptr && pane != nullptr);
    // Past the pane's first paint and Back's coming on with the first event.
    r.run([&] { r.vs.ticks(25); });
    QTest::qWait(100);

    PaintCounter paints;
    // The History's own background is filled behind the clock, the cheap part of the repaint.
    const QList<QWidget*> still{pane, history->findChild<QPushButton*>(QStringLiteral("cmdHistoryBack")),
                                history->findChild<QPushButton*>(QStringLiteral("cmdHistoryForward")),
                                history->findChild<QPushButton*>(QStringLiteral("cmdHistoryNow")),
                                history->findChild<QPushButton*>(QStringLiteral("cmdHistoryReturn"))};
    for (QWidget* w : still) {
        QVERIFY(w != nullptr);
        paints.watch(w);
    }
    paints.watch(time);
    const QString before = time->text();
    for (int i = 0; i < 6; ++i) {
        r.run([&] { r.vs.ticks(25); });
        QTest::qWait(20);
    }
    QVERIFY2(time->text() != before, "the clock moved on");
    QVERIFY(paints.of(time) > 0);
    for (QWidget* w : still) QVERIFY2(paints.of(w) == 0, qPrintable(w->objectName()));
}

void WindowTest::historyShowsThePastAndComesBack() {
    Rig r;
    QVERIFY2(r.window.findChild<QWidget*>(QStringLiteral("frmHistory")) == nullptr, "nothing of it before it opens");
    r.window.showCentred();
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QTest::keyClick(&r.window, Qt::Key_H, Qt::ControlModifier);
    auto* history = r.window.findChild<QWidget*>(QStringLiteral("frmHistory"));
    QVERIFY(history != nullptr && history->isVisible());
    auto* list = history->findChild<QListView*>(QStringLiteral("lstHistory"));
    auto* time = history->findChild<QLabel*>(QStringLiteral("txtHistoryTime"));
    auto* now = history->findChild<QPushButton*>(QStringLiteral("cmdHistoryNow"));
    QVERIFY(list != nullptr && time != nullptr && now != nullptr);
    QVERIFY(!now->isEnabled());

    r.run([&] { r.vs.ticks(5); });
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFire(0)")), Qt::LeftButton);
    r.run([&] { QVERIFY(r.vs.runUntilQuiet()); });
    for (int p = 1; p < kelvara::kPanels; ++p) QVERIFY(r.lit(QStringLiteral("shpFire(%1)").arg(6 * p)));

    // The list tells the press and the five panels acting on it.
    int press = -1;
    int acting = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QString line = list->model()->index(row, 0).data().toString();
        if (line.endsWith(QStringLiteral("You press FIRE at Panel 1"))) press = row;
        if (line.contains(QStringLiteral(" shows fire from Panel 1, #1: first copy"))) ++acting;
    }
    QVERIFY(press >= 0);
    QCOMPARE(acting, 5);

    // Choosing the press shows that moment: only Panel 1 shows the fire, the clock stands.
    const QModelIndex at = list->model()->index(press, 0);
    list->scrollTo(at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
    QVERIFY(r.vs.history->inPast());
    QVERIFY2(list->selectionModel()->isSelected(at), "the row chosen is the current one, selected");
    QVERIFY(r.lit(QStringLiteral("shpFire(0)")));
    for (int p = 1; p < kelvara::kPanels; ++p) QVERIFY(!r.lit(QStringLiteral("shpFire(%1)").arg(6 * p)));
    // The press came after the tick of its millisecond, so it counts from the next.
    QCOMPARE(time->text(), QStringLiteral("0:00.126 \u00b7 tick 5"));
    QVERIFY(now->isEnabled());
    r.run([&] { r.vs.ticks(40); });
    QVERIFY2(!r.lit(QStringLiteral("shpFire(6)")), "no tick moves the past");

    // Back to now: every panel shows it again.
    QTest::mouseClick(now, Qt::LeftButton);
    QVERIFY(!r.vs.history->inPast());
    for (int p = 1; p < kelvara::kPanels; ++p) QVERIFY(r.lit(QStringLiteral("shpFire(%1)").arg(6 * p)));

    // A command of the main window in the past goes on from there: what came after is gone.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFault(2)")), Qt::LeftButton);
    QVERIFY(!r.vs.history->inPast());
    QVERIFY(!r.lit(QStringLiteral("shpFire(6)")));
    QVERIFY(r.lit(QStringLiteral("shpFault(14)")));
    QCOMPARE(list->model()
                 ->index(list->model()->rowCount() - 1, 0)
                 .data()
                 .toString()
                 .contains(QStringLiteral("fault from Panel 3")),
             true);

    // Closing the window returns to now and hides it; the main window goes on as before.
    history->close();
    QVERIFY(!history->isVisible());
}

// Faults: Back moved one 25 ms input and the list's highlight stayed behind; the arrow keys moved
// the highlight but not the moment; a click in the past lost the run after it for good; the main
// window looked live in the past; Ctrl+C copied one row.
void WindowTest::historyStepsFollowTheListAndReturnBringsTheRunBack() {
    Rig r;
    r.window.showCentred();
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFire(0)")), Qt::LeftButton);
    r.run([&] { QVERIFY(r.vs.runUntilQuiet()); });
    QTest::keyClick(&r.window, Qt::Key_H, Qt::ControlModifier);
    auto* history = r.window.findChild<QWidget*>(QStringLiteral("frmHistory"));
    QVERIFY(history != nullptr && QTest::qWaitForWindowExposed(history));
    auto* list = history->findChild<QListView*>(QStringLiteral("lstHistory"));
    auto* back = history->findChild<QPushButton*>(QStringLiteral("cmdHistoryBack"));
    auto* ret = history->findChild<QPushButton*>(QStringLiteral("cmdHistoryReturn"));
    auto* banner = r.find<QWidget>(QStringLiteral("lblHistoryPast"));
    QVERIFY(list != nullptr && back != nullptr && ret != nullptr);
    QVERIFY(!banner->isVisible());
    QVERIFY(!ret->isEnabled());
    const kelvara::History& h = *r.vs.history;
    const int rows = list->model()->rowCount();
    QVERIFY(rows > 10);

    // Back: one row up each time, the current row the moment shown.
    QTest::mouseClick(back, Qt::LeftButton);
    QVERIFY(h.inPast());
    QCOMPARE(list->currentIndex().row(), rows - 2);
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(list->currentIndex().row(), rows - 3);
    QCOMPARE(static_cast<qsizetype>(list->selectionModel()->selectedRows().size()), qsizetype{1});
    QCOMPARE(list->selectionModel()->selectedRows().front().row(), rows - 3);
    const auto shownEvent = [&] { return h.events()[static_cast<std::size_t>(h.shownEvent())].step; };
    QCOMPARE(h.shownStep(), shownEvent());
    // The arrow keys in the list go to that event.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(h.shownEvent(), static_cast<std::ptrdiff_t>(rows - 4));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(h.shownEvent(), static_cast<std::ptrdiff_t>(rows - 2));
    // Shift: one tick.
    const kelvara::Moment was = h.shownStep();
    QTest::mouseClick(back, Qt::LeftButton, Qt::ShiftModifier);
    QCOMPARE(h.shownStep(), was - 1);
    QTest::keyClick(list, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(h.shownStep(), was);

    // The main window says the past is shown, its clock standing.
    QVERIFY(banner->isVisible());
    QVERIFY(r.text(QStringLiteral("lblHistoryPast")).startsWith(QStringLiteral("Showing 0:")));
    QVERIFY(!r.find<QPushButton>(QStringLiteral("cmdPause"))->isEnabled());
    QVERIFY(r.find<QPushButton>(QStringLiteral("cmdStep"))->isEnabled());

    // Copy: every selected row, one a line.
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(static_cast<int>(list->selectionModel()->selectedRows().size()), rows);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(copied.size(), rows);
    QVERIFY(copied.front().endsWith(QStringLiteral("You press FIRE at Panel 1")));

    // A command in the past goes on from there; Return brings the run left back as it was.
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(h.shownEvent(), std::ptrdiff_t{0});
    const std::size_t before = h.events().size();
    const kelvara::Moment end = h.journal().end();
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdFault(2)")), Qt::LeftButton);
    QVERIFY(!h.inPast());
    QVERIFY(ret->isEnabled());
    QVERIFY(list->model()->rowCount() < rows);
    QTest::mouseClick(ret, Qt::LeftButton);
    QVERIFY(h.inPast());
    QCOMPARE(h.journal().end(), end);
    QCOMPARE(h.events().size(), before);
    QCOMPARE(list->model()->rowCount(), rows);
    QVERIFY(banner->isVisible());
    // The time line's end is now, whatever its step.
    auto* line = history->findChild<QSlider*>(QStringLiteral("sldHistory"));
    line->setFocus();
    QTest::keyClick(line, Qt::Key_End);
    QVERIFY(!h.inPast());
    QVERIFY(!banner->isVisible());
}

// The History in the main window: Ctrl+H takes the keyboard into it, Escape closes it and hands the
// keys back, it never covers the network, it shows again however it was hidden, and where the user
// put it is kept in the settings given (a scratch file here, never the user's own).
void WindowTest::historyIsAPaneThatKeepsItsPlace() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("kelvara.conf"));
    {
        QSettings settings(ini, QSettings::IniFormat);
        Rig r;
        r.window.rememberIn(&settings);
        r.window.showCentred();
        QVERIFY(QTest::qWaitForWindowActive(&r.window));
        const QSize was = r.window.size();
        auto* fire = r.find<QPushButton>(QStringLiteral("cmdFire(2)"));
        fire->setFocus(Qt::TabFocusReason);
        QTest::keyClick(fire, Qt::Key_H, Qt::ControlModifier);
        auto* pane = r.find<QDockWidget>(QStringLiteral("historyPane"));
        QVERIFY(pane->isVisible());
        QVERIFY2(pane->isAncestorOf(QApplication::focusWidget()), "Ctrl+H moves the focus into the History");
        QVERIFY(!pane->geometry().intersects(r.window.centralWidget()->geometry()));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!pane->isVisible());
        QVERIFY(!r.vs.history->windowOpen());
        QCOMPARE(QApplication::focusWidget(), fire);
        // Opened and closed again and again, the window stays the size it was.
        QCOMPARE(r.window.size(), was);
        for (int k = 0; k < 3; ++k) {
            QTest::keyClick(fire, Qt::Key_H, Qt::ControlModifier);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QCOMPARE(r.window.size(), was);

        // Hidden behind the history's back, Ctrl+H still shows it.
        QTest::keyClick(fire, Qt::Key_H, Qt::ControlModifier);
        pane->hide();
        QTest::keyClick(&r.window, Qt::Key_H, Qt::ControlModifier);
        QVERIFY(pane->isVisible());

        // The user drags it below the network; that is what the next run starts with.
        r.window.addDockWidget(Qt::BottomDockWidgetArea, pane);
        QVERIFY(!pane->geometry().intersects(r.window.centralWidget()->geometry()));
    }
    QSettings settings(ini, QSettings::IniFormat);
    QVERIFY(settings.contains(QStringLiteral("window/panes")));
    Rig r;
    r.window.rememberIn(&settings);
    r.window.showCentred();
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QTest::keyClick(&r.window, Qt::Key_H, Qt::ControlModifier);
    auto* pane = r.find<QDockWidget>(QStringLiteral("historyPane"));
    QCOMPARE(r.window.dockWidgetArea(pane), Qt::BottomDockWidgetArea);
}

// F10 opens the menu bar at its first title, its menu shown, as desktop programs do; the legend's
// window takes Ctrl+H and closes with Escape.
void WindowTest::menuBarOpensFromTheKeyboard() {
    Rig r;
    r.window.showCentred();
    QVERIFY(QTest::qWaitForWindowActive(&r.window));
    QTest::keyClick(r.find<QPushButton>(QStringLiteral("cmdFire(0)")), Qt::Key_F10);
    QMenuBar* bar = r.window.menuBar();
    QVERIFY(bar->activeAction() != nullptr);
    QCOMPARE(bar->activeAction(), bar->actions().front());
    QTRY_VERIFY(bar->activeAction()->menu()->isVisible());
    QTest::keyClick(bar->activeAction()->menu(), Qt::Key_Escape);

    // The legend's window: Ctrl+H works from it, Escape closes it.
    r.action(QStringLiteral("mnuLegend"))->trigger();
    auto* legend = r.find(QStringLiteral("legend"));
    QVERIFY(QTest::qWaitForWindowExposed(legend));
    QTest::keyClick(legend, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(r.vs.history->windowOpen());
    QTest::keyClick(legend, Qt::Key_Escape);
    QTRY_VERIFY(r.window.findChild<QWidget*>(QStringLiteral("legend")) == nullptr);
}

// A queue box that last took a ping is blue; its count is white on it (black read at 2.4:1).
void WindowTest::blueQueueBoxesCountInWhite() {
    Rig r;
    r.action(QStringLiteral("mnuPing"))->trigger();
    const QColor blue(0, 0, 255);
    kelvara::ui::TextBox* box = nullptr;
    for (int k = 0; k < 400 && box == nullptr; ++k) {
        r.run([&] { r.vs.ticks(1); });
        for (auto* t : r.window.findChildren<kelvara::ui::TextBox*>()) {
            if (t->objectName().contains(QStringLiteral("Net(")) && t->background() == blue) box = t;
        }
    }
    QVERIFY2(box != nullptr, "a ping waits in some queue");
    QCOMPARE(box->textColour(), QColor(255, 255, 255));
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
