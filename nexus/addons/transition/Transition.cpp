/*
 * Hosts a single effect and forwards status, start and the end callback to it. The effect is
 * chosen once, in construct; if there is none, the forwarding calls do nothing and no end is ever
 * reported, so a caller must not wait for one.
 */
#include "nexus/addons/transition/Transition.h"

#include "nexus/addons/transition/TransitionFade.h"
#include "nexus/addons/transition/TransitionTiles.h"
#include "nexus/addons/transition/TransitionType.h"

void Transition::construct(Ref<TransitionData> data) {
    NxSubState::construct(NxColor(0));
    _effect = createEffect(data);
    if (!_effect) return; // nothing to show rather than half an effect
    _effect->scrollFactor->set(0, 0);
    add(_effect);
}

Ref<TransitionEffect> Transition::createEffect(const Ref<TransitionData>& data) {
    if (!data || !data->type) return nullptr;
    if (*data->type == TransitionType::FADE) return make<TransitionFade>(data);
    if (*data->type == TransitionType::TILES) return make<TransitionTiles>(data);
    return nullptr;
}

void Transition::setStatus(Int status) {
    if (_effect) _effect->setStatus(status);
}

void Transition::start(Int status) {
    if (_effect) _effect->start(status);
}

rt::StoredCallback<void()> Transition::get_finishCallback() const {
    return _effect ? _effect->finishCallback : nullptr;
}

rt::StoredCallback<void()> Transition::set_finishCallback(rt::StoredCallback<void()> value) {
    // The null result tells the caller that the callback was not stored.
    if (!_effect) return nullptr;
    _effect->finishCallback = value;
    return value;
}

void Transition::update(Float elapsed) {
    NxSubState::update(elapsed);
    // The local reference keeps the effect alive during its update, whose end callback may lead to
    // destroy and clear _effect.
    if (Ref<TransitionEffect> effect = _effect) effect->update(elapsed);
}

void Transition::destroy() {
    NxSubState::destroy();
    // Has to come before _effect is cleared, since without an effect it does nothing. After this a
    // late end no longer reaches the state.
    set_finishCallback(nullptr);
    if (_effect) _effect->destroy();
    _effect = nullptr;
}

RT_REFLECT(Transition, "nexus.addons.transition.Transition", NxSubState) {
    r.field("_effect", &Transition::_effect);
    r.method("setStatus", &Transition::setStatus);
    r.method("start", &Transition::start);
}
