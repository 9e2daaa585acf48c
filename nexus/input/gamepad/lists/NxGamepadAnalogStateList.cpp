/*
 * Answers whether a stick's axes are in the list's state. The named getters pass a logical stick
 * id to checkX, checkY or checkXY, which find the stick through the gamepad's mapping and test its
 * raw axis ids with checkRaw. Nothing is cached, so a change of mapping shows at the next read.
 */
#include "nexus/input/gamepad/lists/NxGamepadAnalogStateList.h"

#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"

using ID = NxGamepadInputID;

void NxGamepadAnalogStateList::construct(NxInputState state, NxGamepad* owner) {
    if (owner) gamepad = owner->selfAs<NxGamepad>();
    status = state;
}

// Takes the state as an argument instead of using the list's own, because checkXY also has to test
// for the rest states.
Bool NxGamepadAnalogStateList::checkRaw(Int rawID, NxInputState state) const {
    const Ref<NxGamepad> pad = gamepad.lock();
    return pad && pad->rawHasState(rawID, state);
}

namespace {

// Null when the gamepad is gone, has no mapping, or its mapping gives no stick for the id; the
// checks turn each of these into false.
Ref<NxGamepadAnalogStick> stickOf(const WeakRef<NxGamepad>& gamepad, Int id) {
    const Ref<NxGamepad> pad = gamepad.lock();
    return pad && pad->mapping ? pad->mapping->getAnalogStick(id) : nullptr;
}

} // namespace

Bool NxGamepadAnalogStateList::checkX(Int id) const {
    Ref<NxGamepadAnalogStick> stick = stickOf(gamepad, id);
    return stick && checkRaw(stick->x, status);
}

Bool NxGamepadAnalogStateList::checkY(Int id) const {
    Ref<NxGamepadAnalogStick> stick = stickOf(gamepad, id);
    return stick && checkRaw(stick->y, status);
}

// With JUST_PRESSED: x just pressed and y released gives true, x just pressed and y held gives
// false. With JUST_RELEASED: x just released while y is still held gives false, and true comes
// when the last axis returns.
Bool NxGamepadAnalogStateList::checkXY(Int id) const {
    Ref<NxGamepadAnalogStick> stick = stickOf(gamepad, id);
    if (!stick) return false;
    const Bool xs = checkRaw(stick->x, status);
    const Bool ys = checkRaw(stick->y, status);
    if (xs && ys) return true;
    // JUST_RELEASED counts as rest too, so a stick whose x leaves the dead zone in the step in
    // which y returns to it still counts as just moved.
    auto atRest = [this](Int axis) {
        return checkRaw(axis, NxInputState::RELEASED) || checkRaw(axis, NxInputState::JUST_RELEASED);
    };
    if (xs) return atRest(stick->y);
    if (ys) return atRest(stick->x);
    return false;
}

Bool NxGamepadAnalogStateList::get_LEFT_STICK() const {
    return checkXY(ID::LEFT_ANALOG_STICK);
}
Bool NxGamepadAnalogStateList::get_LEFT_STICK_X() const {
    return checkX(ID::LEFT_ANALOG_STICK);
}
Bool NxGamepadAnalogStateList::get_LEFT_STICK_Y() const {
    return checkY(ID::LEFT_ANALOG_STICK);
}
Bool NxGamepadAnalogStateList::get_RIGHT_STICK() const {
    return checkXY(ID::RIGHT_ANALOG_STICK);
}
Bool NxGamepadAnalogStateList::get_RIGHT_STICK_X() const {
    return checkX(ID::RIGHT_ANALOG_STICK);
}
Bool NxGamepadAnalogStateList::get_RIGHT_STICK_Y() const {
    return checkY(ID::RIGHT_ANALOG_STICK);
}

// The six stick queries are registered as computed values, worked out at each read; the checks are
// registered too, for callers that have an id.
RT_REFLECT(NxGamepadAnalogStateList, "nexus.input.gamepad.lists.NxGamepadAnalogStateList", rt::Object) {
    r.field("status", &NxGamepadAnalogStateList::status);
    r.computed("LEFT_STICK", &NxGamepadAnalogStateList::get_LEFT_STICK, nullptr);
    r.computed("LEFT_STICK_X", &NxGamepadAnalogStateList::get_LEFT_STICK_X, nullptr);
    r.computed("LEFT_STICK_Y", &NxGamepadAnalogStateList::get_LEFT_STICK_Y, nullptr);
    r.computed("RIGHT_STICK", &NxGamepadAnalogStateList::get_RIGHT_STICK, nullptr);
    r.computed("RIGHT_STICK_X", &NxGamepadAnalogStateList::get_RIGHT_STICK_X, nullptr);
    r.computed("RIGHT_STICK_Y", &NxGamepadAnalogStateList::get_RIGHT_STICK_Y, nullptr);
    r.method("checkRaw", &NxGamepadAnalogStateList::checkRaw);
    r.method("checkX", &NxGamepadAnalogStateList::checkX);
    r.method("checkY", &NxGamepadAnalogStateList::checkY);
    r.method("checkXY", &NxGamepadAnalogStateList::checkXY);
}
