#include "source/ApplicationMain.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

#include "nexus/system/NxPreloader.h"
#include "platform/app/Application.h"
#include "platform/app/MessageBox.h"
#include "platform/app/TerminateSignal.h"
#include "platform/app/Window.h"
#include "platform/display/Event.h"
#include "platform/display/FullScreenEvent.h"
#include "platform/display/LibraryPreloader.h"
#include "platform/display/Preloader.h"
#include "platform/display/SharedObject.h"
#include "platform/display/Stage.h"
#include "platform/vlc/LibVlcPlayer.h"
#include "runtime/Error.h"
#include "source/Main.h"
#include "source/ManifestResources.h"

std::function<int(app::Application&)> ApplicationMain::runLoop;

// A video's stop waits for libVLC to finish opening its file, then joins its threads; that
// usually takes a tenth of a second, but a player caught opening may hold it for seconds or
// for good. It runs on the video's own thread, so the game's frames never wait for it, and a
// close is seen at the end of the frame it came in. From the loop's end, the window's teardown
// and this wait take one second at most; the close's own limit (CloseWatch) bounds the whole,
// the frame it came in included.
double ApplicationMain::videoStopWaitMs = ApplicationMain::VIDEO_STOP_WAIT_MS;
double ApplicationMain::closeLimitMs = ApplicationMain::CLOSE_LIMIT_MS;
std::function<void(int)> ApplicationMain::leaveWithoutTeardown;

namespace {

std::chrono::steady_clock::duration millisecondsOf(double ms) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(std::isfinite(ms) ? std::clamp(ms, 0.0, 3.6e6) : 0));
}

// What the game wrote to the standard streams, unless another thread holds one (a write to a
// pipe its reader does not empty): the end waits on no one. No other stream is written to.
void flushStandardStreams() {
    for (FILE* stream : {stdout, stderr}) {
        if (ftrylockfile(stream) != 0) continue;
        fflush_unlocked(stream);
        funlockfile(stream);
    }
}

// How long before the close's limit the wait for the saves gives up: the process then ends
// before the watch must end it.
constexpr double kSaveWaitMarginMs = 100;

// The exit handed what changed to the save writer's thread: its writes go on while the window
// closes and the videos stop, and the process waits for them until shortly before the close's
// limit. A write still under way then is cut by the process's end (the old file stays whole, and
// the next start clears its temporary), or, in a sync the kernel holds, ends with it.
void waitForSaves() {
    const auto now = std::chrono::steady_clock::now();
    auto from = app::TerminateSignals::requestedAt().value_or(now);
    if (const auto close = app::Application::closeRequest()) from = std::min(from, close->at);
    const auto deadline = from + millisecondsOf(ApplicationMain::closeLimitMs - kSaveWaitMarginMs);
    if (display::SharedObject::waitForWrites(std::max(deadline, now))) return;
    TRACE("the saves were not all written by the close's limit: the writes under way are cut");
}

// Ends the process at once with `code` (what it wrote is flushed), through the test's hook if set.
[[noreturn]] void leaveWithoutTeardown(int code) {
    flushStandardStreams();
    if (const std::function<void(int)> leave = ApplicationMain::leaveWithoutTeardown) leave(code);
    std::_Exit(code);
}

// When the application loop returned, if it did: the wait for the videos counts from there.
std::optional<std::chrono::steady_clock::time_point> loopEnded;

// No video may still play or open when the process leaves: libVLC's threads would go on
// reading the file and its tags while the exit tears down the libraries they run in. Videos
// that do not stop in time leave the process to end without its teardown.
void stopVideos(int code) {
    const double waitMs = ApplicationMain::videoStopWaitMs;
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = loopEnded.value_or(now) + millisecondsOf(waitMs);
    loopEnded.reset();
    const double leftMs = std::chrono::duration<double, std::milli>(deadline - now).count();
    if (vlc::LibVlcPlayer::releaseAll(std::max(0.0, leftMs))) return;
    TRACE("a video did not stop within ", waitMs / 1000, " s: the game ends without its teardown");
    waitForSaves();
    leaveWithoutTeardown(code);
}

// While the game runs, and until its process ends: ends the process ApplicationMain::closeLimitMs after a
// close request, if it has not ended by then. It looks twenty times a second; the time counts from the
// request itself.
class CloseWatch {
public:
    CloseWatch() : thread_([this] { run(); }) {}
    ~CloseWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        woken_.notify_all();
        thread_.join();
    }
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

private:
    static constexpr auto kLook = std::chrono::milliseconds(50);

    void run() {
        std::optional<std::chrono::steady_clock::time_point> boxSeen;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!woken_.wait_for(lock, kLook, [this] { return done_; })) {
            const auto now = std::chrono::steady_clock::now();
            const std::optional<app::Application::CloseRequest> close = app::Application::closeRequest();
            const auto signalled = app::TerminateSignals::requestedAt();
            if (!close && !signalled) continue;
            auto askedAt = signalled.value_or(std::chrono::steady_clock::time_point::max());
            int code = 0;
            if (close && close->at < askedAt) askedAt = close->at, code = close->code;
            // The player reads an alert the close brought: the count starts again once it is gone.
            if (!signalled && app::alertShowing()) boxSeen = now;
            const double limitMs = ApplicationMain::closeLimitMs;
            if (now < std::max(askedAt, boxSeen.value_or(askedAt)) + millisecondsOf(limitMs)) continue;
            TRACE("the game did not end within ", limitMs / 1000,
                  " s of the close: it ends without its teardown");
            leaveWithoutTeardown(code);
        }
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace

void ApplicationMain::run() {
    // Held to the end (the game's entry took them over before the libraries started): a signal
    // that comes while the game ends, its application gone, is a request as the first was.
    const app::TerminateSignals signals;
    app::installFatalHandler();
    app::Application::forgetCloseRequest();
    const CloseWatch watch;
    const int code = rt::runGuarded(ApplicationMain::body);
    // The saves are written: nothing static is left whose teardown matters, and the teardown of
    // the libraries (a finalizer waiting on a thread still inside it, a store of sounds freed
    // one by one) would run unbounded. The watch is still on while the streams are flushed.
    flushStandardStreams();
    _exit(code);
}

int ApplicationMain::main() {
    app::Application::forgetCloseRequest();
    const CloseWatch watch;
    return body();
}

int ApplicationMain::body() {
    loopEnded.reset();
    int code = 0;
    try {
        code = create();
    } catch (...) {
        stopVideos(-1);
        waitForSaves();
        throw;
    }
    stopVideos(code);
    waitForSaves();
    return code;
}

int ApplicationMain::create() {
    auto application = std::make_unique<app::Application>();
    ManifestResources::init();

    application->setMeta("build", "311");
    application->setMeta("company", "tenvar");
    application->setMeta("file", FILE);
    application->setMeta("name", NAME);
    application->setMeta("packageName", "com.tenvar.rilo");
    application->setMeta("version", "0.2.7.1");

    app::WindowAttributes attributes;
    attributes.title = NAME;
    attributes.width = 1280;
    attributes.height = 720;
    attributes.resizable = true;
    attributes.fullscreen = false;
    attributes.borderless = false;
    attributes.hidden = false;
    attributes.alwaysOnTop = false;
    attributes.maximized = false;
    attributes.minimized = false;
    attributes.allowHighDPI = false;
    attributes.colorDepth = 32;
    attributes.depth = true;
    attributes.stencil = true;
    attributes.antialiasing = 0;
    attributes.vsync = false;
    application->createWindow(attributes);
    // The window's stage, black behind everything.
    auto stage = make<display::Stage>(attributes.width, attributes.height, 0xff000000u);
    stage->attach(*application);

    auto screen = make<display::Preloader>(stage.get(), make<NxPreloader>());
    auto libraries = make<display::LibraryPreloader>(stage.get());
    WeakRef<display::Preloader> weakScreen = screen;
    libraries->onProgress.add([weakScreen](Int loaded, Int total) {
        if (auto d = weakScreen.lock()) d->update(loaded, total);
    });
    libraries->onComplete.add([weakScreen] {
        if (auto d = weakScreen.lock()) d->start();
    });
    display::Stage* windowStage = stage.get();
    screen->onComplete = [windowStage] { start(*windowStage); };
    for (const auto& library : ManifestResources::preloadLibraries)
        libraries->addLibrary(library);
    for (const auto& name : ManifestResources::preloadLibraryNames)
        libraries->addLibraryName(name);
    libraries->load();

    const int code = runLoop ? runLoop(*application) : application->exec();
    loopEnded = std::chrono::steady_clock::now();
    return code;
}

void ApplicationMain::start(display::Stage& stage) {
    // Whether the window was full screen when loading completed: the engine's start sets the
    // display state of its own.
    const bool fullScreen = stage.displayState != display::StageDisplayState::NORMAL;
    try {
        Main::main();
        stage.dispatchEvent(make<display::Event>(display::Event::RESIZE, false, false));
        if (fullScreen)
            stage.dispatchEvent(make<display::FullScreenEvent>(display::FullScreenEvent::FULL_SCREEN, false,
                                                               false, true, true));
    } catch (const std::exception& e) {
        // Nothing handles an error of the start: it ends the program in the "Error" box.
        TRACE("uncaught error at start: ", e.what());
        throw;
    }
}
