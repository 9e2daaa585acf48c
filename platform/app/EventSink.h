#pragma once
// What the application layer delivers to the display framework, on the game thread.
// The stage implements this; the SDL backend and the headless backend call it.

#include <cstdint>
#include <string>
#include <vector>

namespace app {

enum class MouseButton { Left, Middle, Right };

struct KeyInfo {
    int keyCode = 0;  // the framework's key code: letters and digits as upper-case ASCII, ...
    int charCode = 0; // the character the key produces (never 0 for a letter)
    bool shift = false, ctrl = false, alt = false;
    int location = 0; // 0 standard, 1 left, 2 right, 3 numeric keypad
};

class EventSink {
public:
    virtual ~EventSink() = default;

    // One frame, paced at the stage frame rate.
    virtual void onFrame() {}
    virtual void onKeyDown(const KeyInfo&) {}
    virtual void onKeyUp(const KeyInfo&) {}
    virtual void onTextInput(const std::string& /*utf8*/) {}
    virtual void onMouseDown(MouseButton, double /*x*/, double /*y*/) {}
    virtual void onMouseUp(MouseButton, double /*x*/, double /*y*/) {}
    virtual void onMouseMove(double /*x*/, double /*y*/) {}
    virtual void onMouseWheel(double /*delta*/) {}
    virtual void onMouseLeave() {}
    // The keys down as the window gains the focus: their hold goes on (a repeat may come as a
    // down) until their up. A key let go while another window had the focus is not among them,
    // and nothing more comes of it.
    virtual void onFocusGained(const std::vector<KeyInfo>& /*keysDown*/) {}
    virtual void onFocusLost() {}
    virtual void onResize(int /*width*/, int /*height*/) {}
    // Game controllers: an id per connected device; controls in one fixed order.
    virtual void onGamepadAdded(int /*id*/, const std::string& /*name*/) {}
    virtual void onGamepadRemoved(int /*id*/) {}
    virtual void onGamepadButton(int /*id*/, int /*button*/, bool /*down*/) {}
    virtual void onGamepadAxis(int /*id*/, int /*axis*/, double /*value*/) {}
    // Touch points: an id per finger from its begin to its end; x and y in window pixels.
    virtual void onTouchBegin(int /*id*/, double /*x*/, double /*y*/) {}
    virtual void onTouchMove(int /*id*/, double /*x*/, double /*y*/) {}
    virtual void onTouchEnd(int /*id*/, double /*x*/, double /*y*/) {}
    // The application is about to exit with this code.
    virtual void onExit(int /*code*/) {}
    // Whether input handed in has yet to reach the screens (a tap's release, which the engine
    // shows a step after its press): after a close the loops run frames while it has, at most
    // Application::MostFramesAfterClose.
    virtual bool inputWaiting() const { return false; }
};

} // namespace app
