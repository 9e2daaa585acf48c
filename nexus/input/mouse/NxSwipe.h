#pragma once
// One finished press-and-release of a mouse button or a touch: where it started and ended on
// the screen and at which game ticks. Listed in NxG::swipes for the step in which it ended.

#include "nexus/math/NxPoint.h"

class NxPointer;

class NxSwipe : public rt::Object {
    RT_CLASS(NxSwipe)

    Int ID = 0; // the touch point id, or the mouse button's id (-1 left, -2 middle, -3 right)
    // The presser's own point (not a copy): it moves again when the same button or touch is
    // pressed later. The pool owns it.
    NxPoint* startPosition = nullptr;
    // The screen position at the release; the swipe's own point, released with the swipe.
    Ref<NxPoint> endPosition;
    Int _startTimeInTicks = 0;
    Int _endTimeInTicks = 0; // NxG::game->ticks when the swipe was made

    void construct(Int id = 0, NxPoint* startPosition = nullptr, Ref<NxPoint> endPosition = nullptr,
                   Int startTimeInTicks = 0);

    // Lists in NxG::swipes the swipe of a release seen now: from the start point and time
    // to the pointer's screen position on the main camera.
    static void recordRelease(Int id, NxPointer& pointer, NxPoint* startPosition, Int startTimeInTicks);
};
