#pragma once
// The terminate signals, SIGTERM and SIGINT (the desktop logging out, Ctrl+C in the terminal):
// each asks the game to end as a close does, with code 0. The handler only notes the request
// and makes a wake-up descriptor readable; the frame loop ends at its next turn, its sleep
// ends at once, and an alert box that is up closes (MessageBox.h), so that no screen keeps a
// player who is not there waiting.
//
// The application takes the signals over while it lives (SDL's own handler, which turns them
// into a quit event only when events are next read, would leave a request unseen for as long
// as an alert blocks the main thread). A signal whose action is not the default one (ignored,
// as for a job started in the background, or a handler of the embedding program's) is left
// alone.

#include <chrono>
#include <optional>

namespace app {

class TerminateSignals {
public:
    TerminateSignals();
    ~TerminateSignals();
    TerminateSignals(const TerminateSignals&) = delete;
    TerminateSignals& operator=(const TerminateSignals&) = delete;

    // Takes the signals over for the rest of the process, as an owner that never ends: the
    // game's entry, before the libraries' own start (their constructors run for a tenth of a
    // second), so that a signal then is a request as any other, and so is one while the game
    // ends, after its application is gone. Safe before any constructor has run.
    static void takeOverForTheProcess();
    // A terminate signal came since the signals were taken over.
    static bool requested();
    // When the first request came (the steady clock's time the signal was handled).
    static std::optional<std::chrono::steady_clock::time_point> requestedAt();
    // Readable from the first request on (never read from: it stays readable, so that no wait
    // that polls it sleeps again); -1 while no signal is taken over.
    static int wakeFd();
    // As the handler does: how tests and the game itself ask without a signal.
    static void request();
};

} // namespace app
