#pragma once
// Game controllers as the application layer reports them. The service keeps one list of
// connected devices in connection order (a device's index in it is how the engine numbers
// its gamepads); each device has its controls in app::gamepad's order, the six axes first,
// then the buttons, each with its current value (axes -1 .. 1 or 0 .. 1, buttons 0 or 1).
//
// Every GameInput object receives "deviceAdded" and "deviceRemoved". A listener newly
// registered for "deviceAdded" hears at once of every device already present, so that
// whoever starts listening late still learns of them.

#include <string>
#include <utility>
#include <vector>

#include "platform/display/EventDispatcher.h"
#include "runtime/Numbers.h"

namespace display {

class GameInputControl : public rt::Object {
public:
    std::string id; // "AXIS_0" .. , "BUTTON_0" ..
    Float minValue = 0, maxValue = 1;
    Float value = 0;
    // Counted by a button going down, cleared by `takePresses`: buttons pressed and released
    // between two reads still show their presses. Bounded, as the reads are.
    static constexpr int kMostPressesSinceRead = 4;
    int pressesSinceRead = 0;

    int takePresses() { return std::exchange(pressesSinceRead, 0); }
};

class GameInputDevice : public rt::Object {
public:
    std::string id; // the application layer's device id, as text
    std::string name;
    bool enabled = false;

    Int get_numControls() const { return static_cast<Int>(controls_.size()); }
    // Null for an index outside 0 .. numControls - 1.
    Ref<GameInputControl> getControlAt(Int index) const;

private:
    friend class GameInput;
    int deviceId_ = 0;
    std::vector<Ref<GameInputControl>> controls_;
};

class GameInputEvent : public Event {
public:
    static constexpr const char* DEVICE_ADDED = "deviceAdded";
    static constexpr const char* DEVICE_REMOVED = "deviceRemoved";

    Ref<GameInputDevice> device;

    void construct(std::string type, bool bubbles = false, bool cancelable = false,
                   Ref<GameInputDevice> device = nullptr) {
        Event::construct(std::move(type), bubbles, cancelable);
        this->device = std::move(device);
    }
};

class GameInput : public EventDispatcher {
public:
    void construct();
    ~GameInput() override;

    static Int get_numDevices();
    // Null for an index outside the list.
    static Ref<GameInputDevice> getDeviceAt(Int index);

    // As EventDispatcher's, and a new "deviceAdded" listener is told of the present devices.
    ListenerKey addEventListener(const std::string& type, Listener listener, bool useCapture = false,
                                 int priority = 0);
    ListenerKey addEventListener(const std::string& type, ListenerKey key, Listener listener,
                                 bool useCapture = false, int priority = 0);

    // The application layer's reports (the stage forwards them). Unknown ids are ignored;
    // a device connected again under a known id is not added twice.
    static void deviceConnected(int id, const std::string& name);
    static void deviceDisconnected(int id);
    static void buttonChanged(int id, int button, bool down);
    static void axisChanged(int id, int axis, double value);

private:
    static Ref<GameInputDevice> deviceById(int id);
    void tellPresentDevices(const Listener& listener);
};

} // namespace display
