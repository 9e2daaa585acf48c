#pragma once
// Turns SDL events into event-sink calls, on the thread that runs the loop. Keys go
// through the shared key table; game controllers are opened when SDL reports them and
// closed when they go, each known by its SDL instance id. As the window gains the focus the
// sink hears which keys are down then (under X11 from the server, see X11HeldKeys).

#include <map>
#include <utility>
#include <vector>

#include "platform/app/X11HeldKeys.h"

union SDL_Event;
struct _SDL_GameController;

namespace app {

class Application;

class SdlInput {
public:
    explicit SdlInput(Application& app) : app_(app) {}
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // True when it handed the sink something the player pressed or released (keys, typed text,
    // mouse buttons and the wheel, controller buttons and sticks, a finger's touch or lift),
    // which the screens act on in their next update; pointer and finger motion, the window's
    // own events, devices coming and going and the close itself are not.
    bool handle(const SDL_Event& event);

private:
    void controllerAdded(int deviceIndex);
    void controllerRemoved(int instanceId);
    bool touch(const SDL_Event& event); // true when the sink heard of the finger
    std::vector<KeyInfo> keysDownAtFocusIn();

    Application& app_;
    std::map<int, _SDL_GameController*> controllers_;
    std::map<std::pair<long long, long long>, int> fingers_; // (touch device, finger) -> id
    int nextFingerId_ = 0;
    X11HeldKeys x11Keys_;
};

} // namespace app
