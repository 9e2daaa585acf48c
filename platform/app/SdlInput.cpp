/*
 * Sorts SDL events in two passes. The first shows the event to the X11 key tracker and deals with
 * quits, window closes and controllers coming or going, which need no sink; the second translates
 * the rest into calls on the application's current event sink. Two maps last from event to event:
 * button and axis events pass only for a controller opened earlier, and a finger's motion or lift
 * only after its touch was recorded.
 */
#include "platform/app/SdlInput.h"

#include <SDL.h>

#include <algorithm>

#include "platform/app/Application.h"
#include "platform/app/Gamepad.h"
#include "platform/app/HeldAxes.h"
#include "platform/app/KeyMap.h"
#include "platform/app/Window.h"

namespace app {

namespace {

// Buttons other than these three give nullopt, and handle then drops the event without telling the
// sink.
std::optional<MouseButton> mouseButton(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return MouseButton::Left;
    case SDL_BUTTON_MIDDLE:
        return MouseButton::Middle;
    case SDL_BUTTON_RIGHT:
        return MouseButton::Right;
    default:
        return std::nullopt;
    }
}

} // namespace

// Closes what is still open; controllerRemoved erases the ones it closes, so none is closed twice.
SdlInput::~SdlInput() {
    for (auto& [id, controller] : controllers_)
        SDL_GameControllerClose(controller);
}

bool SdlInput::handle(const SDL_Event& e) {
    // Comes before the returns below, so that the tracker also sees events that end early or
    // arrive while there is no sink.
    const std::optional<KeyInfo> silentUp = x11Keys_.see(e);
    EventSink* sink = app_.eventSink();
    switch (e.type) {
    case SDL_QUIT:
        app_.exit(0);
        return false;
    case SDL_WINDOWEVENT:
        // SDL follows a window's close request with a quit only while it knows no other window,
        // and only while quits are queued at all: the request itself ends the run.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            app_.exit(0);
            return false;
        }
        // Other window events go on to the second switch, which needs a sink.
        break;
    case SDL_CONTROLLERDEVICEADDED:
        controllerAdded(e.cdevice.which);
        return false;
    case SDL_CONTROLLERDEVICEREMOVED:
        controllerRemoved(e.cdevice.which);
        return false;
    default:
        break;
    }
    // Controllers were dealt with above, so one plugged in while there is no sink is still open
    // when a sink comes. From here on, touch included, the sink is used unchecked.
    if (!sink) return false;
    // The release the tracker found is delivered in place of the event, which goes no further.
    if (silentUp) {
        sink->onKeyUp(*silentUp);
        return true;
    }
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (auto key = keyFromSdl(e.key.keysym.sym, e.key.keysym.scancode, e.key.keysym.mod)) {
            if (e.type == SDL_KEYDOWN)
                sink->onKeyDown(*key);
            else
                sink->onKeyUp(*key);
            return true;
        }
        return false;
    case SDL_TEXTINPUT:
        sink->onTextInput(e.text.text);
        return true;
    case SDL_MOUSEMOTION:
        sink->onMouseMove(e.motion.x, e.motion.y);
        return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const auto button = mouseButton(e.button.button);
        if (!button) return false;
        if (e.type == SDL_MOUSEBUTTONDOWN)
            sink->onMouseDown(*button, e.button.x, e.button.y);
        else
            sink->onMouseUp(*button, e.button.x, e.button.y);
        return true;
    }
    case SDL_MOUSEWHEEL: {
        // A flipped wheel reports its steps with the sign reversed: y = -2 becomes 2. A purely
        // sideways scroll has y = 0 and is dropped.
        int delta = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (delta == 0) return false;
        sink->onMouseWheel(delta);
        return true;
    }
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            sink->onFocusGained(keysDownAtFocusIn());
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            x11Keys_.focusLost();
            sink->onFocusLost();
            break;
        case SDL_WINDOWEVENT_LEAVE:
            sink->onMouseLeave();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            sink->onResize(e.window.data1, e.window.data2);
            break;
        default:
            break;
        }
        return false;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        // The instance id is the key of controllers_, so late events of a removed controller are
        // dropped here.
        if (!controllers_.count(e.cbutton.which) || e.cbutton.button >= gamepad::ButtonCount) return false;
        sink->onGamepadButton(e.cbutton.which, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        // A stick or a trigger moved past its threshold is a press to the screens.
        if (!controllers_.count(e.caxis.which) || e.caxis.axis >= gamepad::AxisCount) return false;
        if (!HeldAxes::pass(e.caxis.which, e.caxis.axis, gamepad::axisValue(e.caxis.value))) return false;
        sink->onGamepadAxis(e.caxis.which, e.caxis.axis, gamepad::axisValue(e.caxis.value));
        return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        // touch must be the left operand: a motion still has to reach the sink, though the result
        // for it is false.
        return touch(e) && e.type != SDL_FINGERMOTION;
    default:
        return false;
    }
}

// Starts from the tracker's list and adds the modifiers SDL holds down that are not in it yet.
std::vector<KeyInfo> SdlInput::keysDownAtFocusIn() {
    const Window* window = app_.window();
    std::vector<KeyInfo> held = x11Keys_.heldAtFocusIn(window ? window->lostWatch() : nullptr);
    // SDL tells again of the modifiers held as the focus comes back, a down of each after its
    // focus event, and of no other key: another key its state holds now was pressed since.
    static constexpr SDL_Scancode modifiers[] = {SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LALT,
                                                 SDL_SCANCODE_LGUI,  SDL_SCANCODE_RCTRL,  SDL_SCANCODE_RSHIFT,
                                                 SDL_SCANCODE_RALT,  SDL_SCANCODE_RGUI};
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (SDL_Scancode modifier : modifiers) {
        // SDL's state array has count entries, so the bound is checked before the read.
        if (modifier >= count || !state[modifier]) continue;
        const auto key = keyFromSdl(SDL_GetKeyFromScancode(modifier), modifier, SDL_GetModState());
        if (!key) continue;
        // Code and location must both match, so two keys that share a code but differ in location
        // are both listed.
        const bool listed = std::any_of(held.begin(), held.end(), [&](const KeyInfo& k) {
            return k.keyCode == key->keyCode && k.location == key->location;
        });
        if (!listed) held.push_back(*key);
    }
    return held;
}

// Takes SDL's device index, which can change as devices come and go; the map is keyed by the
// instance id, the number that later events and the removal carry.
void SdlInput::controllerAdded(int deviceIndex) {
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // Opening an open controller again returns the same handle with its reference count raised;
    // the close only takes that back, and the stored handle stays valid.
    if (controllers_.count(id)) {
        // SDL reports a controller present at start once more; it is open already.
        SDL_GameControllerClose(controller);
        return;
    }
    controllers_[id] = controller;
    const char* name = SDL_GameControllerName(controller);
    if (EventSink* sink = app_.eventSink()) sink->onGamepadAdded(id, name ? name : "");
}

// A device that was never opened as a controller is not in the map and is ignored.
void SdlInput::controllerRemoved(int instanceId) {
    auto found = controllers_.find(instanceId);
    if (found == controllers_.end()) return;
    SDL_GameControllerClose(found->second);
    controllers_.erase(found);
    HeldAxes::forget(instanceId);
    if (EventSink* sink = app_.eventSink()) sink->onGamepadRemoved(instanceId);
}

// Precondition: the caller has checked that there is a sink.
bool SdlInput::touch(const SDL_Event& e) {
    EventSink* sink = app_.eventSink();
    Window* window = app_.window();
    if (!window) return false;
    // SDL gives finger positions as fractions of the window.
    double x = e.tfinger.x * window->width();
    // A finger at 0.25 in a window 600 high gives y = 150.
    double y = e.tfinger.y * window->height();
    // A finger id is only distinct within its touch device, so the key holds both.
    auto key =
        std::make_pair(static_cast<long long>(e.tfinger.touchId), static_cast<long long>(e.tfinger.fingerId));
    auto found = fingers_.find(key);
    if (e.type == SDL_FINGERDOWN) {
        // Ids count up from 0 and are not reused: with 0 and 1 down, lifting 0 and touching again
        // gives 2. A second down of a recorded finger keeps its id.
        int id = found != fingers_.end() ? found->second : nextFingerId_++;
        fingers_[key] = id;
        sink->onTouchBegin(id, x, y);
        return true;
    }
    if (found != fingers_.end()) {
        // Copied out, since the erase below invalidates found.
        int id = found->second;
        if (e.type == SDL_FINGERUP) {
            fingers_.erase(found);
            sink->onTouchEnd(id, x, y);
        } else {
            sink->onTouchMove(id, x, y);
        }
        return true;
    }
    // A motion or lift without a recorded touch, such as one that began while there was no sink,
    // is dropped.
    return false;
}

} // namespace app
