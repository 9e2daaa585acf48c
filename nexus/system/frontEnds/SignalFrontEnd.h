#pragma once
// The engine-wide notifications (NxG.signals), all dispatched by the game object.

#include "nexus/NxBasic.h"
#include "nexus/util/NxSignal.h"

class NxState;

class SignalFrontEnd : public rt::Object {
    RT_CLASS(SignalFrontEnd)

    Ref<NxSignal0> preStateSwitch;
    Ref<NxSignal0> postStateSwitch;
    Ref<NxSignal1<Ref<NxState>>> preStateCreate; // the state about to be created
    Ref<NxSignal2<Int, Int>> gameResized;        // width, height
    Ref<NxSignal0> preGameReset;
    Ref<NxSignal0> postGameReset;
    Ref<NxSignal0> preGameStart;
    Ref<NxSignal0> postGameStart;
    Ref<NxSignal0> preUpdate;
    Ref<NxSignal0> postUpdate;
    Ref<NxSignal0> preDraw;
    Ref<NxSignal0> postDraw;
    Ref<NxSignal0> focusGained;
    Ref<NxSignal0> focusLost;

    void construct();
};
