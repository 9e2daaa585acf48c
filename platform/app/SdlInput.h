#pragma once
// Turns SDL events into event-sink calls, on the thread that runs the loop. Keys go
// through the shared key table; game controllers are opened when SDL reports them and
// closed when they go, each known by its SDL instance id.

#include <map>
#include <utility>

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

    void handle(const SDL_Event& event);

private:
    void controllerAdded(int deviceIndex);
    void controllerRemoved(int instanceId);
    void touch(const SDL_Event& event);

    Application& app_;
    std::map<int, _SDL_GameController*> controllers_;
    std::map<std::pair<long long, long long>, int> fingers_; // (touch device, finger) -> id
    int nextFingerId_ = 0;
};

} // namespace app
