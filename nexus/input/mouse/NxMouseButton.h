#pragma once
// One mouse button: an input that also records where and when it was last pressed and, at
// each release seen, lists the gesture in NxG::swipes.

#include "nexus/input/NxInput.h"
#include "nexus/math/NxPoint.h"
#include "nexus/util/INxDestroyable.h"

namespace display {
class Event;
}

class NxMouseButton : public NxInput, public INxDestroyable {
    RT_CLASS(NxMouseButton)

    static constexpr Int LEFT = -1;
    static constexpr Int MIDDLE = -2;
    static constexpr Int RIGHT = -3;

    NxPoint* justPressedPosition = nullptr; // pooled; the mouse's screen position at the last press
    Int justPressedTimeInTicks = -1;        // NxG::game->ticks at the last press

    void construct(Int id = 0);

    // Press and release while NxG::mouse is enabled; the event is not read.
    void onDown(display::Event& event);
    void onUp(display::Event* event = nullptr);
    void update() override;
    void destroy() override;

    // The button of NxG::mouse with the id, or null.
    static Ref<NxMouseButton> getByID(Int id);
};
