#pragma once
// The sub-state a transitionable state opens over itself while a transition plays. It hosts
// one effect, chosen by the record's type, fixed on the screen, and passes on the status to
// show, the status to animate towards and the callback for the end.

#include "nexus/NxSubState.h"
#include "nexus/addons/transition/TransitionEffect.h"

class Transition : public NxSubState {
    RT_CLASS(Transition)

    Ref<TransitionEffect> _effect; // also the only member; null for a type with no effect

    void construct(Ref<TransitionData> data);

    void destroy() override;
    // Updates the effect twice: once as a member, once directly.
    void update(Float elapsed) override;

    // "fade" and "tiles" have effects; any other type, or none, gives null.
    Ref<TransitionEffect> createEffect(const Ref<TransitionData>& data);
    void setStatus(Int status);
    void start(Int status);
    rt::StoredCallback<void()> get_finishCallback() const;
    rt::StoredCallback<void()> set_finishCallback(rt::StoredCallback<void()> value);
};
