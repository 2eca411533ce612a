// Lessons in the window: a bundled one played in the demonstration panel, Next and Previous by
// their buttons, the network seen in the indicators' pixels; a file that cannot be a lesson is
// refused in one message box and changes nothing.

#include "sim/lesson.hpp"
#include "sim_fixture.hpp"
#include "ui/fonts.hpp"
#include "ui/main_window.hpp"
#include "ui/widgets.hpp"
#include "view/state.hpp"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <string>

using kelvara::test::VirtualSim;
using kelvara::ui::MainWindow;
using kelvara::ui::TextBox;

namespace {

struct Rig {
    VirtualSim vs;
    MainWindow window{*vs.history, vs.host};

    template <typename W = QWidget>
    W* find(const QString& name) {
        auto* w = window.findChild<W*>(name);
        if (w == nullptr) qFatal("no control %s", qPrintable(name));
        return w;
    }
    QString caption() { return dynamic_cast<TextBox*>(find(QStringLiteral("txtDemo")))->text(); }
    bool shown(const char* name) { return find(QString::fromLatin1(name))->isVisibleTo(&window); }
    void click(const char* name) { QTest::mouseClick(find<QPushButton>(QString::fromLatin1(name)), Qt::LeftButton); }
    void runFor(kelvara::Ms ms) {
        window.dispatch([&] { vs.host.runFor(ms); });
    }
    std::string dump() {
        kelvara::view::ViewState s;
        s.read(*vs.sim);
        return kelvara::view::dump(s);
    }
    // The colour in the middle of a panel's fire lamp, as painted.
    QColor fireLamp(int panel) {
        QWidget* w = find(QStringLiteral("shpFire(%1)").arg(6 * panel));
        const QImage img = w->grab().toImage();
        return img.pixelColor(img.width() / 2, img.height() / 2);
    }
    int litLamps() {
        int lit = 0;
        for (int p = 0; p < kelvara::kPanels; ++p) {
            const QColor c = fireLamp(p);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++lit;
        }
        return lit;
    }
    QMessageBox* refusal() { return window.findChild<QMessageBox*>(QStringLiteral("lessonErrors")); }
};

}  // namespace

class LessonWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { kelvara::ui::installFontSubstitutions(); }

    void bundledLessonPlaysInTheDemonstrationPanel() {
        Rig r;
        r.find<QAction>(QStringLiteral("mnuLesson(0)"))->trigger();
        QVERIFY(r.shown("fmDemo"));
        QVERIFY(!r.shown("picLogo"));
        QVERIFY2(
            r.caption().startsWith(QStringLiteral("A fire goes round the ring  (1/3)\nSix panels stand on a ring.")),
            qPrintable(r.caption()));
        const std::string atCue = r.dump();
        QCOMPARE(r.litLamps(), 0);
        QVERIFY(!r.find<QPushButton>(QStringLiteral("cmdDemoBack"))->isEnabled());

        // Next: the fire at Panel 1 half a second later, at every panel six seconds after.
        r.click("cmdDemoNext");
        QVERIFY2(r.caption().contains(QStringLiteral("Panel 1 has a fire.")), qPrintable(r.caption()));
        r.runFor(6500);
        QCOMPARE(r.litLamps(), kelvara::kPanels);
        QVERIFY(r.caption().contains(QStringLiteral("Every panel has acted on the fire once")));

        // Previous: the window as it was at the cue, lamps out and the first caption back.
        r.click("cmdDemoBack");
        QCOMPARE(r.dump(), atCue);
        QCOMPARE(r.litLamps(), 0);
        QVERIFY(r.caption().contains(QStringLiteral("Press Next to raise a fire at Panel 1.")));

        r.click("cmdEndDemo");
        QVERIFY(!r.shown("fmDemo"));
        QVERIFY(!r.find(QStringLiteral("picLogo"))->isHidden());
    }

    // A presenter's clicker drives a lesson: Page Down / → is Next, Page Up / ← Previous. Space on
    // ▶ leaves the focus off End while ▶ is greyed (a second Space must not end the lesson) and
    // brings it back to ▶ when it is enabled again; End says it ends the lesson.
    void presenterKeysDriveALesson() {
        Rig r;
        r.window.showCentred();
        QVERIFY(QTest::qWaitForWindowActive(&r.window));
        r.find<QAction>(QStringLiteral("mnuLesson(0)"))->trigger();
        auto* next = r.find<QPushButton>(QStringLiteral("cmdDemoNext"));
        auto* end = r.find<QPushButton>(QStringLiteral("cmdEndDemo"));
        QCOMPARE(end->accessibleName(), QStringLiteral("End lesson"));
        QCOMPARE(end->toolTip(), QStringLiteral("End the lesson"));
        const QString atCue = r.caption();

        next->setFocus(Qt::TabFocusReason);
        QTest::keyClick(next, Qt::Key_Space);
        QVERIFY2(r.caption().contains(QStringLiteral("Panel 1 has a fire.")), qPrintable(r.caption()));
        QVERIFY(!next->isEnabled());
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr && focus != end && focus->parentWidget() == next->parentWidget());
        QTest::keyClick(focus, Qt::Key_Space);
        QVERIFY2(r.shown("fmDemo"), "a second Space does not end the lesson");
        r.runFor(6500);
        QTRY_COMPARE(QApplication::focusWidget(), next);
        QCOMPARE(r.caption(), atCue);

        struct Key {
            Qt::Key key;
            bool forward;
        };
        for (const Key k : {Key{Qt::Key_PageDown, true}, Key{Qt::Key_PageUp, false}, Key{Qt::Key_Right, true},
                            Key{Qt::Key_Left, false}}) {
            QTest::keyClick(QApplication::focusWidget(), k.key);
            if (k.forward) {
                QVERIFY2(r.caption().contains(QStringLiteral("Panel 1 has a fire.")), qPrintable(r.caption()));
                r.runFor(6500);
            } else {
                QCOMPARE(r.caption(), atCue);
            }
        }
        r.click("cmdEndDemo");
        QCOMPARE(end->accessibleName(), QStringLiteral("End demonstration"));
    }

    // A caption longer than the box shows at once: the lesson opens with a note naming its line,
    // and the box shows all of it (smaller, then scrolled by the wheel to its last line).
    void longCaptionsShowWhole() {
        Rig r;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile f(dir.filePath(QStringLiteral("long.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray say = "say";
        for (int i = 0; i < 160; ++i) say += " word";
        f.write("title Long\nsay Short.\nwait for next\n" + say + "\nsay The end of it.\n");
        f.close();
        r.window.openLessonFile(f.fileName());
        QVERIFY(r.refusal() == nullptr);
        auto* note = r.window.findChild<QMessageBox*>(QStringLiteral("lessonNotes"));
        QVERIFY(note != nullptr);
        QVERIFY2(note->text().contains(QStringLiteral("long.txt:4: warning: the caption is longer")), qPrintable(note->text()));
        note->close();

        auto* box = r.find<TextBox>(QStringLiteral("txtDemo"));
        r.click("cmdDemoNext");
        QVERIFY(r.caption().endsWith(QStringLiteral("The end of it.")));
        const QImage top = box->grab().toImage();
        QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120 * 20), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QVERIFY2(wheel.isAccepted(), "a caption that does not fit scrolls");
        QVERIFY(box->grab().toImage() != top);
    }

    void aFileDroppedOnTheWindowOpens() {
        Rig r;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile f(dir.filePath(QStringLiteral("dropped.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("title Dropped\nsay It opened.\nfire 4\n");
        f.close();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(f.fileName())});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&r.window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&r.window, &drop);
        QCOMPARE(r.caption(), QStringLiteral("Dropped\nIt opened."));
        QCOMPARE(r.vs.sim->panels.fireCount(3), 1);
    }

    void captionsShowAsPlainText() {
        Rig r;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile f(dir.filePath(QStringLiteral("markup.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("title <b>Bold</b>\nsay <script>alert(1)</script> & <i>x</i>\n");
        f.close();
        r.window.openLessonFile(f.fileName());
        QVERIFY(r.refusal() == nullptr);
        QCOMPARE(r.caption(), QStringLiteral("<b>Bold</b>\n<script>alert(1)</script> & <i>x</i>"));
    }

    void unreadableOrBadFilesAreRefusedInOneBox_data() {
        QTest::addColumn<QByteArray>("content");  // "<folder>" for a folder, "<none>" for no file
        QTest::addColumn<QStringList>("reasons");
        QTest::newRow("bad lines") << QByteArray("say fine\nfire 9\njump\nat 1s exit\n")
                                   << QStringList{
                                          QStringLiteral("lesson.txt:2:6: error: expected a panel number 1-6"),
                                          QStringLiteral("lesson.txt:3:1: error: unknown action \"jump\""),
                                          QStringLiteral("lesson.txt:4:7: error: a lesson cannot end the program")};
        QTest::newRow("folder") << QByteArray("<folder>")
                                << QStringList{QStringLiteral("lesson.txt: error: a folder, not a lesson file")};
        QTest::newRow("missing") << QByteArray("<none>")
                                 << QStringList{QStringLiteral("lesson.txt: error: cannot read it: No such file")};
        QTest::newRow("too large") << QByteArray(static_cast<qsizetype>(kelvara::kMaxScenarioBytes) + 1, '#')
                                   << QStringList{QStringLiteral("lesson.txt: error: larger than 2 MiB")};
    }

    void unreadableOrBadFilesAreRefusedInOneBox() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, reasons);
        Rig r;
        r.click("cmdFire(2)");
        r.runFor(1000);
        const std::string before = r.dump();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("lesson.txt"));
        if (content == "<folder>") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("lesson.txt")));
        } else if (content != "<none>") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        r.window.openLessonFile(path);
        QMessageBox* box = r.refusal();
        QVERIFY(box != nullptr);
        QCOMPARE(r.window.findChildren<QMessageBox*>().size(), 1);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        for (const QString& why : reasons) QVERIFY2(box->text().contains(why), qPrintable(box->text()));
        QCOMPARE(r.dump(), before);
        QVERIFY(!r.vs.sim->lesson.isOpen());
        box->close();
    }
};

QTEST_MAIN(LessonWindowTest)
#include "lesson_window_test.moc"
