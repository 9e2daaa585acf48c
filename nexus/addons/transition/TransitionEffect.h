#pragma once
// The base of the transition effects: a sprite group that keeps its record, remembers the
// status its animation ends in and reports its finish once, through a timer on the global
// timer manager (so a finish still pending at a state switch never comes).
//
// A subclass builds its sprites in its constructor, shows a final look at once in
// setStatus, animates towards _endStatus in start and calls delayThenFinish once when it
// gets there. Its destroy must survive a second call (the hosting sub-state destroys it
// as a member and then again), and its update runs twice per step while hosted.

#include "nexus/addons/transition/TransitionData.h"
#include "nexus/addons/transition/TransitionStatus.h"
#include "nexus/group/NxTypedSpriteGroup.h"
#include "runtime/StoredCallback.h"

class NxTimer;

class TransitionEffect : public NxSpriteGroup {
    RT_CLASS(TransitionEffect)

    rt::StoredCallback<void()> finishCallback;
    Bool finished = false;
    Bool _started = false;
    Int _endStatus = TransitionStatus::EMPTY;
    Float _finalDelayTime = 0; // between the end of the animation and the finish
    Ref<TransitionData> _data;

    void construct(Ref<TransitionData> data);

    void destroy() override;
    // Arms the effect: IN ends in FULL, every other status in EMPTY.
    virtual void start(Int status);
    // Shows a final look at once; nothing in the base.
    virtual void setStatus(Int status);

    void delayThenFinish();
    void onFinish(NxTimer* timer);
};
