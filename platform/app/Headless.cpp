#include "platform/app/Headless.h"

#include <algorithm>
#include <cmath>

#include "platform/app/Window.h"
#include "runtime/Error.h"

namespace app {

Headless::Headless(Application& app, double startMs) : app_(app) {
    auto clock = std::make_unique<ManualClock>(startMs);
    clock_ = clock.get();
    app_.setClock(std::move(clock));
    pacer_.start(startMs, app_.frameRate());
    app_.setTextInputRecorder([this](bool started) { textInputChanges_.push_back(started); });
    // Window moves and sizes asked for by the game are recorded, not made.
    if (!app_.window()) app_.setStandInWindow(Window::headless(WindowAttributes{}));
}

Headless::~Headless() {
    app_.setTextInputRecorder(nullptr);
    app_.setStandInWindow(nullptr);
}

void Headless::schedule(double atMs, std::function<void(EventSink&)> deliver) {
    if (std::isnan(atMs)) throw rt::Error("An event needs a time");
    Scripted entry{atMs, nextOrder_++, std::move(deliver)};
    auto at =
        std::upper_bound(script_.begin(), script_.end(), entry, [](const Scripted& a, const Scripted& b) {
            return a.atMs < b.atMs || (a.atMs == b.atMs && a.order < b.order);
        });
    script_.insert(at, std::move(entry));
}

void Headless::keyDown(double atMs, int keyCode, KeyModifiers mods, int location) {
    auto key = keyFromCode(keyCode, mods, location);
    if (!key) throw rt::Error("No key has the code " + std::to_string(keyCode));
    schedule(atMs, [info = *key](EventSink& sink) { sink.onKeyDown(info); });
}

void Headless::keyUp(double atMs, int keyCode, KeyModifiers mods, int location) {
    auto key = keyFromCode(keyCode, mods, location);
    if (!key) throw rt::Error("No key has the code " + std::to_string(keyCode));
    schedule(atMs, [info = *key](EventSink& sink) { sink.onKeyUp(info); });
}

void Headless::textInput(double atMs, const std::string& utf8) {
    schedule(atMs, [utf8](EventSink& sink) { sink.onTextInput(utf8); });
}
void Headless::mouseDown(double atMs, MouseButton button, double x, double y) {
    schedule(atMs, [=](EventSink& sink) { sink.onMouseDown(button, x, y); });
}
void Headless::mouseUp(double atMs, MouseButton button, double x, double y) {
    schedule(atMs, [=](EventSink& sink) { sink.onMouseUp(button, x, y); });
}
void Headless::mouseMove(double atMs, double x, double y) {
    schedule(atMs, [=](EventSink& sink) { sink.onMouseMove(x, y); });
}
void Headless::mouseWheel(double atMs, double delta) {
    schedule(atMs, [=](EventSink& sink) { sink.onMouseWheel(delta); });
}
void Headless::mouseLeave(double atMs) {
    schedule(atMs, [](EventSink& sink) { sink.onMouseLeave(); });
}
void Headless::focusLost(double atMs) {
    schedule(atMs, [](EventSink& sink) { sink.onFocusLost(); });
}
void Headless::focusGained(double atMs) {
    schedule(atMs, [](EventSink& sink) { sink.onFocusGained(); });
}
void Headless::resize(double atMs, int width, int height) {
    schedule(atMs, [=](EventSink& sink) { sink.onResize(width, height); });
}
void Headless::gamepadAdded(double atMs, int id, const std::string& name) {
    schedule(atMs, [id, name](EventSink& sink) { sink.onGamepadAdded(id, name); });
}
void Headless::gamepadRemoved(double atMs, int id) {
    schedule(atMs, [=](EventSink& sink) { sink.onGamepadRemoved(id); });
}
void Headless::gamepadButton(double atMs, int id, int button, bool down) {
    schedule(atMs, [=](EventSink& sink) { sink.onGamepadButton(id, button, down); });
}
void Headless::gamepadAxis(double atMs, int id, int axis, double value) {
    schedule(atMs, [=](EventSink& sink) { sink.onGamepadAxis(id, axis, value); });
}
void Headless::touchBegin(double atMs, int id, double x, double y) {
    schedule(atMs, [=](EventSink& sink) { sink.onTouchBegin(id, x, y); });
}
void Headless::touchMove(double atMs, int id, double x, double y) {
    schedule(atMs, [=](EventSink& sink) { sink.onTouchMove(id, x, y); });
}
void Headless::touchEnd(double atMs, int id, double x, double y) {
    schedule(atMs, [=](EventSink& sink) { sink.onTouchEnd(id, x, y); });
}

void Headless::deliverNext() {
    Scripted entry = std::move(script_.front());
    script_.erase(script_.begin());
    clock_->set(entry.atMs);
    if (EventSink* sink = app_.eventSink()) entry.deliver(*sink);
}

bool Headless::exitIfAsked() {
    if (!app_.exitRequested()) return false;
    exitCode_ = app_.finishExit();
    return true;
}

int Headless::runFrames(int n) {
    int run = 0;
    if (exitIfAsked()) return run;
    for (; run < n; ++run) {
        // Events up to the frame one by one: each may change the rate and so the frame's time.
        pacer_.setRate(app_.frameRate());
        while (!script_.empty() && script_.front().atMs <= pacer_.next() && !app_.exitRequested()) {
            deliverNext();
            pacer_.setRate(app_.frameRate());
        }
        if (exitIfAsked()) return run;
        double frameTime = std::max(pacer_.next(), clock_->nowMs());
        clock_->set(frameTime);
        if (EventSink* sink = app_.eventSink()) sink->onFrame();
        pacer_.frameDone(frameTime, app_.frameRate());
        if (exitIfAsked()) return run + 1;
    }
    return run;
}

} // namespace app
