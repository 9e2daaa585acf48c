#pragma once
// The one table from SDL keys to the framework's key codes and character codes.
// Both the SDL backend and the headless backend translate keys through it.

#include <optional>

#include "platform/app/EventSink.h"

namespace app {

struct KeyModifiers {
    bool shift = false, ctrl = false, alt = false, capsLock = false;
};

// A key as SDL reports it (keycode, scancode, modifier mask). Keys the framework has
// no code for give nothing. The keycode decides first, so letters follow the
// keyboard layout; the scancode serves keys whose keycode the table does not know.
std::optional<KeyInfo> keyFromSdl(int sdlKeycode, int sdlScancode, unsigned sdlMod);

// A key by the framework's code, as a script names it. location -1 takes the first key
// with that code (left shift, the main Enter); 3 picks the keypad's.
std::optional<KeyInfo> keyFromCode(int keyCode, KeyModifiers mods = {}, int location = -1);

} // namespace app
