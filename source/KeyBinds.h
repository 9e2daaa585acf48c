#pragma once
// The player's key and gamepad-button bindings, kept as names in nine keys of the settings
// store ("upBind" ... "killBind"), the flag that says whether the gamepad bindings are the
// ones in use, and the rule that keeps every key to one action: a direction takes neither a
// key the game keeps for something else (the arrows of the other directions, confirming, going
// back, reset, giving up, the chart editor, the icon swap, the HUD, the volume) nor a key
// another direction holds.

#include <optional>
#include <string>
#include <vector>

#include "runtime/Dynamic.h"
#include "runtime/Numbers.h"

class KeyBinds {
public:
    KeyBinds() = delete;

    using Binding = std::optional<std::string>; // null: no binding

    // Not stored: set from the gamepad manager by every VeskEngineData::initSave.
    static Bool gamepad;

    // Fills the missing binding keys with their defaults, one trace line each, puts a binding
    // that is not a string (a hostile or broken save) and a keyboard direction bound to a
    // keypad key back to its default, and gives a direction whose key another direction holds
    // or the game keeps (a store of an older version) a key of its own, with a trace line, as
    // it puts a reset key on an arrow or a key the game keeps back to R. Does not flush. A
    // store mended traces nothing more, so a start that reads its bindings twice says once
    // what it mended.
    static void mendBindings();
    // mendBindings, then a trace of the four keyboard directions: once for the settings read
    // (VeskEngineData::initSave) and once for a rebinding, not at every read of the bindings.
    static void keyCheck();

    // The key (button) code a saved name binds, in any letter case; NONE (-1) for a name that
    // binds nothing (unknown, or ANY).
    static Int code(const std::string& name, Bool pad);
    // Whether a row binds the key of that name.
    static Bool held(const std::vector<Binding>& rows, const std::string& name, Bool pad);
    // The defaults of the four directions in row order (LEFT, DOWN, UP, RIGHT).
    static const std::vector<std::string>& defaults(Bool pad);
    // What the game keeps the key (or, with pad, the button) of that name for, when the
    // direction of row (0 LEFT ... 3 RIGHT) may not take it: "the UP notes", "reset", ...
    // The reset key is the store's "killBind" (R when it holds none).
    static std::optional<std::string> keptFor(const std::string& name, size_t row, Bool pad);
    // keptFor for a binding the player makes: the direction's own arrow is refused too, since
    // it plays the direction's notes already and would leave the direction without a key of
    // its own (a store that holds it keeps it).
    static std::optional<std::string> keptForRebinding(const std::string& name, size_t row, Bool pad);
    // keptFor when forDirection; else what the reset key may not take: an arrow (row past the
    // four) or a kept key but R, since giving up is what reset does.
    static std::optional<std::string> keptUse(const std::string& name, size_t row, Bool pad,
                                              Bool forDirection);
    // A key the direction of row may take that no row holds: its default, another direction's
    // default, else the first free letter (face button, shoulder).
    static std::string freeKey(const std::vector<Binding>& rows, size_t row, Bool pad);
    // Gives every row without a key, with a key the game keeps, or with one an earlier row
    // holds, a free key; true when a row changed. A name that binds nothing stays.
    static Bool mend(std::vector<Binding>& rows, Bool pad);
};
