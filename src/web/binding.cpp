// The browser edition's C interface: the page's module calls these through emscripten's cwrap.
// One session at a time; the texts returned stay valid until the next call that returns one.

#include "view/export.hpp"
#include "web/session.hpp"

#include <emscripten/emscripten.h>
#include <memory>
#include <string>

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

// 1 when the command the control `name` raises was carried out, 0 when the window would not
// take it now.
EMSCRIPTEN_KEEPALIVE int kelvara_perform(const char* name) { return g_session && g_session->perform(name) ? 1 : 0; }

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

// 1 once the program has ended (Exit).
EMSCRIPTEN_KEEPALIVE int kelvara_history(const char* name, double arg) {
    return g_session && g_session->history(name, arg) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* kelvara_history_state() {
    return g_session ? g_session->historyState().c_str() : "{}";
}

EMSCRIPTEN_KEEPALIVE int kelvara_ended() { return g_session && g_session->ended() ? 1 : 0; }
}
