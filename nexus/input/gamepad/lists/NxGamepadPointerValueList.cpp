/*
 * Reads the pointer axes from the gamepad on demand, gated by the mapping's supportsPointer flag.
 * A lost gamepad, an absent mapping or a model without a pointer makes getAxis, and with it X and
 * Y, give 0.
 */
#include "nexus/input/gamepad/lists/NxGamepadPointerValueList.h"

#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"

void NxGamepadPointerValueList::construct(NxGamepad* owner) {
    if (owner) gamepad = owner->selfAs<NxGamepad>();
}

Bool NxGamepadPointerValueList::get_isSupported() const {
    const Ref<NxGamepad> pad = gamepad.lock();
    return pad && pad->mapping && pad->mapping->supportsPointer;
}

Float NxGamepadPointerValueList::getAxis(Int id) const {
    const Ref<NxGamepad> pad = gamepad.lock();
    // Any id passed in is subject to the pointer check, so even a trigger id reads 0 here on a
    // model without a pointer.
    return pad && get_isSupported() ? pad->getAxis(id) : 0;
}

Float NxGamepadPointerValueList::get_X() const {
    return getAxis(NxGamepadInputID::POINTER_X);
}

Float NxGamepadPointerValueList::get_Y() const {
    return getAxis(NxGamepadInputID::POINTER_Y);
}

RT_REFLECT(NxGamepadPointerValueList, "nexus.input.gamepad.lists.NxGamepadPointerValueList", rt::Object) {
    r.computed("isSupported", &NxGamepadPointerValueList::get_isSupported, nullptr);
    r.computed("X", &NxGamepadPointerValueList::get_X, nullptr);
    r.computed("Y", &NxGamepadPointerValueList::get_Y, nullptr);
    r.method("getAxis", &NxGamepadPointerValueList::getAxis);
}
