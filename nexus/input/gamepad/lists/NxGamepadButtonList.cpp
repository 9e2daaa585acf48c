/*
 * Answers whether a logical input has the list's status by translating it to a raw id and asking
 * the gamepad.
 */
#include "nexus/input/gamepad/lists/NxGamepadButtonList.h"

#include "nexus/input/gamepad/NxGamepad.h"

Bool NxGamepadButtonList::check(Int id) const {
    const Ref<NxGamepad> pad = gamepad.lock();
    // A lost gamepad or an absent mapping gives false before any translation.
    return pad && pad->mapping && pad->rawHasState(pad->mapping->getRawID(id), status);
}

RT_REFLECT(NxGamepadButtonList, "nexus.input.gamepad.lists.NxGamepadButtonList", NxBaseGamepadList) {
#define NX_GAMEPAD_BUTTON_PROPERTY(name) r.computed(#name, &NxGamepadButtonList::get_##name, nullptr);
    NX_GAMEPAD_BUTTON_IDS(NX_GAMEPAD_BUTTON_PROPERTY)
#undef NX_GAMEPAD_BUTTON_PROPERTY
}
