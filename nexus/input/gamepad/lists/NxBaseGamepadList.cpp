/*
 * Ties a button list to one state and one gamepad, and answers whether some button is in that
 * state by asking the gamepad at each read.
 */
#include "nexus/input/gamepad/lists/NxBaseGamepadList.h"

#include "nexus/input/gamepad/NxGamepad.h"

void NxBaseGamepadList::construct(NxInputState state, NxGamepad* owner) {
    status = state;
    // Without an owner the weak reference stays empty, and get_ANY answers false.
    if (owner) gamepad = owner->selfAs<NxGamepad>();
}

Bool NxBaseGamepadList::get_ANY() const {
    const Ref<NxGamepad> pad = gamepad.lock();
    return pad && pad->anyButton(status);
}

RT_REFLECT(NxBaseGamepadList, "nexus.input.gamepad.lists.NxBaseGamepadList", rt::Object) {
    r.field("status", &NxBaseGamepadList::status);
    r.computed("ANY", &NxBaseGamepadList::get_ANY, nullptr);
}
