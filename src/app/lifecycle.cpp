#include "app/lifecycle.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace kelvara::app {
namespace {

// --- starting --------------------------------------------------------------------------------------

QtMessageHandler previousHandler = nullptr;
bool holding = false;
std::vector<std::string> held;
std::string requestedPlatform;  // -platform NAME or QT_QPA_PLATFORM; "" for the default
// Set once the window is gone: the X server's complaints about it are expected then.
std::atomic<bool> windowGone{false};

std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::string(v) : std::string(fallback);
}

// The one line said when the platform could not be opened, from what was asked for and Qt's reason.
std::string noDisplayLine(const std::string& qtReason) {
    const std::string how =
        "run it on a desktop, under an X server such as Xvfb (xvfb-run kelvara-simulation), or with "
        "QT_QPA_PLATFORM=offscreen to run without a screen";
    const std::string platform = requestedPlatform.empty() ? std::string("xcb") : requestedPlatform;
    const auto listAt = qtReason.find("Available platform plugins are: ");
    std::string available;
    if (listAt != std::string::npos) {
        available = qtReason.substr(listAt + 32);
        while (!available.empty() && (available.back() == '\n' || available.back() == '.')) available.pop_back();
    }
    const std::string name = platform.substr(0, platform.find_first_of(":;"));
    const bool known = !available.empty() && (", " + available + ", ").find(", " + name + ", ") != std::string::npos;
    if (!available.empty() && !known) {
        return "kelvara-simulation: there is no display platform \"" + platform + "\" (QT_QPA_PLATFORM); the " +
               "available ones are " + available;
    }
    if (name == "xcb") {
        const std::string display = envOr("DISPLAY", "");
        if (display.empty()) return "kelvara-simulation: no display: DISPLAY is not set; " + how;
        return "kelvara-simulation: cannot open the display " + display + " (DISPLAY): no X server answers there; " +
               how;
    }
    return "kelvara-simulation: cannot open the display platform \"" + platform + "\"; " + how;
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && holding) {
        // Qt gives up on the platform: one line instead of its messages and an abort.
        const std::string line = noDisplayLine(text.toStdString()) + "\n";
        static_cast<void>(std::fwrite(line.data(), 1, line.size(), stderr));
        std::fflush(stderr);
        std::_Exit(kNoDisplay);
    }
    if (holding) {
        held.push_back(text.toStdString());
        return;
    }
    if (windowGone && type == QtWarningMsg && text.contains(QStringLiteral("BadWindow"))) return;
    if (previousHandler != nullptr) previousHandler(type, context, text);
}

// --- ending --------------------------------------------------------------------------------------

int signalPipe[2] = {-1, -1};
std::atomic<int> closingSignal{0};

// A signal the event loop has not answered yet: a second one ends the program at once, whatever
// it is waiting in.
std::atomic<bool> unanswered{false};

void onSignal(int sig) {
    if (unanswered.exchange(true)) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    const auto byte = static_cast<unsigned char>(sig);
    const int saved = errno;
    static_cast<void>(::write(signalPipe[1], &byte, 1));
    errno = saved;
}

// The X protocol's DestroyNotify event, as the xcb platform hands it over.
struct DestroyNotify {
    std::uint8_t responseType;
    std::uint8_t pad;
    std::uint16_t sequence;
    std::uint32_t event;
    std::uint32_t window;
};
constexpr std::uint8_t kDestroyNotify = 17;

}  // namespace

PlatformStart::PlatformStart(int argc, char** argv) {
    requestedPlatform = envOr("QT_QPA_PLATFORM", "");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            requestedPlatform = argv[i + 1];
        }
    }
    holding = true;
    previousHandler = qInstallMessageHandler(handleMessage);
}

PlatformStart::~PlatformStart() { started(); }

void PlatformStart::started() {
    if (!holding) return;
    holding = false;
    for (const std::string& m : held) std::fprintf(stderr, "%s\n", m.c_str());
    held.clear();
}

void closeOnSignals(QWidget& window) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        unsigned char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1) {
            int expected = 0;
            closingSignal.compare_exchange_strong(expected, byte);
        }
        unanswered = false;
        // A dialog in an event loop of its own (Open Lesson…) closes first, so that its loop
        // returns and the window's close ends the program.
        QApplication::closeAllWindows();
        window.close();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal ignored from the start stays ignored (nohup, a background job's SIGINT).
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
}

int exitStatus(int status) {
    const int sig = closingSignal.load();
    return sig != 0 ? 128 + sig : status;
}

DestroyWatch::DestroyWatch(const QWidget& window, void (*end)(void*), void* context)
    : window_(window), end_(end), context_(context) {}

bool DestroyWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (eventType != "xcb_generic_event_t" || windowGone) return false;
    const auto* e = static_cast<const DestroyNotify*>(message);
    if ((e->responseType & 0x7FU) != kDestroyNotify) return false;
    if (!window_.testAttribute(Qt::WA_WState_Created) || e->window != static_cast<std::uint32_t>(window_.winId())) {
        return false;
    }
    windowGone = true;
    end_(context_);
    return false;
}

}  // namespace kelvara::app
