#pragma once
// The engine's built-in typing sound: a short key click from the default asset pack.

#include <string>

#include "platform/display/Sound.h"

class TypeSound {
public:
    static constexpr const char* ID = "nexus/sounds/type.ogg";

    // A new handle on the sound, or null when the pack does not hold it.
    static Ref<display::Sound> create();
};
