/*
 * Bundles three stick lists for one gamepad, handing the owner to each and keeping no reference
 * itself. The two state lists are of one class and differ only in the state they are made with.
 */
#include "nexus/input/gamepad/lists/NxGamepadAnalogList.h"

void NxGamepadAnalogList::construct(NxGamepad* owner) {
    value = make<NxGamepadAnalogValueList>(owner);
    justMoved = make<NxGamepadAnalogStateList>(NxInputState::JUST_PRESSED, owner);
    justReleased = make<NxGamepadAnalogStateList>(NxInputState::JUST_RELEASED, owner);
}

RT_REFLECT(NxGamepadAnalogList, "nexus.input.gamepad.lists.NxGamepadAnalogList", rt::Object) {
    r.field("value", &NxGamepadAnalogList::value);
    r.field("justMoved", &NxGamepadAnalogList::justMoved);
    r.field("justReleased", &NxGamepadAnalogList::justReleased);
}
