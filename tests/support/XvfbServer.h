#pragma once
// An X server of a test's own (Xvfb on a display it picks), stopped when the test is done,
// a window ended or asked to close by another client of it, and keys pressed on its keyboard.

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/app/MessageBox.h"

extern char** environ;

namespace testsupport {

class XvfbServer {
public:
    XvfbServer() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        // Not the test's own output: a server left behind by a test that crashed would hold it
        // open, and the test runner waits for its end.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string fd = std::to_string(pipeFds[1]);
        char* argv[] = {const_cast<char*>("Xvfb"),
                        const_cast<char*>("-displayfd"),
                        const_cast<char*>(fd.c_str()),
                        const_cast<char*>("-screen"),
                        const_cast<char*>("0"),
                        const_cast<char*>("1280x800x24"),
                        nullptr};
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        if (spawned != 0) {
            pid_ = 0;
            close(pipeFds[0]);
            return;
        }
        // The server writes its display number once it listens; one that has not within a
        // minute has hung (only a hang takes that long), and is stopped with no display given.
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        char c = 0;
        bool told = false;
        while (!told && std::chrono::steady_clock::now() < giveUpAt) {
            pollfd readable{pipeFds[0], POLLIN, 0};
            if (poll(&readable, 1, 100) <= 0) continue;
            if (read(pipeFds[0], &c, 1) != 1) break;
            if (c == '\n')
                told = true;
            else
                display_ += c;
        }
        close(pipeFds[0]);
        if (!told) display_.clear();
    }
    ~XvfbServer() {
        if (pid_ == 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // false when there is no Xvfb to run.
    bool started() const { return pid_ != 0; }
    // The display number it serves; empty when it gave none.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// Another client of the same server destroys the window, as a window manager's close would,
// or kills the client that made it (its connection closed, as `xkill` does). false when it
// cannot connect.
inline bool destroyFromOutside(unsigned long window, bool killClient = false) {
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib) return false;
    using Open = void* (*)(const char*);
    using OnWindow = int (*)(void*, unsigned long);
    using Sync = int (*)(void*, int);
    using Close = int (*)(void*);
    auto open = reinterpret_cast<Open>(SDL_LoadFunction(xlib, "XOpenDisplay"));
    auto act =
        reinterpret_cast<OnWindow>(SDL_LoadFunction(xlib, killClient ? "XKillClient" : "XDestroyWindow"));
    auto sync = reinterpret_cast<Sync>(SDL_LoadFunction(xlib, "XSync"));
    auto close = reinterpret_cast<Close>(SDL_LoadFunction(xlib, "XCloseDisplay"));
    void* display = open(nullptr);
    if (!display) return false;
    act(display, window);
    sync(display, 0);
    close(display);
    return true;
}

// Another client asks the window to close as a window manager's close button does: the
// WM_DELETE_WINDOW message of the WM_PROTOCOLS the window takes part in. false when it cannot
// connect.
inline bool askToCloseFromOutside(unsigned long window) {
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib) return false;
    // Xlib's client message, as <X11/Xlib.h> lays it out inside its 24-long event union.
    struct ClientMessage {
        int type;
        unsigned long serial;
        int send_event;
        void* display;
        unsigned long window;
        unsigned long message_type;
        int format;
        long data[5];
    };
    union Event {
        ClientMessage message;
        long pad[24];
    };
    using Open = void* (*)(const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using SendEvent = int (*)(void*, unsigned long, int, long, Event*);
    using Sync = int (*)(void*, int);
    using Close = int (*)(void*);
    auto open = reinterpret_cast<Open>(SDL_LoadFunction(xlib, "XOpenDisplay"));
    auto intern = reinterpret_cast<InternAtom>(SDL_LoadFunction(xlib, "XInternAtom"));
    auto send = reinterpret_cast<SendEvent>(SDL_LoadFunction(xlib, "XSendEvent"));
    auto sync = reinterpret_cast<Sync>(SDL_LoadFunction(xlib, "XSync"));
    auto close = reinterpret_cast<Close>(SDL_LoadFunction(xlib, "XCloseDisplay"));
    void* display = open(nullptr);
    if (!display) return false;
    Event event{};
    event.message.type = 33; // ClientMessage
    event.message.display = display;
    event.message.window = window;
    event.message.message_type = intern(display, "WM_PROTOCOLS", 0);
    event.message.format = 32;
    event.message.data[0] = static_cast<long>(intern(display, "WM_DELETE_WINDOW", 0));
    event.message.data[1] = 0; // CurrentTime
    send(display, window, 0, 0, &event);
    sync(display, 0);
    close(display);
    return true;
}

// The server's keyboard, driven from outside as a player's is (XTest): a key goes to the window
// with the keyboard's focus. Keys by their keysym names ("Return", "a"). Through Xlib loaded at
// run time (the programs need not link it); inert when it cannot connect or the server has no
// XTest.
class XTestKeyboard {
public:
    // Each call is a stretch of library calls a box's fork waits for (holdOffBoxForks): the
    // keys are pressed from threads of the game's process.
    XTestKeyboard() {
        const std::unique_lock<std::mutex> inside = app::holdOffBoxForks();
        void* xlib = SDL_LoadObject("libX11.so.6");
        void* xtest = SDL_LoadObject("libXtst.so.6");
        if (!xlib || !xtest) return;
        auto open = reinterpret_cast<void* (*)(const char*)>(SDL_LoadFunction(xlib, "XOpenDisplay"));
        keysym_ = reinterpret_cast<KeysymOf>(SDL_LoadFunction(xlib, "XStringToKeysym"));
        keycode_ = reinterpret_cast<KeycodeOf>(SDL_LoadFunction(xlib, "XKeysymToKeycode"));
        sync_ = reinterpret_cast<Sync>(SDL_LoadFunction(xlib, "XSync"));
        repeat_ = reinterpret_cast<RepeatRate>(SDL_LoadFunction(xlib, "XkbSetAutoRepeatRate"));
        close_ = reinterpret_cast<Close>(SDL_LoadFunction(xlib, "XCloseDisplay"));
        fake_ = reinterpret_cast<FakeKey>(SDL_LoadFunction(xtest, "XTestFakeKeyEvent"));
        if (open && keysym_ && keycode_ && sync_ && repeat_ && close_ && fake_) display_ = open(nullptr);
    }
    ~XTestKeyboard() {
        const std::unique_lock<std::mutex> inside = app::holdOffBoxForks();
        if (display_) close_(display_);
    }
    XTestKeyboard(const XTestKeyboard&) = delete;
    XTestKeyboard& operator=(const XTestKeyboard&) = delete;

    bool ready() const { return display_ != nullptr; }
    // A key pressed or let go; false when it was not (no such key, no connection). Answered: the
    // server has acted on it on return.
    bool key(const char* name, bool down) {
        if (!display_) return false;
        const std::unique_lock<std::mutex> inside = app::holdOffBoxForks();
        const unsigned code = keycode_(display_, keysym_(name));
        const bool faked = code != 0 && fake_(display_, code, down ? 1 : 0, 0) != 0;
        sync_(display_, 0);
        return faked;
    }
    // When the server starts repeating a held key, and how often it repeats it then.
    void repeatKeys(unsigned delayMs, unsigned intervalMs) {
        if (!display_) return;
        const std::unique_lock<std::mutex> inside = app::holdOffBoxForks();
        repeat_(display_, 0x0100 /* XkbUseCoreKbd */, delayMs, intervalMs);
        sync_(display_, 0);
    }

private:
    using KeysymOf = unsigned long (*)(const char*);
    using KeycodeOf = unsigned char (*)(void*, unsigned long);
    using Sync = int (*)(void*, int);
    using RepeatRate = int (*)(void*, unsigned, unsigned, unsigned);
    using Close = int (*)(void*);
    using FakeKey = int (*)(void*, unsigned, int, unsigned long);
    KeysymOf keysym_ = nullptr;
    KeycodeOf keycode_ = nullptr;
    Sync sync_ = nullptr;
    RepeatRate repeat_ = nullptr;
    Close close_ = nullptr;
    FakeKey fake_ = nullptr;
    void* display_ = nullptr;
};

// A key pressed and released on the server's keyboard, as a player's would be; false when it
// cannot connect or the server has no XTest.
inline bool pressKeyFromOutside(const char* key) {
    XTestKeyboard keyboard;
    return keyboard.key(key, true) && keyboard.key(key, false);
}

} // namespace testsupport
