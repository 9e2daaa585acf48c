#pragma once
// A named list of frame indices played at a frame rate, once or looped, forwards or
// backwards. New animations are finished and paused until their first play.
//
// The controller's finish callback runs once per run: when the advance, or a play with no
// delay, finishes the animation; assigning curFrame while it stays finished does not call
// it again (screens switch state from it).

#include "nexus/animation/NxBaseAnimation.h"
#include "runtime/Array.h"

class NxAnimation : public NxBaseAnimation {
    RT_CLASS(NxAnimation)

    Float frameRate = 0;
    Int curFrame = 0; // position within frames
    Float delay = 0;  // seconds per frame; 0 never advances
    Bool finished = true;
    Bool paused = true;
    Bool looped = true;
    Bool reversed = false;
    Bool flipX = false;
    Bool flipY = false;
    ArrayRef<Int> frames; // shared, not copied
    Float _frameTimer = 0;

    void construct(NxAnimationController* parent, std::optional<std::string> name, ArrayRef<Int> frames,
                   Float frameRate = 0, Bool looped = true, Bool flipX = false, Bool flipY = false);

    void destroy() override;
    // A negative frame starts on a random one; a frame past the end starts on the last.
    void play(Bool force = false, Bool reversed = false, Int frame = 0);
    void stop();
    // Most steps stay on the same frame: only the timer moves, here, without a call.
    void update(Float elapsed) {
        if (delay == 0 || finished || paused) return;
        _frameTimer += elapsed;
        if (_frameTimer > delay) advance();
    }
    Float set_frameRate(Float value);
    // Returns the value given, not the frame stored.
    Int set_curFrame(Int value);

    Int numFrames() const { return frames ? static_cast<Int>(frames->size()) : 0; }

private:
    // The frame changes the timer has run past; their callbacks may destroy the sprite.
    void advance();
    void callFinish();
};
