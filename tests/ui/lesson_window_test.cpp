// Lessons in the window: a bundled one played in the demonstration panel, Next and Previous by
// their buttons, the network seen in the indicators' pixels; a file that cannot be a lesson is
// refused in one message box and changes nothing.

#include "history/run_file.hpp"
#include "history/words.hpp"
#include "sim/lesson.hpp"
#include "sim_fixture.hpp"
#include "ui/fonts.hpp"
#include "ui/main_window.hpp"
#include "ui/widgets.hpp"
#include "view/state.hpp"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <string>

using kelvara::test::VirtualSim;
using kelvara::ui::MainWindow;
using kelvara::ui::TextBox;

namespace {

struct Rig {
    VirtualSim vs;
    // Declared after vs because it is built from references to the history and host in there;
    // members are destroyed in reverse, so the window also goes first.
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
    // The History's lines but the commands' own (a lesson tells its commands as its own).
    QStringList lines() {
        QStringList out;
        const kelvara::EventStore& events = vs.history->events();
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i].kind == kelvara::EventKind::Command) continue;
            out << QString::fromStdString(kelvara::words::line(events[i], events[i].time));
        }
        return out;
    }
    QDialog* refusal() { return window.findChild<QDialog*>(QStringLiteral("lessonErrors")); }
    QString refusalText() {
        auto* text = refusal()->findChild<QPlainTextEdit*>(QStringLiteral("lessonErrorsText"));
        return text != nullptr ? text->toPlainText() : QString();
    }
};

}  // namespace

class LessonWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        kelvara::ui::installFontSubstitutions();
        // Qt's file dialog keeps its history in the user's settings: here in a scratch folder.
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }

    void bundledLessonPlaysInTheDemonstrationPanel() {
        Rig r;
        r.find<QAction>(QStringLiteral("mnuLesson(0)"))->trigger();
        QVERIFY(r.shown("fmDemo"));
        QVERIFY(!r.shown("picLogo"));
        QVERIFY2(
            r.caption().startsWith(QStringLiteral("A fire goes round the ring  (1/3)\nSix panels stand on a ring.")),
            qPrintable(r.caption()));
        // Taken before Next, as the state that Previous has to bring back in full, not only in the
        // lamps.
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
        QAccessible::setActive(true);  // the names are kept only while someone listens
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
        QAccessible::setActive(false);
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
        QVERIFY2(note->text().contains(QStringLiteral("long.txt:4: warning: the caption is longer")),
                 qPrintable(note->text()));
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

    // A lesson's line due on a link tick once ran after the tick here and before it in the trace
    // tool: with "fill fault buffers" at 0.5 s, 12 s on the faults counted differed (19,19,17,...).
    void aLinePlaysBeforeTheLinkTickDueWithItAsInTheTraceTool() {
        Rig r;
        r.find<QAction>(QStringLiteral("mnuLesson(3)"))->trigger();  // priorities
        r.click("cmdDemoNext");
        r.runFor(3500);
        r.click("cmdDemoNext");
        r.runFor(8500);
        QList<long long> faults;
        for (int p = 0; p < kelvara::kPanels; ++p) faults.append(r.vs.sim->panels.faultCount(p));
        // What `head -16 lessons/priorities.txt | kelvara-trace -` ends with.
        QCOMPARE(faults, (QList<long long>{18, 18, 18, 19, 18, 17}));
    }

    void aFileDroppedOnTheWindowOpens() {
        Rig r;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile f(dir.filePath(QStringLiteral("dropped.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("title Dropped\nsay It opened.\nfire 4\n");
        // Closing flushes the buffered text to disk; the window opens the file by its path and has
        // to find all of it.
        f.close();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(f.fileName())});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&r.window, &enter);
        // In a real drag Qt delivers the drop only to a widget that accepted the drag, so this is
        // checked before the drop is sent by hand.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&r.window, &drop);
        QCOMPARE(r.caption(), QStringLiteral("Dropped\nIt opened."));
        // Lessons count panels from 1 and the core from 0, so "fire 4" shows up at index 3, here
        // without any virtual time having passed.
        QCOMPARE(r.vs.sim->panels.fireCount(3), 1);
    }

    // A run saved from the window and opened again as a lesson plays to the same History.
    void aSavedRunOpensAsALessonAndPlaysTheSameRun() {
        Rig a;
        a.click("cmdFire(0)");
        a.runFor(1010);
        a.click("cmdBreakLink(2)");
        a.runFor(700);
        a.click("cmdFault(4)");
        a.runFor(5000);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("run.txt"));
        QVERIFY(a.window.saveDocumentAs(*kelvara::documentCommandFor("mnuSaveRun"), path));

        Rig b;
        b.window.openLessonFile(path);
        QVERIFY(b.refusal() == nullptr);
        b.runFor(6710);
        QVERIFY(b.vs.sim->lesson.finished());
        const QStringList want = a.lines();
        QVERIFY(want.size() > 50);
        QCOMPARE(b.lines(), want);
        // The network as the window draws it (the demonstration panel shows the lesson in b).
        QCOMPARE(b.litLamps(), a.litLamps());
        for (int p = 0; p < kelvara::kPanels; ++p) {
            QCOMPARE(b.vs.sim->panels.fireCount(p), a.vs.sim->panels.fireCount(p));
            QCOMPARE(b.vs.sim->panels.faultCount(p), a.vs.sim->panels.faultCount(p));
        }
    }

    // Ctrl+S asks for a name (nothing is written before one is chosen); a name that cannot be
    // written says so in a message box.
    void savingAsksForANameAndAFailureSaysSo() {
        Rig r;
        QAction* save = r.find<QAction>(QStringLiteral("mnuSaveRun"));
        QCOMPARE(save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QString offered;
        QTimer::singleShot(0, [&] {
            auto* dialog = r.window.findChild<QFileDialog*>(QStringLiteral("saveDialog"));
            if (dialog == nullptr) return;
            offered = dialog->selectedFiles().value(0);
            dialog->reject();
        });
        save->trigger();
        QVERIFY2(QFileInfo(offered).fileName().contains(
                     QRegularExpression(QStringLiteral("^kelvara-run-\\d{8}-\\d{6}\\.txt$"))),
                 qPrintable(offered));

        // Save as Lesson: the name chosen and the dialog's cue box ticked.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        r.click("cmdFire(2)");
        r.runFor(500);
        const QString lessonPath = dir.filePath(QStringLiteral("lesson.txt"));
        QTimer::singleShot(0, [&] {
            auto* dialog = r.window.findChild<QFileDialog*>(QStringLiteral("saveDialog"));
            auto* cue = dialog != nullptr ? dialog->findChild<QCheckBox*>(QStringLiteral("chkCueEach")) : nullptr;
            if (cue == nullptr) return;
            cue->setChecked(true);
            dialog->setDirectory(dir.path());
            dialog->selectFile(QStringLiteral("lesson.txt"));
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept(), which checks the name
        });
        r.find<QAction>(QStringLiteral("mnuSaveLesson"))->trigger();
        QFile lesson(lessonPath);
        QVERIFY(lesson.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(lesson.readAll());
        QVERIFY2(text.contains(QStringLiteral("wait for next\nat 0.000s say You press FIRE at Panel 3")),
                 qPrintable(text));

        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(!r.window.saveDocumentAs(*kelvara::documentCommandFor("mnuExportCsv"),
                                         dir.filePath(QStringLiteral("plain/h.csv"))));
        auto* box = r.window.findChild<QMessageBox*>(QStringLiteral("saveErrors"));
        QVERIFY(box != nullptr);
        QVERIFY2(box->text().contains(QStringLiteral("Not a directory")), qPrintable(box->text()));
    }

    // A bundled exercise in the window: the task waits for the learner's own clicks and shows its
    // hint after its wait, a question is answered by a click on a link, then by a choice's button,
    // and the end shows the summary; Save Result writes the record with the run.
    void anExerciseAsksAndChecks() {
        Rig r;
        r.find<QAction>(QStringLiteral("mnuLesson(6)"))->trigger();
        r.runFor(3025);
        QVERIFY2(r.caption().contains(QStringLiteral("(Next: give up / show me)")), qPrintable(r.caption()));
        auto* next = r.find<QPushButton>(QStringLiteral("cmdDemoNext"));
        QVERIFY(next->isEnabled());
        QCOMPARE(next->toolTip(), QStringLiteral("Give up and show me the answer"));
        QAccessible::setActive(true);  // the names are kept only while someone listens
        QCOMPARE(next->accessibleName(), QStringLiteral("Give up / show me"));
        QAccessible::setActive(false);
        r.runFor(30'000);
        QVERIFY2(r.caption().contains(QStringLiteral("Hint: The Break Link button")), qPrintable(r.caption()));
        r.click("cmdBreakLink(1)");
        r.click("cmdFire(0)");
        r.runFor(200);
        QVERIFY2(r.caption().contains(QStringLiteral("Break the link")), "not done before the fire is everywhere");
        r.runFor(6000);
        QVERIFY2(next->toolTip() != QStringLiteral("Give up and show me the answer"), "the task is done");
        QVERIFY2(r.caption().contains(QStringLiteral("Click the link at which the fire was turned back.")),
                 qPrintable(r.caption()));
        QVERIFY(!r.shown("cmdChoice(0)"));
        QTest::mouseClick(r.find(QStringLiteral("shpLink(0)")), Qt::LeftButton);
        QVERIFY2(r.caption().contains(QStringLiteral("Not link 1-2. Try again (1 try left).")),
                 qPrintable(r.caption()));
        QVERIFY(!r.vs.sim->links.broken(0));
        QTest::mouseClick(r.find(QStringLiteral("shpLink(1)")), Qt::LeftButton);
        QVERIFY2(r.caption().contains(QStringLiteral("Right: link 2-3.")), qPrintable(r.caption()));
        r.click("cmdDemoNext");
        QVERIFY(r.shown("cmdChoice(0)") && r.shown("cmdChoice(2)") && !r.shown("cmdChoice(3)"));
        r.click("cmdChoice(0)");
        QVERIFY2(r.caption().contains(QStringLiteral("the answer is \"Panel 3\"")), qPrintable(r.caption()));
        QVERIFY(!r.shown("cmdChoice(0)"));
        r.click("cmdDemoNext");
        QVERIFY2(r.caption().contains(QStringLiteral(
                     "Done. Tasks done: 1 of 1. Questions right: 1 of 2. Hints used: 1. Checks held: 1 of 1.")),
                 qPrintable(r.caption()));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("result.json"));
        QVERIFY(r.window.saveDocumentAs(*kelvara::documentCommandFor("mnuSaveResult"), path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString json = QString::fromUtf8(f.readAll());
        for (const char* part :
             {"\"title\": \"Exercise: turned back at a break\"", "\"tasksDone\": 1",
              "\"words\": \"You answer link 1-2: wrong\"", "\"words\": \"You answer \\\"Panel 2\\\": wrong\"",
              "\"words\": \"Hint: The Break Link button", "break 2-3\\n"}) {
            QVERIFY2(json.contains(QString::fromUtf8(part)), part);
        }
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
        // The tags and the ampersand must come back exactly as written, neither interpreted nor
        // escaped.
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
        // Twenty errors once made the box 877 px high, its OK button off a 768 px screen.
        QByteArray many;
        for (int i = 0; i < 40; ++i) many += "jump to the end of the ring and back again\n";
        QTest::newRow("many bad lines") << many
                                        << QStringList{QStringLiteral("lesson.txt:20:1: error: unknown action"),
                                                       QStringLiteral("lesson.txt: ... and 20 more errors")};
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
        r.window.show();
        r.window.openLessonFile(path);
        QDialog* box = r.refusal();
        QVERIFY(box != nullptr);
        QCOMPARE(r.window.findChildren<QDialog*>(QStringLiteral("lessonErrors")).size(), 1);
        const QString text = r.refusalText();
        for (const QString& why : reasons) QVERIFY2(text.contains(why), qPrintable(text));
        // Within the screen, its OK button too, and the errors in a box that scrolls.
        QVERIFY(QTest::qWaitForWindowExposed(box));
        const QRect area = box->screen()->availableGeometry();
        QVERIFY2(box->frameGeometry().height() <= area.height() / 2,
                 qPrintable(QStringLiteral("%1 > %2 / 2").arg(box->frameGeometry().height()).arg(area.height())));
        if (text.contains(QStringLiteral("more errors"))) {
            const auto* shown = box->findChild<QPlainTextEdit*>(QStringLiteral("lessonErrorsText"));
            QVERIFY(shown->verticalScrollBar()->maximum() > 0);
        }
        auto* ok = box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(ok->isVisible());
        QVERIFY(box->rect().contains(QRect(ok->mapTo(box, QPoint(0, 0)), ok->size())));
        QCOMPARE(r.dump(), before);
        QVERIFY(!r.vs.sim->lesson.isOpen());
        box->close();
    }

private:
    QTemporaryDir config_;
};

QTEST_MAIN(LessonWindowTest)
#include "lesson_window_test.moc"
