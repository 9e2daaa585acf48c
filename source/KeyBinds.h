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

    // A settings value as a trace shows it: a short string in quotes; otherwise its type and a
    // short prefix of its text (a container gives its size instead), so a huge value costs a
    // line, not its whole text.
    static std::string traceText(const rt::Dynamic& value);
};
