#pragma once
// The engine's keyboard (NxG::keys): one input per named key, the four key lists with a
// property per key, and a table that corrects the codes some platforms report for a few
// keys (keyed by the event's character code and key code joined by "_").
//
// While a text field has the keyboard focus (textFocus, set by the widget kit above the engine),
// the keys it types are its own: the engine's global keys (the sound tray's) ask
// releasedForGame, which leaves out every key that went down while a field had the focus.

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "nexus/input/keyboard/NxKeyList.h"
#include "nexus/input/keyboard/NxKeyManager.h"

class NxKeyboard : public NxKeyManager {
    RT_CLASS(NxKeyboard)

    Ref<NxKeyList> pressed;
    Ref<NxKeyList> justPressed;
    Ref<NxKeyList> released;
    Ref<NxKeyList> justReleased;
    std::unordered_map<std::string, Int> _nativeCorrection;

    void construct();

    void onKeyUp(display::KeyboardEvent& event) override { NxKeyManager::onKeyUp(event); }
    // A text field of a kit above the engine has the keyboard focus.
    static inline Bool textFocus = false;

    void onKeyDown(display::KeyboardEvent& event) override;
    // The corrected code when the table has the event's character and key code, else the key code.
    Int resolveKeyCode(display::KeyboardEvent& event) override;
    // Whether one of the keys was just released and is the game's: no text field has the focus
    // now, nor had it when the key went down.
    Bool releasedForGame(const ArrayRef<Int>& keys) const;

private:
    std::unordered_set<Int> _typed; // keys that went down into a focused text field
};
