#include "nexus/effects/NxFlicker.h"

#include <algorithm>
#include <cmath>

#include "nexus/NxG.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"

namespace {
// Seconds of one engine step: the game's update rate, or the default rate before a game runs.
Float stepSeconds() {
    const Int rate = NxG::updateFramerate;
    return 1.0 / (rate != 0 ? std::abs(static_cast<Float>(rate)) : 60.0);
}
} // namespace

NxPool<NxFlicker> NxFlicker::_pool;
std::vector<std::pair<NxObject*, NxFlicker*>> NxFlicker::_boundObjects;

NxFlicker* NxFlicker::flicker(Ref<NxObject> object, Float duration, Float interval, Bool endVisibility,
                              Bool forceRestart, Callback completionCallback, Callback progressCallback) {
    // A state switch drops every timer, so the flickers they drive must let go of their
    // objects then; listening from the first flicker on keeps start-up order out of it.
    static const bool listening = [] {
        NxG::signals->preStateSwitch->add(NxListener<>(&NxFlicker::releaseAllOnStateSwitch));
        return true;
    }();
    (void)listening;

    if (!object) return nullptr;
    if (NxFlicker* running = boundTo(object.get())) {
        if (!forceRestart) return running;
        stopFlickering(object.get());
    }
    // No interval: one toggle per engine step. Before the first step (elapsed is 0 during the
    // first create after a reset) the step length stands in, so the flicker completes.
    if (!(interval > 0)) interval = NxG::elapsed > 0 ? NxG::elapsed : stepSeconds();
    NxFlicker* effect = _pool.get();
    effect->start(object, duration, interval, endVisibility, std::move(completionCallback),
                  std::move(progressCallback));
    _boundObjects.emplace_back(object.get(), effect);
    return effect;
}

Bool NxFlicker::isFlickering(NxObject* object) {
    return boundTo(object) != nullptr;
}

void NxFlicker::stopFlickering(NxObject* object) {
    if (NxFlicker* running = boundTo(object)) running->stop();
}

void NxFlicker::destroy() {
    object = nullptr;
    timer = nullptr;
    completionCallback = nullptr;
    progressCallback = nullptr;
}

void NxFlicker::start(Ref<NxObject> object, Float duration, Float interval, Bool endVisibility,
                      Callback completionCallback, Callback progressCallback) {
    this->object = std::move(object);
    this->duration = duration;
    this->interval = interval;
    this->endVisibility = endVisibility;
    this->completionCallback = std::move(completionCallback);
    this->progressCallback = std::move(progressCallback);
    timer = make<NxTimer>();
    // The flicker is owned by its pool for the program's life, so the timer may hold it raw.
    timer->start(
        interval, [this](NxTimer* t) { flickerProgress(t); }, rt::floatToInt(duration / interval));
}

void NxFlicker::stop() {
    if (timer) timer->cancel();
    if (object) object->set_visible(true);
    release();
}

void NxFlicker::release() {
    auto bound = std::find_if(_boundObjects.begin(), _boundObjects.end(),
                              [this](const auto& entry) { return entry.second == this; });
    if (bound != _boundObjects.end()) _boundObjects.erase(bound);
    _pool.put(this);
}

void NxFlicker::flickerProgress(NxTimer* t) {
    // A timer of an earlier use of this pooled flicker has nothing to say any more.
    if (!object || !t || t != timer.get()) return;
    object->set_visible(!object->visible);
    // A callback may stop this flicker or start it again (the pool hands this very flicker
    // out again, with a new timer): then it is no longer the one this call belongs to.
    progressCallback(this);
    if (t != timer.get()) return;
    if (t->loops > 0 && t->_loopsCounter == t->loops) {
        object->set_visible(endVisibility);
        completionCallback(this);
        if (t != timer.get()) return;
        release();
    }
}

NxFlicker* NxFlicker::boundTo(NxObject* object) {
    for (const auto& [bound, effect] : _boundObjects)
        if (bound == object) return effect;
    return nullptr;
}

void NxFlicker::releaseAllOnStateSwitch() {
    // The objects belong to the screen being left: no visibility change, no callback.
    while (!_boundObjects.empty()) {
        NxFlicker* effect = _boundObjects.front().second;
        if (effect->timer) effect->timer->cancel();
        effect->release();
    }
}

namespace {
// flicker for calls by name: the callbacks come as plain functions and get the flicker.
NxFlicker* flickerByName(Ref<NxObject> object, Float duration, Float interval, Bool endVisibility,
                         Bool forceRestart, rt::Function completion, rt::Function progress) {
    auto wrap = [](rt::Function fn) -> NxFlicker::Callback {
        if (!fn) return nullptr;
        return [fn = std::move(fn)](NxFlicker* flicker) { fn({rt::toDynamic(flicker)}); };
    };
    return NxFlicker::flicker(std::move(object), duration, interval, endVisibility, forceRestart,
                              wrap(std::move(completion)), wrap(std::move(progress)));
}
} // namespace

RT_REFLECT(NxFlicker, "nexus.effects.NxFlicker", rt::Object) {
    r.staticMethod("flicker", &flickerByName, rt::defaults(1.0, 0.04, true, true, nullptr, nullptr));
    r.field("object", &NxFlicker::object);
    r.field("endVisibility", &NxFlicker::endVisibility);
    r.field("timer", &NxFlicker::timer);
    r.field("duration", &NxFlicker::duration);
    r.field("interval", &NxFlicker::interval);
    r.method("destroy", &NxFlicker::destroy);
    r.method("stop", &NxFlicker::stop);
    r.method("release", &NxFlicker::release);
    r.method("flickerProgress", &NxFlicker::flickerProgress);
    r.factory();
}
