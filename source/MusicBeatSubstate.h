#pragma once
// The base of the game's sub-screens (pause, game over): the same step and beat counters as
// the screens, without the fractional beat, the rainbow or the frame-rate cap.

#include "nexus/NxSubState.h"
#include "source/Controls.h"

class MusicBeatSubstate : public NxSubState {
    RT_CLASS(MusicBeatSubstate)

    Float lastBeat = 0;
    Float lastStep = 0; // never changed here
    Int curStep = 0;
    Int curBeat = 0;

    void construct();

    void update(Float elapsed) override;
    virtual void beatHit();

    // Not overridable: sub-screens react to beats only.
    void stepHit();
    Int updateCurStep();
    void updateBeat();
    Ref<Controls> get_controls() const;
};
