#pragma once
// The application: its meta data, its one window, the event loop, the stage frame rate,
// the clock and the exit listeners. Exactly one exists at a time (Application::current).
//
// exec() runs the SDL event loop: input and window events go to the event sink as they
// arrive, and onFrame runs at the frame rate, the loop sleeping between frames. The
// headless driver (Headless.h) runs the same application on an injected clock instead.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app/Clock.h"
#include "platform/app/EventSink.h"
#include "platform/app/TerminateSignal.h"

namespace app {

class Window;
struct WindowAttributes;

class Application {
public:
    static constexpr double DefaultFrameRate = 120;

    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application that exists now, or null.
    static Application* current();

    // Meta data, as the game sets it ("name", "company", "file", "version", "build", ...).
    void setMeta(const std::string& key, const std::string& value);
    std::optional<std::string> meta(const std::string& key) const;
    // Every entry, in the order the keys were first set.
    const std::vector<std::pair<std::string, std::string>>& metaEntries() const { return meta_; }

    // Opens the one window with its GL context; an error when it cannot, or when a window
    // exists already.
    Window& createWindow(const WindowAttributes& attributes);
    Window* window() const { return window_.get(); }
    // The window the game moves and measures: the system window, else the headless driver's
    // stand-in (Window::headless), else null.
    Window* mainWindow() const { return window_ ? window_.get() : standIn_.get(); }
    void setStandInWindow(std::unique_ptr<Window> window);
    // The refresh rate in Hz of the display that shows the main window, read afresh on each
    // call (the player may move the window to another display); 0 when the system does not
    // know it or there is no window.
    int displayRefreshRate() const;

    // Where input, window and frame events go; null drops them.
    void setEventSink(EventSink* sink) { sink_ = sink; }
    EventSink* eventSink() const { return sink_; }

    // Frames per second of onFrame. Bounded to 1 ... 1000; a value that is not a number
    // is ignored.
    double frameRate() const { return frameRate_; }
    void setFrameRate(double rate);

    // Text input for the text fields: through the window when there is one; without a window
    // (the headless driver) the state is kept here and each change is told to the recorder.
    void startTextInput();
    void stopTextInput();
    bool textInputActive() const;
    void setTextInputRecorder(std::function<void(bool started)> recorder) {
        textInputRecorder_ = std::move(recorder);
    }

    const Clock& clock() const { return *clock_; }
    // Replaces the clock (the headless driver injects its own). Do it before anything
    // keeps a reference to the clock: the previous one is destroyed.
    void setClock(std::unique_ptr<Clock> clock);

    // Runs the event loop until exit() is asked for; the exit listeners run, then the
    // sink's onExit, and the exit code is returned. A terminate signal (TerminateSignal.h)
    // asks for exit(0), as a close request does. When the exit is asked for while input handed
    // to the sink has yet to reach the screens (presses that have not had a frame, a tap's
    // release the sink still holds: EventSink::inputWaiting), frames run first, while it has
    // and at most MostFramesAfterClose, so that the screens act on it; exitRequested() is true
    // during them. What came after the close is not handed on.
    int exec();
    // The frames a close waits for input taken before it: enough for the engine, which shows a
    // press and the seven edges it may queue behind it one a step, and steps at least once in
    // each of these frames.
    static constexpr int MostFramesAfterClose = 8;
    // Asks the running loop to end after the current event or frame. The first code asked
    // for is the one returned; later calls before the loop ends change nothing.
    void exit(int code);
    bool exitRequested() const { return exitRequested_; }
    // The first exit() asked of any application since forgetCloseRequest(), with its code:
    // read by the game's entry on a thread of its own, which ends a close that runs late.
    struct CloseRequest {
        std::chrono::steady_clock::time_point at;
        int code = 0;
    };
    static std::optional<CloseRequest> closeRequest();
    static void forgetCloseRequest();
    // For the loop's own thread while a frame waits for work of other threads (a picture still
    // decoding, see display::WorkerWait): notes a close request that has come meanwhile (the
    // window's close request, a quit, the window destroyed from outside) as closeRequest(), so
    // that the close's watch counts from it while the frame still waits. No event is taken: the
    // loop hands them on in order after the frame, as ever. Elsewhere, and outside exec(),
    // nothing happens.
    static void noteCloseRequests();

    // Listeners run once, in the order added, when the loop ends. Returns an id for
    // removeExitListener.
    int addExitListener(std::function<void(int code)> listener);
    void removeExitListener(int id);

    // Runs the exit listeners and the sink's onExit once and returns the exit code; the
    // loops call this when they end. Afterwards a new exec() may run.
    int finishExit();

private:
    TerminateSignals terminateSignals_; // taken over while the application lives
    std::vector<std::pair<std::string, std::string>> meta_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Window> standIn_;
    EventSink* sink_ = nullptr;
    double frameRate_ = DefaultFrameRate;
    std::unique_ptr<Clock> clock_;
    bool exitRequested_ = false;
    bool textInput_ = false;
    std::function<void(bool)> textInputRecorder_;
    int exitCode_ = 0;
    int nextListenerId_ = 1;
    std::vector<std::pair<int, std::function<void(int)>>> exitListeners_;
};

} // namespace app
