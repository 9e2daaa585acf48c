#pragma once
// The engine's keyboard (NxG::keys): one input per named key, the four key lists with a
// property per key, and a table that corrects the codes some platforms report for a few
// keys (keyed by the event's character code and key code joined by "_").

#include <string>
#include <unordered_map>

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
    void onKeyDown(display::KeyboardEvent& event) override { NxKeyManager::onKeyDown(event); }
    // The corrected code when the table has the event's character and key code, else the key code.
    Int resolveKeyCode(display::KeyboardEvent& event) override;
};
