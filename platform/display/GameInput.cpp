/*
 * Keeps one process-wide list of connected controllers and one of live GameInput services, and
 * turns the application layer's reports into changes of those lists and events. Connecting builds
 * a device with its controls, lists it and announces it; disconnecting takes it off the list and
 * announces that. Button and axis reports write into the control objects without sending an event,
 * so readers poll the values. A service takes part from its construct call until its destructor.
 */
#include "platform/display/GameInput.h"

#include <algorithm>

#include "platform/app/Gamepad.h"

namespace display {

namespace {

std::vector<Ref<GameInputDevice>>& devices() {
    static std::vector<Ref<GameInputDevice>> list;
    return list;
}

// Plain pointers that own nothing: construct adds a service and the destructor takes it out, so an
// entry here refers to a live object.
std::vector<GameInput*>& services() {
    static std::vector<GameInput*> list;
    return list;
}

} // namespace

Ref<GameInputDevice> GameInput::deviceById(int id) {
    for (const auto& d : devices())
        if (d->deviceId_ == id) return d;
    return nullptr;
}

namespace {

void announce(const char* type, const Ref<GameInputDevice>& device) {
    // Services may come and go while listeners run: hold the ones present now.
    std::vector<Ref<rt::Object>> keep;
    for (GameInput* s : services())
        keep.push_back(s->shared_from_this());
    // Each service gets a new event, so what one dispatch sets on it does not carry over to the
    // next.
    for (const auto& o : keep) {
        GameInputEvent e;
        e.construct(type, false, false, device);
        std::static_pointer_cast<GameInput>(o)->dispatchEvent(e);
    }
}

} // namespace

Ref<GameInputControl> GameInputDevice::getControlAt(Int index) const {
    if (index < 0 || index >= get_numControls()) return nullptr;
    return controls_[static_cast<size_t>(index)];
}

void GameInput::construct() {
    services().push_back(this);
}

GameInput::~GameInput() {
    auto& list = services();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Int GameInput::get_numDevices() {
    return static_cast<Int>(devices().size());
}

Ref<GameInputDevice> GameInput::getDeviceAt(Int index) {
    if (index < 0 || index >= get_numDevices()) return nullptr;
    return devices()[static_cast<size_t>(index)];
}

void GameInput::tellPresentDevices(const Listener& listener) {
    // A copy, because a listener may cause a device to connect or disconnect, which would change
    // the list under the loop.
    auto present = devices();
    for (const auto& d : present) {
        GameInputEvent e;
        e.construct(GameInputEvent::DEVICE_ADDED, false, false, d);
        // The listener is called directly and not through dispatchEvent, so the targets are filled
        // in by hand.
        e.target = e.currentTarget = this;
        listener(e);
    }
}

ListenerKey GameInput::addEventListener(const std::string& type, Listener listener, bool useCapture,
                                        int priority) {
    ListenerKey key = EventDispatcher::addEventListener(type, listener, useCapture, priority);
    if (type == GameInputEvent::DEVICE_ADDED && listener && !useCapture) tellPresentDevices(listener);
    return key;
}

ListenerKey GameInput::addEventListener(const std::string& type, ListenerKey key, Listener listener,
                                        bool useCapture, int priority) {
    // Asked before registering, since afterwards the key would be found in any case. Registering
    // again under a known key does not repeat the present devices.
    bool known = hasListener(type, key, useCapture);
    EventDispatcher::addEventListener(type, key, listener, useCapture, priority);
    if (!known && type == GameInputEvent::DEVICE_ADDED && listener && !useCapture)
        tellPresentDevices(listener);
    return key;
}

void GameInput::deviceConnected(int id, const std::string& name) {
    if (deviceById(id)) return;
    auto device = make<GameInputDevice>();
    device->id = std::to_string(id);
    device->name = name;
    device->deviceId_ = id;
    for (int i = 0; i < app::gamepad::ControlCount; ++i) {
        auto control = make<GameInputControl>();
        bool axis = i < app::gamepad::AxisCount;
        control->id =
            axis ? "AXIS_" + std::to_string(i) : "BUTTON_" + std::to_string(i - app::gamepad::AxisCount);
        // Axes before TriggerLeft swing both ways and get -1 .. 1; the remaining axes and the
        // buttons get 0 .. 1.
        bool stick = axis && i < app::gamepad::TriggerLeft;
        control->minValue = stick ? -1 : 0;
        control->maxValue = 1;
        device->controls_.push_back(control);
    }
    // Listed before it is announced, so a listener that looks the device up already finds it.
    devices().push_back(device);
    announce(GameInputEvent::DEVICE_ADDED, device);
}

void GameInput::deviceDisconnected(int id) {
    auto device = deviceById(id);
    if (!device) return;
    auto& list = devices();
    list.erase(std::remove(list.begin(), list.end(), device), list.end());
    announce(GameInputEvent::DEVICE_REMOVED, device);
}

void GameInput::buttonChanged(int id, int button, bool down) {
    auto device = deviceById(id);
    if (!device || button < 0 || button >= app::gamepad::ButtonCount) return;
    auto& control = device->controls_[static_cast<size_t>(app::gamepad::buttonControl(button))];
    // Only the step from up to down counts as a press; a repeated "down" report leaves the count
    // alone. At the limit of 4 a further press gives min(5, 4) = 4.
    const bool wasDown = control->value != 0;
    control->value = down ? 1 : 0;
    if (down && !wasDown)
        control->pressesSinceRead = std::min(control->pressesSinceRead + 1, control->kMostPressesSinceRead);
}

void GameInput::axisChanged(int id, int axis, double value) {
    auto device = deviceById(id);
    if (!device || axis < 0 || axis >= app::gamepad::AxisCount) return;
    device->controls_[static_cast<size_t>(app::gamepad::axisControl(axis))]->value = value;
}

} // namespace display
