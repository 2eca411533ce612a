// The window program: one window; a file named on the command line opens as a lesson.

#include "app/lifecycle.hpp"
#include "history/history.hpp"
#include "ui/fonts.hpp"
#include "ui/main_window.hpp"
#include "ui/qt_host.hpp"

#include <QApplication>
#include <QSettings>

int main(int argc, char* argv[]) {
    kelvara::app::PlatformStart start(argc, argv);
    QApplication app(argc, argv);
    start.started();
    QApplication::setApplicationName(QStringLiteral("Kelvara Simulation"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kelvara.simulation"));
    kelvara::ui::installFontSubstitutions();
    QApplication::setFont(kelvara::ui::makeFont(kelvara::ui::Face::MsSansSerif, 8.25));

    kelvara::ui::QtHost host;
    kelvara::History history(host);
    // Where the History pane was left, in the user's own settings (~/.config/Kelvara/Simulation.conf);
    // made before the window, which writes to it as it closes.
    QSettings settings(QStringLiteral("Kelvara"), QStringLiteral("Simulation"));
    kelvara::ui::MainWindow window(history, host);
    window.rememberIn(&settings);
    host.setTimerSink([&window](kelvara::TimerId id) { window.onTimer(id); });
    kelvara::app::closeOnSignals(window);
    kelvara::app::DestroyWatch destroyed(
        window, [](void* h) { static_cast<kelvara::ui::QtHost*>(h)->endProgram(); }, &host);
    QCoreApplication::instance()->installNativeEventFilter(&destroyed);
    window.showCentred();
    if (const QStringList args = QApplication::arguments(); args.size() > 1) window.openLessonFile(args.at(1));
    return kelvara::app::exitStatus(QApplication::exec());
}
