#pragma once
// How the window program starts and ends outside its window: without a display it says so in one
// line instead of aborting; SIGTERM, SIGINT and SIGHUP close the window through the event loop;
// a window destroyed by another client ends the program as the close box does.

#include <QAbstractNativeEventFilter>
#include <QByteArray>

class QWidget;

namespace kelvara::app {

// Exit status when the platform (the display) cannot be opened.
inline constexpr int kNoDisplay = 1;

// Lives across the construction of the QApplication: until started() Qt's messages are held back,
// and when the platform cannot be opened the program prints one line saying what is missing and
// how to run it, then ends with kNoDisplay (Qt would abort).
class PlatformStart {
public:
    PlatformStart(int argc, char** argv);
    PlatformStart(const PlatformStart&) = delete;
    PlatformStart& operator=(const PlatformStart&) = delete;
    ~PlatformStart();
    // The platform is open: the held messages are printed and Qt's own handling comes back.
    void started();
};

// SIGTERM, SIGINT and SIGHUP close `window` as its close box does, from the event loop (never in
// the middle of a paint). The program then ends with 128 + the signal's number. A signal that was
// ignored when the program started stays ignored.
void closeOnSignals(QWidget& window);
// 128 + the signal that closed the window, or `status` when none did.
int exitStatus(int status);

// Ends the program through `end` when another client destroys the window (xdotool windowclose),
// which Qt would otherwise not notice.
class DestroyWatch final : public QAbstractNativeEventFilter {
public:
    DestroyWatch(const QWidget& window, void (*end)(void*), void* context);
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    const QWidget& window_;
    void (*end_)(void*);
    void* context_;
};

}  // namespace kelvara::app
