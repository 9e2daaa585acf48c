/*
 * Turns input calls into closures in one time-sorted list, which runFrames plays against a manual
 * clock and the frame pacer. Before each frame the events up to its time are delivered, then the
 * sink's onFrame runs. A delivered press sets pressesWaiting_, which, like input the sink still
 * holds, makes exitIfDue put off an exit until frames have run. The constructor hooks into the
 * application and the save dialog, and the destructor still uses the application, so that must
 * outlive this object.
 */
#include "platform/app/Headless.h"

#include <algorithm>
#include <cmath>

#include "platform/app/Window.h"
#include "runtime/Error.h"

namespace app {

Headless::Headless(Application& app, double startMs) : app_(app) {
    auto clock = std::make_unique<ManualClock>(startMs);
    // The application takes over the clock; this plain pointer stays usable only while the
    // application keeps it.
    clock_ = clock.get();
    app_.setClock(std::move(clock));
    pacer_.start(startMs, app_.frameRate());
    app_.setTextInputRecorder([this](bool started) { textInputChanges_.push_back(started); });
    // Window moves and sizes asked for by the game are recorded, not made.
    if (!app_.window()) app_.setStandInWindow(Window::headless(WindowAttributes{}));
    // No desktop here: a dialog must never open on the machine running the tests.
    previousDialog_ = setFileDialog([this](const std::string& proposedName, FileDialog::Answer answer) {
        dialogProposals_.push_back(proposedName);
        // The answer leaves the queue before it is handed over, so a dialog opened from within
        // that call would get the one after it.
        if (dialogAnswers_.empty()) return answer(FileDialogAnswer::cancelled());
        FileDialogAnswer next = std::move(dialogAnswers_.front());
        dialogAnswers_.pop_front();
        answer(std::move(next));
    });
}

Headless::~Headless() {
    setFileDialog(std::move(previousDialog_));
    // The recorder and the dialog opener both capture this object, so neither may stay installed
    // after it.
    app_.setTextInputRecorder(nullptr);
    app_.setStandInWindow(nullptr);
}

void Headless::setRefreshRate(int hz) {
    if (!app_.window() && app_.mainWindow()) app_.mainWindow()->setStandInRefreshRate(hz);
}

void Headless::schedule(double atMs, std::function<void(EventSink&)> deliver) {
    script(atMs, false, std::move(deliver));
}

void Headless::script(double atMs, bool press, std::function<void(EventSink&)> deliver) {
    // NaN compares false with every time, which would break the sorted order that the search below
    // relies on.
    if (std::isnan(atMs)) throw rt::Error("An event needs a time");
    Scripted entry{atMs, nextOrder_++, std::move(deliver), press};
    // The new entry has the highest order so far, so it lands behind the entries of equal time: a
    // third event at 10 ms follows the two already there.
    auto at =
        std::upper_bound(script_.begin(), script_.end(), entry, [](const Scripted& a, const Scripted& b) {
            return a.atMs < b.atMs || (a.atMs == b.atMs && a.order < b.order);
        });
    script_.insert(at, std::move(entry));
}

void Headless::keyDown(double atMs, int keyCode, KeyModifiers mods, int location) {
    auto key = keyFromCode(keyCode, mods, location);
    // The code is looked up while scripting, so an unknown one throws here and not in the middle
    // of a run.
    if (!key) throw rt::Error("No key has the code " + std::to_string(keyCode));
    script(atMs, true, [info = *key](EventSink& sink) { sink.onKeyDown(info); });
}

void Headless::keyUp(double atMs, int keyCode, KeyModifiers mods, int location) {
    auto key = keyFromCode(keyCode, mods, location);
    if (!key) throw rt::Error("No key has the code " + std::to_string(keyCode));
    script(atMs, true, [info = *key](EventSink& sink) { sink.onKeyUp(info); });
}

void Headless::textInput(double atMs, const std::string& utf8) {
    script(atMs, true, [utf8](EventSink& sink) { sink.onTextInput(utf8); });
}
void Headless::mouseDown(double atMs, MouseButton button, double x, double y) {
    script(atMs, true, [=](EventSink& sink) { sink.onMouseDown(button, x, y); });
}
void Headless::mouseUp(double atMs, MouseButton button, double x, double y) {
    script(atMs, true, [=](EventSink& sink) { sink.onMouseUp(button, x, y); });
}
void Headless::mouseMove(double atMs, double x, double y) {
    script(atMs, false, [=](EventSink& sink) { sink.onMouseMove(x, y); });
}
void Headless::mouseWheel(double atMs, double delta) {
    script(atMs, true, [=](EventSink& sink) { sink.onMouseWheel(delta); });
}
void Headless::mouseLeave(double atMs) {
    script(atMs, false, [](EventSink& sink) { sink.onMouseLeave(); });
}
void Headless::focusLost(double atMs) {
    script(atMs, false, [](EventSink& sink) { sink.onFocusLost(); });
}
void Headless::focusGained(double atMs, const std::vector<int>& keysDown) {
    std::vector<KeyInfo> held;
    for (int keyCode : keysDown) {
        auto key = keyFromCode(keyCode);
        if (!key) throw rt::Error("No key has the code " + std::to_string(keyCode));
        held.push_back(*key);
    }
    script(atMs, false, [held = std::move(held)](EventSink& sink) { sink.onFocusGained(held); });
}
void Headless::resize(double atMs, int width, int height) {
    script(atMs, false, [=](EventSink& sink) { sink.onResize(width, height); });
}
void Headless::gamepadAdded(double atMs, int id, const std::string& name) {
    script(atMs, false, [id, name](EventSink& sink) { sink.onGamepadAdded(id, name); });
}
void Headless::gamepadRemoved(double atMs, int id) {
    script(atMs, false, [=](EventSink& sink) { sink.onGamepadRemoved(id); });
}
void Headless::gamepadButton(double atMs, int id, int button, bool down) {
    script(atMs, true, [=](EventSink& sink) { sink.onGamepadButton(id, button, down); });
}
void Headless::gamepadAxis(double atMs, int id, int axis, double value) {
    script(atMs, true, [=](EventSink& sink) { sink.onGamepadAxis(id, axis, value); });
}
void Headless::touchBegin(double atMs, int id, double x, double y) {
    script(atMs, true, [=](EventSink& sink) { sink.onTouchBegin(id, x, y); });
}
void Headless::touchMove(double atMs, int id, double x, double y) {
    script(atMs, false, [=](EventSink& sink) { sink.onTouchMove(id, x, y); });
}
void Headless::touchEnd(double atMs, int id, double x, double y) {
    script(atMs, true, [=](EventSink& sink) { sink.onTouchEnd(id, x, y); });
}

void Headless::deliverNext() {
    // Needs a script that is not empty. The entry is moved out and erased before it is delivered,
    // since its callback may script further events and so shift or reallocate the list.
    Scripted entry = std::move(script_.front());
    script_.erase(script_.begin());
    clock_->set(entry.atMs);
    // Without a sink the event is dropped, though the clock has still moved to its time.
    if (EventSink* sink = app_.eventSink()) {
        entry.deliver(*sink);
        pressesWaiting_ = pressesWaiting_ || entry.press;
    }
}

bool Headless::exitIfDue() {
    if (!app_.exitRequested()) return false;
    // Input delivered before an exit reaches the screens first, as in the real loop.
    const EventSink* sink = app_.eventSink();
    // Waiting input holds the exit back only while a sink exists to take it and the frame limit is
    // not reached, so a sink that never empties cannot keep the run going.
    if (framesAfterExit_ < Application::MostFramesAfterClose && sink &&
        (pressesWaiting_ || sink->inputWaiting()))
        return false;
    // Both are cleared so that a later run starts its count afresh.
    pressesWaiting_ = false;
    framesAfterExit_ = 0;
    exitCode_ = app_.finishExit();
    return true;
}

int Headless::runFrames(int n) {
    int run = 0;
    // An exit already due before the first frame gives 0 frames and delivers no events.
    if (exitIfDue()) return run;
    for (; run < n; ++run) {
        // Events up to the frame one by one: each may change the rate and so the frame's time.
        pacer_.setRate(app_.frameRate());
        // An event at exactly the frame's time still comes before the frame. With the last frame
        // at 100 ms and a rate of 10, the next is due at 200; an event at 110 that raises the rate
        // to 50 moves it to 120, so an event at 150 waits for a later frame.
        while (!script_.empty() && script_.front().atMs <= pacer_.next() && !app_.exitRequested()) {
            deliverNext();
            pacer_.setRate(app_.frameRate());
        }
        if (exitIfDue()) return run;
        // Still asked for here means that exitIfDue found input waiting, so this frame counts
        // towards the limit.
        if (app_.exitRequested()) ++framesAfterExit_;
        // A raised rate can put the due time behind the clock: in the same example, raising it at
        // 190 ms makes 120 the due time, and the frame runs at 190 instead of setting the clock
        // back.
        double frameTime = std::max(pacer_.next(), clock_->nowMs());
        clock_->set(frameTime);
        if (EventSink* sink = app_.eventSink()) sink->onFrame();
        pressesWaiting_ = false;
        // The rate is read again because onFrame may have changed it. The frame counts as taking
        // no time, so the late one at 190 ms is followed by one at 210.
        pacer_.frameDone(frameTime, app_.frameRate());
        // The frame just run may itself have asked for the exit; run is not yet incremented, hence
        // the 1 added.
        if (exitIfDue()) return run + 1;
    }
    return run;
}

} // namespace app
