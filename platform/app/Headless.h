#pragma once
// Runs an application without a window or SDL: an injected clock and a script of
// events at exact times. runFrames(n) advances the clock by 1000 / frameRate per frame
// (frame times are exact, computed from the start of the rate as in the real loop),
// delivers the scripted events due by that frame in time order (events of equal time in
// the order they were scripted), each with the clock set to its time, and then runs the
// sink's onFrame at the frame time. An exit asked for by an event ends the delivery; as in the
// real loop, frames still run, at their times, while input delivered before it has yet to reach
// the screens (presses delivered since the last frame: keys, text, mouse buttons and wheel,
// controller buttons and sticks, touches' begin and end; or what the sink still holds,
// EventSink::inputWaiting), at most Application::MostFramesAfterClose, then the run ends.
//
// Save dialogs opened while it runs are answered from its own script of answers, in order;
// with none left a dialog is cancelled, as by a user who closes it.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/FileDialog.h"
#include "platform/app/FramePacer.h"
#include "platform/app/KeyMap.h"

namespace app {

class Headless {
public:
    // Installs a manual clock at startMs into the application.
    explicit Headless(Application& app, double startMs = 0);
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    ManualClock& clock() { return *clock_; }
    // The time of the next frame that runFrames would run.
    double nextFrameTime() const { return pacer_.next(); }

    // Keys by the framework's key code; the character code comes from the key table.
    // location as in keyFromCode. A code the table does not know is an error.
    void keyDown(double atMs, int keyCode, KeyModifiers mods = {}, int location = -1);
    void keyUp(double atMs, int keyCode, KeyModifiers mods = {}, int location = -1);
    void textInput(double atMs, const std::string& utf8);
    void mouseDown(double atMs, MouseButton button, double x, double y);
    void mouseUp(double atMs, MouseButton button, double x, double y);
    void mouseMove(double atMs, double x, double y);
    void mouseWheel(double atMs, double delta);
    void mouseLeave(double atMs);
    void focusLost(double atMs);
    // The focus back with these keys (framework codes, location as keyFromCode's -1) still held.
    void focusGained(double atMs, const std::vector<int>& keysDown = {});
    void resize(double atMs, int width, int height);
    void gamepadAdded(double atMs, int id, const std::string& name);
    void gamepadRemoved(double atMs, int id);
    void gamepadButton(double atMs, int id, int button, bool down);
    void gamepadAxis(double atMs, int id, int axis, double value);
    void touchBegin(double atMs, int id, double x, double y);
    void touchMove(double atMs, int id, double x, double y);
    void touchEnd(double atMs, int id, double x, double y);
    // Any other call on the sink at a time.
    void schedule(double atMs, std::function<void(EventSink&)> deliver);

    size_t pendingEvents() const { return script_.size(); }

    // The answer of the next save dialog; delivered on the frame after it opens.
    void answerFileDialog(FileDialogAnswer answer) { dialogAnswers_.push_back(std::move(answer)); }
    // The names proposed by the dialogs opened so far, in order.
    const std::vector<std::string>& fileDialogProposals() const { return dialogProposals_; }
    // The refresh rate the stand-in window's display reports (60 until set; 0 is a display
    // whose rate is unknown). Without effect when the application has a system window.
    void setRefreshRate(int hz);

    // The application's text input as it was started (true) and stopped (false), in order.
    const std::vector<bool>& textInputChanges() const { return textInputChanges_; }

    // Runs up to n frames; fewer when the application is asked to exit, in which case the
    // exit listeners have run and exitCode() holds the code. Returns the frames run (those an
    // exit runs for the input before it included; when n runs out first, the next call goes
    // on with them).
    int runFrames(int n);
    std::optional<int> exitCode() const { return exitCode_; }

private:
    struct Scripted {
        double atMs;
        long long order;
        std::function<void(EventSink&)> deliver;
        bool press = false; // the screens act on it in their next update
    };
    void script(double atMs, bool press, std::function<void(EventSink&)> deliver);
    void deliverNext();
    // Ends the run when an exit is asked for and no input delivered before it waits for a frame.
    bool exitIfDue();

    Application& app_;
    ManualClock* clock_;
    FramePacer pacer_;
    std::vector<Scripted> script_; // sorted by (atMs, order)
    long long nextOrder_ = 0;
    std::optional<int> exitCode_;
    bool pressesWaiting_ = false; // presses delivered since the last frame
    int framesAfterExit_ = 0;     // run for input delivered before the exit
    std::vector<bool> textInputChanges_;
    std::deque<FileDialogAnswer> dialogAnswers_;
    std::vector<std::string> dialogProposals_;
    FileDialog::Opener previousDialog_; // put back when this driver ends
};

} // namespace app
