// The window program: one window, no command line of its own.

#include "sim/history.hpp"
#include "ui/fonts.hpp"
#include "ui/main_window.hpp"
#include "ui/qt_host.hpp"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvara Simulation"));
    QGuiApplication::setDesktopFileName(QStringLiteral("kelvara-simulation"));
    kelvara::ui::installFontSubstitutions();
    QApplication::setFont(kelvara::ui::makeFont(kelvara::ui::Face::MsSansSerif, 8.25));

    kelvara::ui::QtHost host;
    kelvara::History history(host);
    kelvara::ui::MainWindow window(history, host);
    host.setTimerSink([&window](kelvara::TimerId id) { window.onTimer(id); });
    window.showCentred();
    return QApplication::exec();
}
