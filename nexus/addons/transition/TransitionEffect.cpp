/*
 * Runs the part of a screen transition that its effects share, from arming to the finish. start
 * records the end status, the subclass animates towards it and calls delayThenFinish, and a
 * one-shot timer then leads to onFinish. State is shared through the fields, and finished is set
 * before the callback runs, so the callback already sees it.
 */
#include "nexus/addons/transition/TransitionEffect.h"

#include "nexus/util/NxTimer.h"

void TransitionEffect::construct(Ref<TransitionData> data) {
    _finalDelayTime = 0;
    finished = false;
    _started = false;
    _data = std::move(data);
    NxSpriteGroup::construct();
}

void TransitionEffect::start(Int status) {
    _started = true;
    _endStatus = status == TransitionStatus::IN ? TransitionStatus::FULL : TransitionStatus::EMPTY;
}

void TransitionEffect::setStatus(Int) {}

void TransitionEffect::delayThenFinish() {
    // Weak: the timer manager must not keep a destroyed effect's finish alive.
    WeakRef<TransitionEffect> weak = selfAs<TransitionEffect>();
    make<NxTimer>()->start(
        _finalDelayTime,
        [weak](NxTimer* timer) {
            if (Ref<TransitionEffect> self = weak.lock()) self->onFinish(timer);
        },
        1);
}

void TransitionEffect::onFinish(NxTimer*) {
    finished = true;
    if (!finishCallback) return;
    Ref<TransitionEffect> self = selfAs<TransitionEffect>(); // the callback may drop the last holder
    finishCallback();
    // Cleared after the call, so a second finish would set the flag again but run nothing.
    finishCallback = nullptr;
}

void TransitionEffect::destroy() {
    NxSpriteGroup::destroy();
    // A timer still pending on an effect that is held elsewhere then finds no callback and just
    // sets finished.
    finishCallback = nullptr;
}

RT_REFLECT(TransitionEffect, "nexus.addons.transition.TransitionEffect", NxSpriteGroup) {
    r.field("finished", &TransitionEffect::finished);
    r.field("_started", &TransitionEffect::_started);
    r.field("_endStatus", &TransitionEffect::_endStatus);
    r.field("_finalDelayTime", &TransitionEffect::_finalDelayTime);
    r.field("_data", &TransitionEffect::_data);
    r.method("start", &TransitionEffect::start);
    r.method("setStatus", &TransitionEffect::setStatus);
    r.method("delayThenFinish", &TransitionEffect::delayThenFinish);
}
