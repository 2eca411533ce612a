// The browser edition's C interface: the page's module calls these through emscripten's cwrap.
// One session at a time; the texts returned stay valid until the next call that returns one.

#include "sim/lesson.hpp"
#include "view/caption.hpp"
#include "view/export.hpp"
#include "web/session.hpp"

#include <cstddef>
#include <emscripten/emscripten.h>
#include <memory>
#include <string>
#include <string_view>

namespace {

std::unique_ptr<kelvara::web::Session> g_session;
std::string g_text;

}  // namespace

extern "C" {

// Starts the program afresh (again after Exit): a new simulation at start-up.
EMSCRIPTEN_KEEPALIVE void kelvara_create() {
    g_session.reset();
    g_session = std::make_unique<kelvara::web::Session>();
}

// The window description, the menu and the command table (view/export.hpp).
EMSCRIPTEN_KEEPALIVE const char* kelvara_description() {
    g_text = kelvara::view::descriptionJson();
    return g_text.c_str();
}

// The binding id of the control named `name`, -1 when it raises no command: the page asks once
// for each of its controls, while it builds them (the ids stay the same after Exit).
EMSCRIPTEN_KEEPALIVE int kelvara_bind(const char* name) { return kelvara::web::Session::bind(name); }

// 1 when the command that the control of binding id `control` raises was carried out, 0 when the
// window would not take it now.
EMSCRIPTEN_KEEPALIVE int kelvara_perform(int control) { return g_session && g_session->perform(control) ? 1 : 0; }

// Follows the page's clock (performance.now()); returns the number of ticks fired.
EMSCRIPTEN_KEEPALIVE int kelvara_advance(double pageMs) { return g_session ? g_session->host().advance(pageMs) : 0; }

// Runs ms of simulated time at once, every tick in it: the page's virtual clock.
EMSCRIPTEN_KEEPALIVE int kelvara_run_for(int ms) { return g_session ? g_session->host().runFor(ms) : 0; }

// The page time of the next tick, or -1 when no timer runs.
EMSCRIPTEN_KEEPALIVE double kelvara_next_due() { return g_session ? g_session->host().nextDue() : -1; }

// Simulated milliseconds since start-up.
EMSCRIPTEN_KEEPALIVE double kelvara_now() { return g_session ? static_cast<double>(g_session->host().now()) : 0; }

// What changed on the window since the last call (web/session.hpp); everything after create.
EMSCRIPTEN_KEEPALIVE const char* kelvara_changes() { return g_session ? g_session->changes().c_str() : "{}"; }

// Opens the length bytes at text as a lesson (a file the user picked or dropped, or the address's
// "#lesson="), named name in what it says: "" when it plays, else every reason it was refused, one
// line each. The page puts the text in the module's memory itself (_malloc): a string argument is
// copied onto the stack, which a lesson of 2 MiB would overrun.
EMSCRIPTEN_KEEPALIVE const char* kelvara_open_lesson(const char* text, int length, const char* name) {
    const std::string_view lesson(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    g_text = g_session ? g_session->openLesson(lesson, name) : std::string();
    return g_text.c_str();
}

// The notes on a lesson that opened: each caption longer than the box shows at once, one a line.
EMSCRIPTEN_KEEPALIVE const char* kelvara_lesson_notes(const char* text, int length, const char* name) {
    const std::string_view lesson(text, length > 0 ? static_cast<std::size_t>(length) : 0);
    g_text = kelvara::view::longCaptionWarnings(lesson, name);
    return g_text.c_str();
}

// The bundled lessons, in the menu's order, as JSON: [{"name":..,"title":..,"text":..},...].
EMSCRIPTEN_KEEPALIVE const char* kelvara_lessons() {
    g_text = "[";
    for (const kelvara::BundledLesson& b : kelvara::bundledLessons()) {
        if (g_text.size() > 1) g_text += ',';
        g_text += "{\"name\":" + kelvara::view::jsonString(b.name) +
                  ",\"title\":" + kelvara::view::jsonString(b.title) +
                  ",\"text\":" + kelvara::view::jsonString(b.text) + '}';
    }
    g_text += ']';
    return g_text.c_str();
}

// A command of the History panel with its time or moment (web/session.hpp); 1 when it changed
// something.
EMSCRIPTEN_KEEPALIVE int kelvara_history(const char* name, double arg) {
    return g_session && g_session->history(name, arg) ? 1 : 0;
}

// The document of a menu entry as JSON (web/session.hpp), for a download.
EMSCRIPTEN_KEEPALIVE const char* kelvara_document(const char* name, int cueEach, const char* when) {
    g_text = g_session ? g_session->document(name, cueEach != 0, when) : std::string("{\"problem\":\"not started\"}");
    return g_text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* kelvara_history_state() {
    return g_session ? g_session->historyState().c_str() : "{}";
}

// The History's sequence chart: what it gained since the last call, its SVG (the whole run kept
// when from < 0), the event a click at a tick goes to, and an event's words (web/session.hpp).
EMSCRIPTEN_KEEPALIVE const char* kelvara_chart_state() { return g_session ? g_session->chartState().c_str() : "{}"; }

EMSCRIPTEN_KEEPALIVE const char* kelvara_chart_svg(double from, double to) {
    g_text = g_session ? g_session->chartSvg(from, to) : std::string();
    return g_text.c_str();
}

EMSCRIPTEN_KEEPALIVE double kelvara_chart_event(double tick) { return g_session ? g_session->chartEvent(tick) : 0; }

EMSCRIPTEN_KEEPALIVE const char* kelvara_event_words(double n) {
    g_text = g_session ? g_session->eventWords(n) : std::string();
    return g_text.c_str();
}

// Rows of the History panel's list (web/session.hpp): only those the page shows are asked for.
EMSCRIPTEN_KEEPALIVE const char* kelvara_history_rows(double first, double count) {
    if (!g_session || first < 0 || count < 0) return "[]";
    return g_session->historyRows(static_cast<std::size_t>(first), static_cast<std::size_t>(count)).c_str();
}
}
