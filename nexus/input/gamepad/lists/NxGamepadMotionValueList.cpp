/*
 * Reads the tilt axes from the gamepad on demand, gated by the mapping's supportsMotion flag. The
 * named getters go through getAxis, which gives 0 when the gamepad is gone, has no mapping or has
 * a model without motion.
 */
#include "nexus/input/gamepad/lists/NxGamepadMotionValueList.h"

#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"

void NxGamepadMotionValueList::construct(NxGamepad* owner) {
    if (owner) gamepad = owner->selfAs<NxGamepad>();
}

Bool NxGamepadMotionValueList::get_isSupported() const {
    const Ref<NxGamepad> pad = gamepad.lock();
    return pad && pad->mapping && pad->mapping->supportsMotion;
}

Float NxGamepadMotionValueList::getAxis(Int id) const {
    const Ref<NxGamepad> pad = gamepad.lock();
    // The gate depends on the model and not on the id, so an id other than the tilt axes is held
    // back too. The local reference keeps the gamepad alive while get_isSupported locks it again.
    return pad && get_isSupported() ? pad->getAxis(id) : 0;
}

Float NxGamepadMotionValueList::get_TILT_PITCH() const {
    return getAxis(NxGamepadInputID::TILT_PITCH);
}

Float NxGamepadMotionValueList::get_TILT_ROLL() const {
    return getAxis(NxGamepadInputID::TILT_ROLL);
}

RT_REFLECT(NxGamepadMotionValueList, "nexus.input.gamepad.lists.NxGamepadMotionValueList", rt::Object) {
    r.computed("isSupported", &NxGamepadMotionValueList::get_isSupported, nullptr);
    r.computed("TILT_PITCH", &NxGamepadMotionValueList::get_TILT_PITCH, nullptr);
    r.computed("TILT_ROLL", &NxGamepadMotionValueList::get_TILT_ROLL, nullptr);
    r.method("getAxis", &NxGamepadMotionValueList::getAxis);
}
