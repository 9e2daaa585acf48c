#pragma once

#include "nexus/util/INxDestroyable.h"

// What every input manager offers the engine; the game object and the input list call these
// in a fixed order (update once per step, the focus pair only while the game pauses on focus loss).
class INxInputManager : public INxDestroyable {
public:
    virtual void reset() = 0;
    virtual void update() = 0;
    virtual void onFocus() = 0;
    virtual void onFocusLost() = 0;
    // Whether input taken has yet to show in an update (NxInput::edgesToShow): a close waits
    // for it.
    virtual bool edgesToShow() const { return false; }
};
