#pragma once
// The debugger overlay: a plain container for the debugger's windows. Nothing in the game
// makes one; it can be made by name.

#include "platform/display/Sprite.h"

class NxDebugger : public display::Sprite {
    RT_CLASS(NxDebugger)
};
