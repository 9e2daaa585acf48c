#pragma once
// One touch point: a pointer with a press state whose id is the platform's touch point id.
// It remembers where and when its last press was seen, and lists a swipe at each release.

#include "nexus/input/INxInput.h"
#include "nexus/input/NxInput.h"
#include "nexus/input/mouse/NxPointer.h"
#include "platform/display/Point.h"

class NxTouch : public NxPointer, public INxInput {
    RT_CLASS(NxTouch)

    Ref<NxInput> input;
    Ref<display::Point> flashPoint;         // scratch for the stage-to-game conversion
    NxPoint* justPressedPosition = nullptr; // pooled; the screen position at the last press seen
    Int justPressedTimeInTicks = -1;

    void construct(Int x = 0, Int y = 0, Int pointID = 0);

    // Takes a stage position: converted into the game object's space, then into game pixels.
    void setXY(Int x, Int y);
    void recycle(Int x, Int y, Int pointID);
    void update();
    void destroy();

    Bool get_justReleased() const override { return input && input->get_justReleased(); }
    Bool get_pressed() const override { return input && input->get_pressed(); }
    Bool get_justPressed() const override { return input && input->get_justPressed(); }
};
