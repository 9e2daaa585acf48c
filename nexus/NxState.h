#pragma once
// One screen of the game: a group of objects plus the hooks the game object calls while the
// screen is created, stepped, drawn, resized, left and destroyed. A state holds at most one
// open sub-state; opening and closing are requests, carried out at the reset point of the
// next update pass (right after the state's own update), never inside an update or a draw.

#include "nexus/group/NxTypedGroup.h"
#include "nexus/util/NxColor.h"

class NxSubState;

class NxState : public NxGroup {
    RT_CLASS(NxState)

    Bool persistentUpdate = false; // the state's own update runs while a sub-state is open
    Bool persistentDraw = true;    // its members are drawn while a sub-state is open
    Bool destroySubStates = true;  // a closed sub-state is destroyed
    Ref<NxSubState> subState;
    Ref<NxSubState> _requestedSubState;
    Bool _requestSubStateReset = false;
    // Made on first read of subStateOpened / subStateClosed; until then nothing is dispatched.
    Ref<NxSignal1<Ref<NxSubState>>> _subStateOpened;
    Ref<NxSignal1<Ref<NxSubState>>> _subStateClosed;

    void construct(Int maxSize = 0);

    void destroy() override;
    void draw() override;
    virtual void create();
    virtual void openSubState(Ref<NxSubState> subState);
    virtual void closeSubState();
    // Asked before a switch to nextState is recorded; false holds the switch back.
    virtual Bool switchTo(Ref<NxState> nextState);
    virtual void onResize(Int width, Int height);
    virtual NxColor get_bgColor() const;
    virtual NxColor set_bgColor(NxColor value);

    // One update pass over the state and its chain of sub-states.
    void tryUpdate(Float elapsed);
    void resetSubState();
    Ref<NxSignal1<Ref<NxSubState>>> get_subStateOpened();
    Ref<NxSignal1<Ref<NxSubState>>> get_subStateClosed();
    void onFocus() {}
    void onFocusLost() {}
};
