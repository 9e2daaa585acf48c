#include "nexus/input/gamepad/lists/NxBaseGamepadList.h"

#include "nexus/input/gamepad/NxGamepad.h"

void NxBaseGamepadList::construct(NxInputState state, NxGamepad* owner) {
    status = state;
    gamepad = owner;
}

Bool NxBaseGamepadList::get_ANY() const {
    return gamepad->anyButton(status);
}

RT_REFLECT(NxBaseGamepadList, "nexus.input.gamepad.lists.NxBaseGamepadList", rt::Object) {
    r.field("status", &NxBaseGamepadList::status);
    r.computed("ANY", &NxBaseGamepadList::get_ANY, nullptr);
}
