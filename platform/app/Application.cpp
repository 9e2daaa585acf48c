#include "platform/app/Application.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/app/FirstRequestTime.h"
#include "platform/app/FramePacer.h"
#include "platform/app/SdlInput.h"
#include "platform/app/Window.h"
#include "runtime/Error.h"

namespace app {

namespace {
Application* currentApplication = nullptr;
// The thread running exec(), while it runs.
std::atomic<std::thread::id> loopThread;

// Every screen switch frees the decoded images and textures of tens of megabytes and the next
// screen takes as much again. Blocks below kOwnMapping stay in the heap, where freed ones serve
// the next screen's images; what lies free at the heap's top beyond kKeptFree goes back to the
// system, and every free page a few frames after each screen switch
// (display::HugePages::releaseFree). Blocks of kOwnMapping and more (whole atlases, a song's
// samples) are mapped on their own and given back whole when freed: kept in the heap, they left
// holes that the small blocks made around them pinned, and the heap grew with every song. Their
// pages fault in anew on each visit, in 2 MiB pages where HugePages advises them.
void keepLargeBlocksForReuse() {
#if defined(__GLIBC__)
    constexpr int kKeptFree = 256 << 20;
    constexpr int kOwnMapping = 8 << 20;
    mallopt(M_MMAP_THRESHOLD, kOwnMapping);
    mallopt(M_TRIM_THRESHOLD, kKeptFree);
#endif
}
} // namespace

Application::Application() : clock_(std::make_unique<PerformanceClock>()) {
    if (currentApplication) throw rt::Error("An application exists already");
    keepLargeBlocksForReuse();
    currentApplication = this;
}

Application::~Application() {
    window_.reset();
    standIn_.reset();
    if (currentApplication == this) currentApplication = nullptr;
}

Application* Application::current() {
    return currentApplication;
}

void Application::setMeta(const std::string& key, const std::string& value) {
    for (auto& entry : meta_) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    meta_.emplace_back(key, value);
}

std::optional<std::string> Application::meta(const std::string& key) const {
    for (const auto& entry : meta_)
        if (entry.first == key) return entry.second;
    return std::nullopt;
}

void Application::setStandInWindow(std::unique_ptr<Window> window) {
    standIn_ = std::move(window);
}

int Application::displayRefreshRate() const {
    const Window* shown = mainWindow();
    return shown ? shown->displayMode().refreshRate : 0;
}

Window& Application::createWindow(const WindowAttributes& attributes) {
    if (window_) throw rt::Error("The application has a window already");
    window_ = std::make_unique<Window>(attributes);
    return *window_;
}

void Application::startTextInput() {
    textInput_ = true;
    if (window_) {
        window_->startTextInput();
    } else if (textInputRecorder_) {
        textInputRecorder_(true);
    }
}

void Application::stopTextInput() {
    textInput_ = false;
    if (window_) {
        window_->stopTextInput();
    } else if (textInputRecorder_) {
        textInputRecorder_(false);
    }
}

bool Application::textInputActive() const {
    return window_ ? window_->textInputActive() : textInput_;
}

void Application::setFrameRate(double rate) {
    if (std::isnan(rate)) return;
    frameRate_ = std::clamp(rate, 1.0, 1000.0);
}

void Application::setClock(std::unique_ptr<Clock> clock) {
    if (clock) clock_ = std::move(clock);
}

int Application::exec() {
    // Events and game controllers; the video system belongs to the window.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
        throw rt::Error(std::string("Cannot start the event system: ") + SDL_GetError());
    struct SubsystemGuard {
        ~SubsystemGuard() { SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER); }
    } guard;
    SdlInput input(*this);
    FramePacer pacer;
    pacer.start(clock_->nowMs(), frameRate_);
    loopThread = std::this_thread::get_id();
    struct LoopThreadGuard {
        ~LoopThreadGuard() { loopThread = std::thread::id(); }
    } loopThreadGuard;

    SDL_Event event;
    // Presses handed to the sink since the last frame: the screens act on them in their update.
    bool pressesWaiting = false;
    for (;;) {
        // Whatever arrived goes out first, also when frames are running late; a close among it
        // leaves what came after it unread.
        while (!exitRequested_ && SDL_PollEvent(&event))
            pressesWaiting = input.handle(event) || pressesWaiting;
        // A window destroyed from outside, or a terminate signal, ends the run like a close
        // request.
        const bool lost = window_ && window_->lost();
        if (lost || TerminateSignals::requested()) exit(0);
        if (exitRequested_) {
            // Input taken before the close acts before it: frames run while the sink still holds
            // some (presses that have had no frame, a tap's release shown a step after its
            // press), so that the screens' update acts on it (a volume key, a Settings change,
            // each handing its save to the writer, which the close then waits for). The close's
            // watch counts from the request, noted by now, so a frame that hangs here is ended
            // with the rest. A window another client destroyed gets none: nothing may touch it.
            for (int frames = 0; frames < MostFramesAfterClose && sink_ && !(window_ && window_->lost()) &&
                                 (pressesWaiting || sink_->inputWaiting());
                 ++frames) {
                sink_->onFrame();
                pressesWaiting = false;
            }
            break;
        }
        pacer.setRate(frameRate_);
        double now = clock_->nowMs();
        if (pacer.due(now)) {
            if (sink_) sink_->onFrame();
            pressesWaiting = false;
            pacer.frameDone(clock_->nowMs(), frameRate_, now);
            continue;
        }
        // Sleep until an event arrives or the next frame is due. Under X11 the window waits on
        // its display connection, and a terminate signal ends the wait: SDL's wait would wake
        // itself by sending to the window, which another client may have destroyed (see
        // LostWindowWatch).
        const double wait = pacer.waitMs(now);
        if (window_ && window_->waitForInput(wait)) continue;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::ceil(std::clamp(wait, 1.0, 1000.0)))) != 0)
            pressesWaiting = input.handle(event) || pressesWaiting;
    }
    return finishExit();
}

namespace {
// The first close request's time and its code (written before the time is noted).
FirstRequestTime closeRequested;
std::atomic<int> closeRequestCode{0};
// The request was noted while a frame waited, before the loop read it: the exit that follows
// gives its code.
std::atomic<bool> closeSeenAhead{false};

// Whether a window's close request or a quit is queued, after reading what the system has sent.
bool closeQueued() {
    SDL_PumpEvents();
    if (SDL_HasEvent(SDL_QUIT)) return true;
    // A close among the first window events queued: a frame's wait leaves few behind it.
    SDL_Event events[64];
    const int count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    return std::any_of(events, events + std::max(count, 0),
                       [](const SDL_Event& e) { return e.window.event == SDL_WINDOWEVENT_CLOSE; });
}
} // namespace

void Application::exit(int code) {
    if (exitRequested_) return;
    exitRequested_ = true;
    exitCode_ = code;
    if (!closeRequested.at()) {
        closeRequestCode = code;
        closeRequested.note();
    } else if (closeSeenAhead.exchange(false)) {
        closeRequestCode = code;
    }
}

void Application::noteCloseRequests() {
    if (std::this_thread::get_id() != loopThread.load() || !currentApplication || closeRequested.at()) return;
    Window* window = currentApplication->window_.get();
    // A window another client destroyed is not read from.
    const bool lost = window && window->checkLost();
    if (!lost && !closeQueued() && !(window && window->lost())) return;
    closeRequestCode = 0;
    closeSeenAhead = true;
    closeRequested.note();
}

std::optional<Application::CloseRequest> Application::closeRequest() {
    const std::optional<std::chrono::steady_clock::time_point> at = closeRequested.at();
    if (!at) return std::nullopt;
    return CloseRequest{*at, closeRequestCode.load()};
}

void Application::forgetCloseRequest() {
    closeSeenAhead = false;
    closeRequested.forget();
}

int Application::addExitListener(std::function<void(int)> listener) {
    int id = nextListenerId_++;
    exitListeners_.emplace_back(id, std::move(listener));
    return id;
}

void Application::removeExitListener(int id) {
    std::erase_if(exitListeners_, [id](const auto& entry) { return entry.first == id; });
}

int Application::finishExit() {
    int code = exitCode_;
    // Taken out first, so that each listener runs once even if one asks to exit again.
    auto listeners = std::move(exitListeners_);
    exitListeners_.clear();
    for (auto& entry : listeners)
        if (entry.second) entry.second(code);
    if (sink_) sink_->onExit(code);
    exitRequested_ = false;
    exitCode_ = 0;
    return code;
}

} // namespace app
