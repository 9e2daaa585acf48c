/*
 * Runs the clock of a tween. update() adds the elapsed time, waits out the delay, turns the rest
 * into the eased scale and marks a run that has reached its end; finish() then counts the run and
 * either ends the tween and starts its chain or prepares the next run. Derived kinds call update()
 * first and apply scale afterwards. The clock includes the delay, and executions decides which
 * delay counts, so the increment in finish() switches from startDelay to loopDelay.
 */
#include "nexus/tweens/NxTween.h"

#include <algorithm>
#include <cmath>

#include "nexus/NxObject.h"
#include "nexus/tweens/AngleTween.h"
#include "nexus/tweens/NumTween.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTweenManager.h"
#include "nexus/tweens/VarTween.h"

Ref<NxTweenManager> NxTween::globalManager;

// ---- options and construction

namespace {
NxTween::Callback callbackFrom(const rt::Dynamic& value) {
    if (!value.isFunction()) return nullptr;
    return [value](NxTween* tween) { value.call({rt::Dynamic(tween->selfAs<NxTween>())}); };
}

// The length of a run: a duration of 0, below 0 or NaN ends the run at its first update, with
// the exact end value; only a positive one divides.
Float runLength(Float duration) {
    return duration > 0 ? duration : 0;
}

NxTween::EaseFunction easeFrom(const rt::Dynamic& value) {
    // A built-in ease is called directly, another function through a dynamic call; anything else
    // gives no ease, which leaves the progress linear.
    if (NxEase::EaseFunction plain = NxEase::find(value)) return plain;
    if (!value.isFunction()) return nullptr;
    return [value](Float t) { return value.call({rt::Dynamic(t)}).toFloat(); };
}
} // namespace

void NxTween::construct(rt::Dynamic options, Ref<NxTweenManager> manager) {
    rt::Dynamic resolved = resolveTweenOptions(std::move(options));
    // The setter also derives backward from the type, so the field must not be written directly.
    set_type(rt::Reflect::getProperty(resolved, "type").toInt());
    onStart = callbackFrom(rt::Reflect::getProperty(resolved, "onStart"));
    onUpdate = callbackFrom(rt::Reflect::getProperty(resolved, "onUpdate"));
    onComplete = callbackFrom(rt::Reflect::getProperty(resolved, "onComplete"));
    ease = easeFrom(rt::Reflect::getProperty(resolved, "ease"));
    setDelays(rt::Reflect::getProperty(resolved, "startDelay").toFloat(),
              rt::Reflect::getProperty(resolved, "loopDelay").toFloat());
    this->manager = manager ? manager : globalManager;
}

rt::Dynamic NxTween::resolveTweenOptions(rt::Dynamic options) {
    if (options.isNull()) {
        rt::Dynamic record = rt::Dynamic::record();
        record.set("type", NxTweenType::ONESHOT);
        return record;
    }
    // The caller's own record is completed.
    if (rt::Reflect::getProperty(options, "type").isNull())
        rt::Reflect::setProperty(options, "type", NxTweenType::ONESHOT);
    return options;
}

void NxTween::destroy() {
    // Tells a callSlot still on the stack that the tween was destroyed during its callback, so
    // that the function is not put back into its slot.
    ++_releases;
    ease = nullptr;
    onStart = nullptr;
    onUpdate = nullptr;
    onComplete = nullptr;
    manager.reset();
    _chainedTweens = nullptr;
    _nextTweenInChain = nullptr;
}

Bool NxTween::isTweenOf(const rt::Dynamic&, const std::optional<std::string>&) {
    return false;
}

// ---- timing

NxTween* NxTween::start() {
    _waitingForRestart = false;
    _secondsSinceStart = 0;
    // executions is not reset, so a tween started again after a completed run waits for loopDelay,
    // not startDelay.
    _delayToUse = executions > 0 ? loopDelay : startDelay;
    _running = false;
    finished = false;
    active = true;
    return this;
}

void NxTween::restart() {
    if (active)
        start();
    else
        _waitingForRestart = true;
}

void NxTween::update(Float elapsed) {
    _secondsSinceStart += elapsed;
    Float delay = executions > 0 ? loopDelay : startDelay;
    // scale keeps its last value during the delay, and the derived kinds apply that value again.
    if (delay > _secondsSinceStart) return;
    const Float length = runLength(duration);
    // With a delay of 1 and a duration of 2, a clock of 2 gives a scale of 0.5 and a clock of 3
    // ends the run. With a length of 0 the run ends as soon as the delay is over, so the division
    // below is skipped.
    const Bool ends = _secondsSinceStart >= delay + length;
    scale = ends ? 1 : std::max(_secondsSinceStart - delay, 0.0) / length;
    if (ease && !ends) scale = callSlot(ease, scale);
    // Reversing after the ease makes a backward run retrace the same curve: an eased 0.2 becomes
    // 0.8.
    if (backward) scale = 1 - scale;
    // The comparison is strict: when a run of positive length lands exactly on the end of the
    // delay, onStart waits for the next update.
    if (_secondsSinceStart > delay && !_running) {
        _running = true;
        if (onStart) callSlot(onStart, this);
    }
    if (ends) {
        scale = backward ? 0 : 1; // the exact end, whatever the ease gives
        finished = true;
    } else if (onUpdate) {
        // Runs before the derived update has applied scale, so the callback still sees the
        // previous angle or value of an AngleTween or NumTween.
        callSlot(onUpdate, this);
    }
}

Bool NxTween::set_active(Bool value) {
    Bool pending = _waitingForRestart;
    active = value;
    // restart() reads the flag just set: activation starts the pending run, while deactivation
    // only keeps the request waiting.
    if (pending) restart();
    return active;
}

Int NxTween::set_type(Int value) {
    // BACKWARD alone would leave finish() no kind to act on, so it is combined with PERSIST; 0
    // becomes ONESHOT.
    if (value == 0)
        value = NxTweenType::ONESHOT;
    else if (value == NxTweenType::BACKWARD)
        value = NxTweenType::PERSIST | NxTweenType::BACKWARD;
    type = value;
    backward = (type & NxTweenType::BACKWARD) != 0;
    return type;
}

Float NxTween::set_startDelay(Float value) {
    Float delay = std::isnan(value) ? 0 : std::abs(value); // a NaN delay would never end
    // The delay in use changes only while no run has completed; after that loopDelay governs the
    // timing.
    if (executions == 0) _delayToUse = delay;
    return startDelay = delay;
}

Float NxTween::set_loopDelay(Float value) {
    Float delay = std::isnan(value) ? 0 : std::abs(value);
    if (executions > 0) {
        // std::max keeps a NaN difference, as the timing expects.
        Float progress = std::max(_secondsSinceStart - _delayToUse, 0.0);
        Float extra = std::max(delay - loopDelay, 0.0);
        _delayToUse = delay;
        const Float length = runLength(duration);
        _secondsSinceStart = (length > 0 ? (progress / length) * length : 0) + extra;
    }
    return loopDelay = delay;
}

NxTween* NxTween::setDelays(std::optional<Float> startDelay, std::optional<Float> loopDelay) {
    // An argument left out sets its delay to 0 instead of keeping the old one.
    set_startDelay(startDelay.value_or(0));
    set_loopDelay(loopDelay.value_or(0));
    return this;
}

// ---- ending and chains

void NxTween::finish() {
    Ref<NxTween> keep = selfAs<NxTween>(); // the manager may drop it below
    // Counted before onComplete, so the callback sees the new number, and before restart(), so
    // that the next run uses loopDelay.
    executions = rt::wrapAdd(executions, 1);
    if (onComplete) callSlot(onComplete, this);
    // The direction bit has no say in how a run ends.
    Int kind = type & ~NxTweenType::BACKWARD;
    if (kind == NxTweenType::PERSIST || kind == NxTweenType::ONESHOT) {
        onEnd();
        _secondsSinceStart = startDelay + duration;
        if (kind == NxTweenType::ONESHOT)
            if (Ref<NxTweenManager> owner = manager.lock()) owner->remove(keep);
    } else if (kind == NxTweenType::LOOPING || kind == NxTweenType::PINGPONG) {
        const Float length = runLength(duration);
        // Keeps the time by which the run overshot its end: with a delay of 0.5, a duration of 2
        // and a clock of 2.75, 0.25 seconds remain and scale becomes 0.125 before easing. start()
        // has not replaced _delayToUse yet.
        _secondsSinceStart =
            _delayToUse + (length > 0 ? std::fmod(_secondsSinceStart - _delayToUse, length) : 0);
        scale = length > 0 ? std::max(_secondsSinceStart - _delayToUse, 0.0) / length : 0;
        if (ease && scale > 0 && scale < 1) scale = callSlot(ease, scale);
        if (kind == NxTweenType::PINGPONG) {
            // The next run goes the other way. Mirroring scale at once keeps the value near the
            // end it has just reached: an overshoot of 0.125 gives 0.875.
            backward = !backward;
            if (backward) scale = 1 - scale;
        }
        // Sets the clock back to 0 but leaves scale as computed above. If onComplete made the
        // tween inactive, the restart waits for the next activation.
        restart();
    }
    // Any other value combines kinds or names none: the tween stays active and finished.
}

void NxTween::cancel() {
    Ref<NxTween> keep = selfAs<NxTween>();
    // The chain has to start before the removal: destroy() drops both the chain and the manager
    // that doNextTween needs.
    onEnd();
    if (Ref<NxTweenManager> owner = manager.lock()) owner->remove(keep);
}

void NxTween::onEnd() {
    // Deactivating comes first because doNextTween starts only an inactive tween, which matters
    // when the chain leads back to this one.
    setVarsOnEnd();
    processTweenChain();
}

void NxTween::setVarsOnEnd() {
    set_active(false);
    _running = false;
    finished = true;
}

void NxTween::setChain(ArrayRef<Ref<NxTween>> tweens) {
    if (!tweens) return;
    if (!_chainedTweens) {
        // The first list is shared, not copied, so processTweenChain later erases from the
        // caller's own array. A further call joins both lists into a new array and changes
        // neither.
        _chainedTweens = std::move(tweens);
        return;
    }
    auto joined = rt::newArray<Ref<NxTween>>(*_chainedTweens);
    joined->insert(joined->end(), tweens->begin(), tweens->end());
    _chainedTweens = joined;
}

void NxTween::processTweenChain() {
    if (!_chainedTweens || _chainedTweens->empty()) return;
    ArrayRef<Ref<NxTween>> rest = _chainedTweens;
    Ref<NxTween> next = rest->front();
    // After this, _chainedTweens refers to the shortened list, which doNextTween hands to the next
    // tween. For a chain of A, B and C, A is started and receives B and C.
    rest->erase(rest->begin());
    _nextTweenInChain = next;
    doNextTween(next);
    // The rest of the chain now belongs to the next tween; this one gives up its reference.
    _chainedTweens = nullptr;
}

void NxTween::doNextTween(Ref<NxTween> tween) {
    if (!tween) return;
    // A tween that is already active keeps its clock and is not added again, but still receives
    // the rest of the chain.
    if (!tween->active) {
        tween->start();
        if (Ref<NxTweenManager> owner = manager.lock()) owner->add(tween);
    }
    tween->setChain(_chainedTweens);
}

// ---- statics and paths

Ref<VarTween> NxTween::tween(const rt::Dynamic& object, const rt::Dynamic& values, Float duration,
                             const rt::Dynamic& options) {
    // globalManager must be set before this call; there is no check, here or in num, angle and
    // cancelTweensOf.
    return globalManager->tween(object, values, duration, options);
}

Ref<NumTween> NxTween::num(Float fromValue, Float toValue, Float duration, const rt::Dynamic& options,
                           std::function<void(Float)> tweenFunction) {
    return globalManager->num(fromValue, toValue, duration, options, std::move(tweenFunction));
}

Ref<AngleTween> NxTween::angle(Ref<NxObject> sprite, Float fromAngle, Float toAngle, Float duration,
                               const rt::Dynamic& options) {
    return globalManager->angle(std::move(sprite), fromAngle, toAngle, duration, options);
}

void NxTween::cancelTweensOf(const rt::Dynamic& object, const std::vector<std::string>& fieldPaths) {
    globalManager->cancelTweensOf(object, fieldPaths);
}

Bool NxTween::holdsFields(const rt::Dynamic& value) {
    return value.isObject() || value.isRecord() || value.isMap() || value.isString() || value.isArray();
}

NxTween::PathEnd NxTween::resolvePath(const rt::Dynamic& root, const std::string& path) {
    PathEnd end;
    end.owner = root;
    size_t from = 0;
    // Walks all pieces but the last: "a.b.c" reads a from the root, then b from a, and leaves "c"
    // as the field. A path without a dot gives the root itself as owner, and whether the last
    // piece exists is not tested.
    for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', from)) {
        std::string piece = path.substr(from, dot - from);
        end.owner = rt::Reflect::getProperty(end.owner, piece);
        from = dot + 1;
        if (!holdsFields(end.owner)) {
            end.owner = nullptr;
            end.broken = std::move(piece);
            return end;
        }
    }
    end.field = path.substr(from);
    return end;
}

// The properties with setters keep their side effects when written by name, such as a pending
// restart on active. The ease and the callbacks are not registered.
RT_REFLECT(NxTween, "nexus.tweens.NxTween", rt::Object) {
    r.staticField("globalManager", &NxTween::globalManager);
    r.property("active", &NxTween::active, &NxTween::set_active);
    r.field("duration", &NxTween::duration);
    r.property("type", &NxTween::type, &NxTween::set_type);
    r.field("finished", &NxTween::finished);
    r.field("scale", &NxTween::scale);
    r.field("backward", &NxTween::backward);
    r.field("executions", &NxTween::executions);
    r.property("startDelay", &NxTween::startDelay, &NxTween::set_startDelay);
    r.property("loopDelay", &NxTween::loopDelay, &NxTween::set_loopDelay);
    r.method("start", &NxTween::start);
    r.method("restart", &NxTween::restart);
    r.method("cancel", &NxTween::cancel);
    r.method("destroy", &NxTween::destroy);
    r.method("setDelays", &NxTween::setDelays, rt::defaults(std::nullopt, std::nullopt));
    r.method("isTweenOf", &NxTween::isTweenOf, rt::defaults(std::nullopt));
}
