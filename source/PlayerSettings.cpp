/*
 * Keeps the shared player slots and hands out the gamepad layouts. init may run again: a player
 * that exists is kept, while the default layouts are added anew on each call for the gamepads
 * counted as active.
 */
#include "source/PlayerSettings.h"

#include "nexus/NxG.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "runtime/Error.h"

Int PlayerSettings::numPlayers = 0;
Ref<PlayerSettings> PlayerSettings::player1;
Ref<PlayerSettings> PlayerSettings::player2;

namespace {
void addDefaultLayout(const Ref<PlayerSettings>& player, Int gamepadID) {
    // The caller goes by a count of active pads, which does not tell their ids: one active pad may
    // sit at id 1 and leave id 0 empty.
    if (!NxG::gamepads->getByID(gamepadID)) {
        TRACE("No gamepad at id ", gamepadID, ": its default layout is not bound");
        return;
    }
    player->controls->addDefaultGamepad(gamepadID);
}
} // namespace

void PlayerSettings::construct(Int playerID, KeyboardScheme scheme) {
    id = playerID;
    controls = make<Controls>("player" + rt::intToString(id), scheme);
}

void PlayerSettings::init() {
    if (!player1) {
        player1 = make<PlayerSettings>(0, KeyboardScheme::Solo());
        ++numPlayers;
    }
    // Without a gamepad manager the count is 0, so addDefaultLayout, which uses the manager
    // unchecked, is not reached.
    const Int active = NxG::gamepads ? NxG::gamepads->get_numActiveGamepads() : 0;
    if (active >= 1) addDefaultLayout(player1, 0);
    if (active >= 2) {
        if (!player2) {
            player2 = make<PlayerSettings>(1, KeyboardScheme::None());
            ++numPlayers;
        }
        addDefaultLayout(player2, 1);
    }
}

RT_REFLECT(PlayerSettings, "PlayerSettings", rt::Object) {
    r.field("id", &PlayerSettings::id);
    r.field("controls", &PlayerSettings::controls);
    r.staticField("numPlayers", &PlayerSettings::numPlayers);
    r.staticField("player1", &PlayerSettings::player1);
    r.staticField("player2", &PlayerSettings::player2);
}
