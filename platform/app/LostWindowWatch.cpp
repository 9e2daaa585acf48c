#include "platform/app/LostWindowWatch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/app/TerminateSignal.h"

namespace app {

namespace {

// Xlib's error record, as laid out by <X11/Xlib.h>; named apart so its macros stay out.
struct XErrorRecord {
    int type;
    void* display;
    unsigned long resourceid;
    unsigned long serial;
    unsigned char error_code;
    unsigned char request_code;
    unsigned char minor_code;
};
using ErrorHandler = int (*)(void*, XErrorRecord*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using Sync = int (*)(void*, int);
using IOErrorHandler = int (*)(void*);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
using IOErrorExitHandler = void (*)(void*, void*);
using SetIOErrorExitHandler = void (*)(void*, IOErrorExitHandler, void*);
using Pending = int (*)(void*);
using CheckTypedWindowEvent = int (*)(void*, unsigned long, int, void*);
using ConnectionNumber = int (*)(void*);

constexpr int kDestroyNotify = 17;

// One window at a time (the application has one); X error handlers are process-wide.
std::atomic<unsigned long> watchedWindow{0};
std::atomic<bool> windowLost{false};
std::atomic<bool> connectionLost{false};
ErrorHandler previousHandler = nullptr;
SetErrorHandler setHandler = nullptr;
Sync sync = nullptr;
IOErrorHandler previousIOHandler = nullptr;
SetIOErrorHandler setIOHandler = nullptr;
SetIOErrorExitHandler setIOExitHandler = nullptr; // older Xlibs have none
Pending pending = nullptr;
CheckTypedWindowEvent checkTypedWindowEvent = nullptr;
ConnectionNumber connectionNumber = nullptr;
void* xlib = nullptr;
Uint8 previousSysWMState = SDL_DISABLE;

int onXError(void* display, XErrorRecord* error) {
    const unsigned long watched = watchedWindow.load();
    if (watched != 0 && (windowLost.load() || error->resourceid == watched)) {
        windowLost = true;
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}

// The connection itself closed (the client killed from outside, as a window manager's kill
// does): the window went with it. Xlib calls the exit handler next, which returns, leaving the
// display dead but the process running to its ordinary end.
int onXIOError(void* display) {
    if (watchedWindow.load() != 0) {
        windowLost = connectionLost = true;
        return 0;
    }
    return previousIOHandler ? previousIOHandler(display) : 0;
}

void onXIOExit(void*, void*) {
    windowLost = connectionLost = true;
}

// The server's notice that the window is gone, usually before any call fails.
int onEvent(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT || !event->syswm.msg) return 1;
    const SDL_SysWMmsg& msg = *event->syswm.msg;
    if (msg.subsystem == SDL_SYSWM_X11 && msg.msg.x11.event.type == kDestroyNotify &&
        msg.msg.x11.event.xdestroywindow.window == watchedWindow.load())
        windowLost = true;
    return 1;
}

} // namespace

LostWindowWatch::LostWindowWatch(SDL_Window* window) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!window || !driver || std::strcmp(driver, "x11") != 0) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (!xlib) xlib = SDL_LoadObject("libX11.so.6");
    if (xlib && !setHandler)
        setHandler = reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(xlib, "XSetErrorHandler"));
    if (xlib && !sync) sync = reinterpret_cast<Sync>(SDL_LoadFunction(xlib, "XSync"));
    if (xlib && !setIOHandler)
        setIOHandler = reinterpret_cast<SetIOErrorHandler>(SDL_LoadFunction(xlib, "XSetIOErrorHandler"));
    if (xlib && !setIOExitHandler)
        setIOExitHandler =
            reinterpret_cast<SetIOErrorExitHandler>(SDL_LoadFunction(xlib, "XSetIOErrorExitHandler"));
    if (xlib && !pending) pending = reinterpret_cast<Pending>(SDL_LoadFunction(xlib, "XPending"));
    if (xlib && !checkTypedWindowEvent)
        checkTypedWindowEvent =
            reinterpret_cast<CheckTypedWindowEvent>(SDL_LoadFunction(xlib, "XCheckTypedWindowEvent"));
    if (xlib && !connectionNumber)
        connectionNumber = reinterpret_cast<ConnectionNumber>(SDL_LoadFunction(xlib, "XConnectionNumber"));
    if (!setHandler || !sync) return;
    display_ = info.info.x11.display;
    xid_ = info.info.x11.window;
    windowLost = connectionLost = false;
    watchedWindow = xid_;
    previousHandler = setHandler(&onXError);
    if (setIOHandler && setIOExitHandler) {
        previousIOHandler = setIOHandler(&onXIOError);
        setIOExitHandler(display_, &onXIOExit, nullptr);
    }
    previousSysWMState = SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_AddEventWatch(&onEvent, nullptr);
    installed_ = true;
}

LostWindowWatch::~LostWindowWatch() {
    if (!installed_) return;
    SDL_DelEventWatch(&onEvent, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, previousSysWMState);
    setHandler(previousHandler);
    previousHandler = nullptr;
    // The display, and its exit handler with it, is already closed.
    if (setIOHandler && setIOExitHandler) setIOHandler(previousIOHandler);
    previousIOHandler = nullptr;
    watchedWindow = 0;
    windowLost = connectionLost = false;
}

void LostWindowWatch::settle() {
    if (installed_ && display_) sync(display_, 0);
}

bool LostWindowWatch::waitForInput(double timeoutMs) {
    if (!installed_ || !display_ || !pending || !connectionNumber) return false;
    if (windowLost.load() || connectionLost.load() || TerminateSignals::requested()) return true;
    // Events Xlib has read already (with a reply the frame waited for) are off the socket: the
    // loop takes them first. XPending also sends what is still buffered, and reads what came.
    if (pending(display_) > 0 || connectionLost.load()) return true;
    if (!(timeoutMs > 0)) return true;
    const double ms = std::min(timeoutMs, 1000.0);
    timespec wait;
    wait.tv_sec = static_cast<time_t>(ms / 1000);
    wait.tv_nsec = static_cast<long>(std::fmod(ms, 1000.0) * 1e6);
    // A terminate signal ends the wait at once, whichever thread the signal interrupts.
    pollfd wakes[2] = {{connectionNumber(display_), POLLIN, 0}, {TerminateSignals::wakeFd(), POLLIN, 0}};
    ppoll(wakes, wakes[1].fd >= 0 ? 2 : 1, &wait, nullptr);
    return true;
}

bool LostWindowWatch::lost() const {
    return installed_ && windowLost.load();
}

bool LostWindowWatch::checkLost() {
    if (!installed_) return false;
    if (!windowLost.load() && !connectionLost.load() && checkTypedWindowEvent) {
        long event[24]; // Xlib's event union
        if (checkTypedWindowEvent(display_, xid_, kDestroyNotify, event)) windowLost = true;
    }
    return windowLost.load();
}

bool LostWindowWatch::disconnected() const {
    return installed_ && connectionLost.load();
}

} // namespace app
