#include "platform/app/TerminateSignal.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/app/FirstRequestTime.h"

namespace app {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
constexpr int kCount = sizeof(kSignals) / sizeof(kSignals[0]);

std::atomic<bool> asked{false};
// The process that took the signals over. A process forked from it (SDL shows its alert box from
// one) inherits the handler, but no loop of the game's runs there to act on a request: there the
// signal does what it would have done without us, so that the box's process ends with the game's
// group rather than outliving it with its window up.
std::atomic<pid_t> owner{0};
FirstRequestTime askedAt;
// Made once and kept for the process: a handler running on another thread as the signals are
// given back must not write to a descriptor closed (or reused) meanwhile.
std::atomic<int> wakeWrite{-1};
std::atomic<int> wakeRead{-1};
struct sigaction previous[kCount];
bool taken[kCount] = {};
std::atomic<int> owners{0};

// Async-signal-safe: an atomic store and a write to a non-blocking pipe (a full one is awake
// already).
void onSignal(int signal) {
    const int saved = errno;
    if (signal != 0 && getpid() != owner.load()) {
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigaction(signal, &byDefault, nullptr);
        raise(signal);
        errno = saved;
        return;
    }
    askedAt.note();
    asked.store(true);
    if (const int fd = wakeWrite.load(); fd >= 0) {
        const char byte = 't';
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = saved;
}

void makeWakePipe() {
    if (wakeRead.load() >= 0) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    wakeRead = fds[0];
    wakeWrite = fds[1];
}

void drainWakePipe() {
    char bytes[64];
    if (const int fd = wakeRead.load(); fd >= 0)
        while (read(fd, bytes, sizeof bytes) > 0) {
        }
}

// Touches only what is constant-initialized: the game's entry calls it before any library's
// constructors have run.
void takeOver() {
    makeWakePipe();
    owner = getpid();
    asked = false;
    askedAt.forget();
    drainWakePipe();
    for (int i = 0; i < kCount; ++i) {
        struct sigaction current {};
        taken[i] = false;
        if (sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        taken[i] = sigaction(kSignals[i], &action, &previous[i]) == 0;
    }
}

} // namespace

TerminateSignals::TerminateSignals() {
    if (owners++ > 0) return;
    // SDL installs handlers of its own only where the action is the default one; the hint keeps
    // it from doing so once these are given back.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    takeOver();
}

void TerminateSignals::takeOverForTheProcess() {
    if (owners++ > 0) return;
    takeOver();
}

TerminateSignals::~TerminateSignals() {
    if (--owners > 0) return;
    for (int i = 0; i < kCount; ++i)
        if (taken[i]) sigaction(kSignals[i], &previous[i], nullptr);
    asked = false;
    askedAt.forget();
    drainWakePipe();
}

bool TerminateSignals::requested() {
    return asked.load();
}

std::optional<std::chrono::steady_clock::time_point> TerminateSignals::requestedAt() {
    return askedAt.at();
}

int TerminateSignals::wakeFd() {
    return owners > 0 ? wakeRead.load() : -1;
}

void TerminateSignals::request() {
    onSignal(0);
}

} // namespace app
