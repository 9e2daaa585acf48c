/*
 * Turns the raw controls of a device into button states and answers queries about them. update
 * reads the device, passes stick movement on to the direction buttons, presses or releases each
 * control's own button and then updates every button. The button array is the shared state:
 * getButton grows it and leaves null gaps, and destroy sets it to null, so its readers test both.
 * Axis queries bypass the buttons and read the device directly, with ids and flips taken from the
 * mapping that set_model builds.
 */
#include "nexus/input/gamepad/NxGamepad.h"

#include <cmath>

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/gamepad/lists/NxGamepadAnalogList.h"
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"
#include "nexus/input/gamepad/lists/NxGamepadMotionValueList.h"
#include "nexus/input/gamepad/lists/NxGamepadPointerValueList.h"
#include "nexus/input/gamepad/mappings/LogitechMapping.h"
#include "nexus/input/gamepad/mappings/MFiMapping.h"
#include "nexus/input/gamepad/mappings/MayflashWiiRemoteMapping.h"
#include "nexus/input/gamepad/mappings/OUYAMapping.h"
#include "nexus/input/gamepad/mappings/PS4Mapping.h"
#include "nexus/input/gamepad/mappings/PSVitaMapping.h"
#include "nexus/input/gamepad/mappings/SwitchJoyconLeftMapping.h"
#include "nexus/input/gamepad/mappings/SwitchJoyconRightMapping.h"
#include "nexus/input/gamepad/mappings/SwitchProMapping.h"
#include "nexus/input/gamepad/mappings/WiiRemoteMapping.h"
#include "nexus/input/gamepad/mappings/XInputMapping.h"
#include "platform/app/Gamepad.h"
#include "platform/display/GameInput.h"

// ---- state

void NxGamepad::construct(Int gamepadID, const Ref<NxGamepadManager>& owner,
                          std::optional<NxGamepadModel> value, std::optional<NxGamepadAttachment> extension) {
    buttons = rt::newArray<Ref<NxGamepadButton>>();
    _deadZone = app::gamepad::PressThreshold;
    axis = rt::newArray<Float>(std::vector<Float>(6, 0.0));
    deadZoneMode = NxGamepadDeadZoneMode::INDEPENDENT_AXES;
    id = gamepadID;
    manager = owner;
    connected = true;
    pressed = make<NxGamepadButtonList>(NxInputState::PRESSED, this);
    released = make<NxGamepadButtonList>(NxInputState::RELEASED, this);
    justPressed = make<NxGamepadButtonList>(NxInputState::JUST_PRESSED, this);
    justReleased = make<NxGamepadButtonList>(NxInputState::JUST_RELEASED, this);
    analog = make<NxGamepadAnalogList>(this);
    motion = make<NxGamepadMotionValueList>(this);
    pointer = make<NxGamepadPointerValueList>(this);
    // The attachment must be set before set_model runs, because createMappingForModel hands it to
    // the new mapping.
    attachment = extension.value_or(NxGamepadAttachment::NONE);
    set_model(value.value_or(NxGamepadModel::XINPUT));
    // Keeps the model chosen at construction; a later set_model changes only model and mapping.
    detectedModel = model;
}

void NxGamepad::destroy() {
    // The mapping and the device reference are kept, so axis queries still read the device after
    // this, while button queries see no buttons.
    connected = false;
    buttons = nullptr;
    axis = nullptr;
    manager.reset();
}

NxGamepadModel NxGamepad::set_model(NxGamepadModel value) {
    model = value;
    // Built anew on each call, even for the same model, so a mapping fetched earlier is no longer
    // the one in use.
    mapping = createMappingForModel(value);
    return value;
}

Ref<NxGamepadMapping> NxGamepad::createMappingForModel(NxGamepadModel value) const {
    switch (value) {
    case NxGamepadModel::LOGITECH:
        return make<LogitechMapping>(attachment);
    case NxGamepadModel::OUYA:
        return make<OUYAMapping>(attachment);
    case NxGamepadModel::PS4:
        return make<PS4Mapping>(attachment);
    case NxGamepadModel::PSVITA:
        return make<PSVitaMapping>(attachment);
    case NxGamepadModel::MAYFLASH_WII_REMOTE:
        return make<MayflashWiiRemoteMapping>(attachment);
    case NxGamepadModel::WII_REMOTE:
        return make<WiiRemoteMapping>(attachment);
    case NxGamepadModel::MFI:
        return make<MFiMapping>(attachment);
    case NxGamepadModel::SWITCH_PRO:
        return make<SwitchProMapping>(attachment);
    case NxGamepadModel::SWITCH_JOYCON_LEFT:
        return make<SwitchJoyconLeftMapping>(attachment);
    case NxGamepadModel::SWITCH_JOYCON_RIGHT:
        return make<SwitchJoyconRightMapping>(attachment);
    default: // XINPUT, UNKNOWN and any other index
        return make<XInputMapping>(attachment);
    }
}

Float NxGamepad::get_deadZone() const {
    // The weak reference is locked for the length of the read; once the manager is gone, the
    // gamepad's own dead zone applies.
    if (Ref<NxGamepadManager> owner = manager.lock(); owner && owner->globalDeadZone)
        return *owner->globalDeadZone;
    return _deadZone;
}

// ---- per-step update

void NxGamepad::update() {
    if (!_device || !buttons) return;
    const Float deadZone = get_deadZone();
    const Int count = _device->get_numControls();
    for (Int i = 0; i < count; ++i) {
        Ref<display::GameInputControl> control = _device->getControlAt(i);
        // A missing control reads as 0, which lets its button go like a control at rest.
        const Float value = control ? control->value : 0;
        Ref<NxGamepadButton> button = getButton(i);
        // This has to come before button->value is overwritten: a threshold crossing is found by
        // comparing the new value with the one from the last read.
        if (isAxisForAnalogStick(i)) handleAxisMove(i, value, button->value);
        button->value = value;
        const Float magnitude = std::abs(value);
        // Presses since the last read, each let go before the next one came (a hold carried
        // over a switch too, since a press is counted only from up).
        for (int taps = control ? control->takePresses() : 0; taps > 0; --taps) {
            // A press can follow another only after a release, so a button still down is let go
            // first. With a button up at the start, two presses counted and the value back at 0,
            // the calls are press, releaseTap, press, and then the releaseTap below.
            if (button->endsDown() || button->waitsForUp) button->releaseTap();
            button->press();
        }
        // Both comparisons are strict, so a value exactly at the dead zone leaves the button as it
        // was. With a dead zone of 0.15, a button that is down stays down at 0.15 and is let go at
        // 0.14.
        if (magnitude < deadZone) {
            if (button->endsDown() || button->waitsForUp) button->releaseTap();
        } else if (magnitude > deadZone && !button->endsDown()) {
            // A button still waiting for its up gets this call too; edgesToShow counts no edge for
            // that case.
            button->press();
        }
    }
    // Walks the button array and not the controls, since a stick's direction buttons can have raw
    // ids beyond the control count. It runs last, so that the presses and releases of this read
    // are already in when each button updates.
    for (size_t i = 0; i < buttons->size(); ++i)
        if (const auto& button = (*buttons)[i]) button->update();
}

Bool NxGamepad::edgesToShow() const {
    if (!buttons) return false;
    for (const auto& button : *buttons)
        if (button && button->edgesToShow()) return true;
    if (!_device) return false;
    const Float deadZone = get_deadZone();
    const Int count = _device->get_numControls();
    for (Int i = 0; i < count; ++i) {
        const Ref<display::GameInputControl> control = _device->getControlAt(i);
        if (!control) continue;
        // Only looks at the count; takePresses would use it up and the next update would miss
        // those presses.
        if (control->pressesSinceRead > 0) return true;
        // Reads the array directly because getButton would create the missing button, and a query
        // must not change the gamepad.
        const NxGamepadButton* button =
            static_cast<size_t>(i) < buttons->size() ? (*buttons)[static_cast<size_t>(i)].get() : nullptr;
        const Bool down = button && button->endsDown();
        const Float magnitude = std::abs(control->value);
        // Mirrors the tests in update and must change with them. With a dead zone of 0.15, a
        // button that is down shows an edge at 0.1 but not at 0.15, and one that is up shows an
        // edge at 0.2 unless it waits for its up.
        if (down ? magnitude < deadZone : magnitude > deadZone && !(button && button->waitsForUp))
            return true;
    }
    return false;
}

void NxGamepad::reset() {
    if (buttons)
        for (const auto& button : *buttons)
            if (button) button->reset();
    if (axis)
        for (Float& value : *axis)
            value = 0;
}

void NxGamepad::resetHeld() {
    if (buttons)
        for (const auto& button : *buttons)
            if (button) button->resetHeld();
    if (axis)
        for (Float& value : *axis)
            value = 0;
    if (!_device || !buttons) return;
    // A button pressed since the last read is down for the device, not yet for its button.
    const Float deadZone = get_deadZone();
    for (Int i = 0; i < _device->get_numControls(); ++i) {
        const Ref<display::GameInputControl> control = _device->getControlAt(i);
        if (!control) continue;
        // Left in place, the count would make the next update press the button on the new screen.
        control->takePresses(); // the old screen's
        // getButton creates the button if needed, so that even a control never read before has
        // somewhere to keep the wait.
        if (std::abs(control->value) > deadZone)
            if (Ref<NxGamepadButton> button = getButton(i)) button->waitsForUp = true;
    }
}

void NxGamepad::letGo() {
    if (!buttons) return;
    for (const auto& button : *buttons)
        if (button) button->letGo();
}

// ---- queries

Ref<NxGamepadButton> NxGamepad::getButton(Int rawID) {
    if (rawID < 0 || !buttons) return nullptr;
    const size_t index = static_cast<size_t>(rawID);
    // Growing leaves null gaps: asking for id 20 in an array of 8 gives 21 slots, with 8 to 19
    // null and 20 filled below. The resize comes before the reference is taken, since it may move
    // the elements.
    if (index >= buttons->size()) buttons->resize(index + 1);
    Ref<NxGamepadButton>& button = (*buttons)[index];
    if (!button) button = make<NxGamepadButton>(rawID);
    return button;
}

Bool NxGamepad::anyButton(NxInputState state) const {
    if (!buttons) return false;
    // Axis controls and stick directions have buttons as well, so a tilted stick can match here
    // without any physical button.
    for (const auto& button : *buttons)
        if (button && button->hasState(state)) return true;
    return false;
}

Bool NxGamepad::anyInput() const {
    if (anyButton(NxInputState::PRESSED)) return true;
    if (axis)
        for (Float value : *axis)
            if (value != 0) return true;
    return false;
}

Bool NxGamepad::rawHasState(Int rawID, NxInputState state) const {
    // Makes no button, unlike getButton: a raw id without one matches no state, not even RELEASED.
    if (!buttons || rawID < 0 || static_cast<size_t>(rawID) >= buttons->size()) return false;
    const auto& button = (*buttons)[static_cast<size_t>(rawID)];
    return button && button->hasState(state);
}

Bool NxGamepad::checkButtonArrayState(const ArrayRef<Int>& ids, NxInputState state) const {
    if (!ids) return false;
    for (Int logical : *ids) {
        // ANY and NONE are conditions on all buttons together, so they are handled before the
        // mapping is asked for a raw id. One match is enough: a list of A and NONE with PRESSED
        // holds when A is pressed or when nothing is. An empty list never matches.
        if (logical == NxGamepadInputID::ANY) {
            if (anyButton(state)) return true;
        } else if (logical == NxGamepadInputID::NONE) {
            if (!anyButton(state)) return true;
        } else if (rawHasState(mapping->getRawID(logical), state)) {
            return true;
        }
    }
    return false;
}

Int NxGamepad::firstJustPressedRawID() const {
    if (!buttons) return -1;
    // The array is in raw id order, so the lowest id wins, not the earliest press: with 3 and 7
    // both just pressed, the answer is 3.
    for (const auto& button : *buttons)
        if (button && button->current == NxInputState::JUST_PRESSED) return button->ID;
    return -1;
}

// ---- axis values

Float NxGamepad::getAxisValue(Int axisID) const {
    if (axisID == -1) return 0;
    Float value = 0;
    // Read from the control itself, so the value can be newer than the one update stored in the
    // button.
    if (_device && _device->enabled && axisID >= 0 && axisID < _device->get_numControls())
        if (Ref<display::GameInputControl> control = _device->getControlAt(axisID)) value = control->value;
    // Only stick axes are flipped; the value of another control, such as a trigger, keeps its sign
    // whatever the mapping says about it.
    if ((isAxisOf(mapping->leftStick.get(), axisID) || isAxisOf(mapping->rightStick.get(), axisID)) &&
        mapping->isAxisFlipped(axisID))
        value = -value;
    return value;
}

Float NxGamepad::getAnalogAxisValueIndependent(Int axisID) const {
    const Float value = getAxisValue(axisID);
    // The value is cut off, not rescaled: with a dead zone of 0.15, 0.15 gives 0 and 0.16 gives
    // 0.16.
    return std::abs(value) > get_deadZone() ? value : 0;
}

Float NxGamepad::getAnalogAxisValueCircular(const Ref<NxGamepadAnalogStick>& stick, Int axisID) const {
    if (!stick) return 0;
    const Float x = getAxisValue(stick->x);
    const Float y = getAxisValue(stick->y);
    // The length of the whole stick vector decides for both axes. With x and y at 0.12 and a dead
    // zone of 0.15, the length is about 0.17, so both values pass, where the independent test
    // would give 0 for each.
    return std::sqrt(x * x + y * y) > get_deadZone() ? getAxisValue(axisID) : 0;
}

Float NxGamepad::getAnalogXAxisValue(const Ref<NxGamepadAnalogStick>& stick) const {
    if (!stick) return 0;
    return deadZoneMode == NxGamepadDeadZoneMode::CIRCULAR ? getAnalogAxisValueCircular(stick, stick->x)
                                                           : getAnalogAxisValueIndependent(stick->x);
}

Float NxGamepad::getAnalogYAxisValue(const Ref<NxGamepadAnalogStick>& stick) const {
    if (!stick) return 0;
    return deadZoneMode == NxGamepadDeadZoneMode::CIRCULAR ? getAnalogAxisValueCircular(stick, stick->y)
                                                           : getAnalogAxisValueIndependent(stick->y);
}

Float NxGamepad::getYAxisRaw(const Ref<NxGamepadAnalogStick>& stick) const {
    // The dead zone and the mapping's flip are applied here too.
    return getAnalogYAxisValue(stick);
}

Float NxGamepad::getAxis(Int logicalID) const {
    return getAnalogAxisValueIndependent(mapping->getRawID(logicalID));
}

// ---- stick directions

Bool NxGamepad::isAxisForAnalogStick(Int axisID) const {
    return isAxisOf(mapping->leftStick.get(), axisID) || isAxisOf(mapping->rightStick.get(), axisID);
}

void NxGamepad::handleAxisMove(Int axisID, Float newValue, Float oldValue) {
    // Both values are flipped, so that old and new are compared in the same orientation. On a
    // flipped y axis, a move from 0.2 to 0.8 becomes one from -0.2 to -0.8 and goes to the up
    // direction.
    if (mapping->isAxisFlipped(axisID)) {
        newValue = -newValue;
        oldValue = -oldValue;
    }
    Ref<NxGamepadAnalogStick> stick;
    if (isAxisOf(mapping->leftStick.get(), axisID))
        stick = mapping->leftStick;
    else if (isAxisOf(mapping->rightStick.get(), axisID))
        stick = mapping->rightStick;
    // This stops the direction buttons only; update still presses the axis control's own button
    // past the dead zone.
    if (!stick || stick->mode == NxAnalogToDigitalMode::ONLY_ANALOG) return;
    // Both signs are tried because one read can jump across the centre. On the x axis with a
    // threshold of 0.5, a move from 0.9 to -0.9 releases right in the first call and presses left
    // in the second.
    handleAxisMoveSub(stick, axisID, newValue, oldValue, 1);
    handleAxisMoveSub(stick, axisID, newValue, oldValue, -1);
}

void NxGamepad::handleAxisMoveSub(const Ref<NxGamepadAnalogStick>& stick, Int axisID, Float value,
                                  Float oldValue, Int sign) {
    if (!stick) return;
    // Stays -1 when the stick has no button for the direction; getButton then returns null and
    // nothing is pressed.
    Int direction = -1;
    if (axisID == stick->x)
        direction = sign < 0 ? stick->rawLeft : stick->rawRight;
    else if (axisID == stick->y)
        direction = sign < 0 ? stick->rawUp : stick->rawDown;
    const Float threshold = stick->digitalThreshold;
    // Multiplying by the sign turns the chosen direction positive, so one pair of tests serves
    // both halves of the axis.
    const Float now = value * sign;
    const Float before = oldValue * sign;
    // Acts on a crossing only, so a stick held over does not press again at each step. A value
    // exactly at the threshold counts as not pressed: with 0.5, a move from 0.5 to 0.6 presses and
    // one from 0.6 to 0.5 releases.
    if (now > threshold && before <= threshold) {
        if (Ref<NxGamepadButton> button = getButton(direction)) button->press();
    } else if (now <= threshold && before > threshold) {
        if (Ref<NxGamepadButton> button = getButton(direction)) button->release();
    }
}

RT_REFLECT(NxGamepad, "nexus.input.gamepad.NxGamepad", rt::Object) {
    r.field("id", &NxGamepad::id);
    // Registered with its setter, since a plain write to model would leave the old mapping in
    // place.
    r.property("model", &NxGamepad::model, &NxGamepad::set_model);
    r.field("detectedModel", &NxGamepad::detectedModel);
    r.field("mapping", &NxGamepad::mapping);
    r.field("connected", &NxGamepad::connected);
    r.field("attachment", &NxGamepad::attachment);
    r.computed("deadZone", &NxGamepad::get_deadZone, nullptr);
    r.field("deadZoneMode", &NxGamepad::deadZoneMode);
    r.field("pressed", &NxGamepad::pressed);
    r.field("released", &NxGamepad::released);
    r.field("justPressed", &NxGamepad::justPressed);
    r.field("justReleased", &NxGamepad::justReleased);
    r.field("analog", &NxGamepad::analog);
    r.field("motion", &NxGamepad::motion);
    r.field("pointer", &NxGamepad::pointer);
    r.field("axis", &NxGamepad::axis);
    r.field("buttons", &NxGamepad::buttons);
    r.method("update", &NxGamepad::update);
    r.method("reset", &NxGamepad::reset);
    r.method("resetHeld", &NxGamepad::resetHeld);
    r.method("letGo", &NxGamepad::letGo);
    r.method("destroy", &NxGamepad::destroy);
    // The default is given again here because a member function pointer does not carry C++ default
    // arguments.
    r.method("anyButton", &NxGamepad::anyButton, rt::defaults(NxInputState::PRESSED));
    r.method("anyInput", &NxGamepad::anyInput);
    r.method("firstJustPressedRawID", &NxGamepad::firstJustPressedRawID);
    r.method("getAxis", &NxGamepad::getAxis);
    r.method("getAxisValue", &NxGamepad::getAxisValue);
}
