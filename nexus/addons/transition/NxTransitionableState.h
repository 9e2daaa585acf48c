#pragma once
// A state that plays an in-transition once it is created and an out-transition before the
// engine leaves it. Its switchTo holds a switch back until the out-transition has finished;
// the exit action then asks for the switch again, and the covering sub-state stays open
// until the switch destroys the state, so the screen stays covered into the next one.
//
// Only "fade" and "tiles" records play; a record of any other type, null included, counts
// as no transition on its side.

#include <functional>

#include "nexus/NxState.h"
#include "nexus/addons/transition/TransitionData.h"

class Transition;

class NxTransitionableState : public NxState {
    RT_CLASS(NxTransitionableState)

    // Given to every state constructed without records of its own.
    static Ref<TransitionData> defaultTransIn;
    static Ref<TransitionData> defaultTransOut;
    // One-shot: the next in-transition that would play is skipped.
    static Bool skipNextTransIn;
    // One-shot: the next out-transition finishes as soon as it has begun.
    static Bool skipNextTransOut;

    Ref<TransitionData> transIn;
    Ref<TransitionData> transOut;
    Bool transOutFinished = false; // what switchTo answers once exiting
    Bool _exiting = false;
    std::function<void()> _onExit;
    WeakRef<Transition> _outTransition; // the covering sub-state of a switch on its way

    void construct(Ref<TransitionData> transIn = nullptr, Ref<TransitionData> transOut = nullptr);

    void destroy() override;
    void create() override;
    Bool switchTo(Ref<NxState> nextState) override;
    // On the way out, until the out-transition has finished, nothing opens over it or closes
    // it: its end is what lets the switch through.
    void openSubState(Ref<NxSubState> subState) override;
    void closeSubState() override;

    void transitionIn();
    void transitionOut(std::function<void()> onExit = nullptr);
    void transitionToState(Ref<NxState> nextState);
    // A sub-state for a "fade" or "tiles" record, else null.
    Ref<Transition> createTransition(const Ref<TransitionData>& data);
    void finishTransIn();
    void finishTransOut();

    bool holdsOutTransition() const;
    Bool get_hasTransIn() const;
    Bool get_hasTransOut() const;
    static Bool plays(const Ref<TransitionData>& data);
};
