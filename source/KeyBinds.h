#pragma once
// The player's key and gamepad-button bindings, kept as names in nine keys of the settings
// store ("upBind" ... "killBind"), and the flag that says whether the gamepad bindings are the
// ones in use.

#include <string>

#include "runtime/Dynamic.h"
#include "runtime/Numbers.h"

class KeyBinds {
public:
    KeyBinds() = delete;

    // Not stored: set from the gamepad manager by every VeskEngineData::initSave.
    static Bool gamepad;

    // Fills the missing binding keys with their defaults, one trace line each, puts a binding
    // that is not a string (a hostile or broken save) and a keyboard direction bound to a
    // keypad key back to its default; then traces the four keyboard directions. Does not flush.
    static void keyCheck();
};
