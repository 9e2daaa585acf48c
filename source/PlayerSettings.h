#pragma once
// The players and their controls. Every screen reads player one's; player two exists only
// while two gamepads are active, and nothing reads it.

#include "runtime/Reflect.h"
#include "source/Controls.h"

class PlayerSettings : public rt::Object {
    RT_CLASS(PlayerSettings)

    Int id = 0;
    Ref<Controls> controls; // named "player" + id; bound from the save NxG::save holds now

    static Int numPlayers;
    static Ref<PlayerSettings> player1;
    static Ref<PlayerSettings> player2;

    void construct(Int id, KeyboardScheme scheme);

    // Creates the players that do not exist yet and gives each active gamepad its default
    // layout. A gamepad id that holds no gamepad (after a pad was unplugged) is skipped
    // with a trace.
    static void init();
};
