// The window for people who cannot see its colours or use a mouse, and on screens smaller than
// it: names for screen readers, the legend, focus drawing, placement and scaling.

#include "sim_fixture.hpp"
#include "ui/fonts.hpp"
#include "ui/main_window.hpp"
#include "ui/widgets.hpp"
#include "view/description.hpp"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <map>
#include <string>
#include <vector>

using kelvara::test::VirtualSim;
using kelvara::ui::MainWindow;

namespace {

struct Rig {
    VirtualSim vs;
    MainWindow window{*vs.sim, vs.host};

    template <typename W = QWidget>
    W* find(const QString& name) {
        auto* w = window.findChild<W*>(name);
        if (w == nullptr) qFatal("no control %s", qPrintable(name));
        return w;
    }
    QString name(const char* control) { return find(QString::fromLatin1(control))->accessibleName(); }
    void run(const std::function<void()>& f) { window.dispatch(f); }
};

// Every object of the accessibility tree under `at`, with its name.
void walk(QAccessibleInterface* at, std::vector<std::pair<QObject*, QString>>& out) {
    for (int i = 0; i < at->childCount(); ++i) {
        QAccessibleInterface* child = at->child(i);
        if (child == nullptr) continue;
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
};

void AccessTest::everyObjectHasItsOwnName() {
    Rig r;
    r.window.show();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&r.window);
    QVERIFY(root != nullptr);
    std::vector<std::pair<QObject*, QString>> all;
    walk(root, all);
    QVERIFY(all.size() > kelvara::view::controls().size());
    std::map<QString, QString> seen;
    for (const auto& [object, name] : all) {
        const QString who = object != nullptr ? object->objectName() : QStringLiteral("?");
        QVERIFY2(!name.trimmed().isEmpty(), qPrintable(who + " has no name"));
        QVERIFY2(!name.contains(QLatin1Char('\n')), qPrintable(who + ": " + name));
        const auto [it, fresh] = seen.emplace(name, who);
        QVERIFY2(fresh, qPrintable(QStringLiteral("%1 and %2 are both \"%3\"").arg(it->second, who, name)));
    }
    // Every control of the description is in the tree.
    for (const auto& c : kelvara::view::controls()) {
        const QString n = QString::fromStdString(c.fullName());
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
    QCOMPARE(r.name("cmdRestoreLink(5)"), QStringLiteral("Restore link between Panel 1 and Panel 4"));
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
    r.run([&] { QVERIFY(r.vs.host.runUntilCondition([&] { return r.vs.sim->demo.nextEnabled(); }, 60000)); });
    QTest::mouseClick(r.find<QPushButton>(QStringLiteral("cmdDemoNext")), Qt::LeftButton);
    r.run([&] { r.vs.host.runFor(1); });
    QVERIFY(r.name("txtDemo") != first);
    QCOMPARE(r.name("txtDemo"), QStringLiteral("Demonstration text: ") +
                                    dynamic_cast<kelvara::ui::TextBox*>(r.find(QStringLiteral("txtDemo")))->text());
}

QTEST_MAIN(AccessTest)
#include "access_test.moc"
