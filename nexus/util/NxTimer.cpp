#include "nexus/util/NxTimer.h"

#include <cmath>

#include "nexus/util/NxTimerManager.h"

Ref<NxTimerManager> NxTimer::globalManager;

void NxTimer::construct(Ref<NxTimerManager> manager) {
    this->manager = manager ? manager : globalManager;
}

void NxTimer::destroy() {
    onComplete = nullptr;
}

NxTimer* NxTimer::start(Float time, Callback onComplete, Int loops) {
    if (Ref<NxTimerManager> owner = manager.lock(); owner && !_inManager) {
        owner->add(selfAs<NxTimer>());
        _inManager = true;
    }
    this->time = std::abs(time);
    this->loops = loops == INT32_MIN ? INT32_MAX : std::abs(loops);
    active = true;
    finished = false;
    this->onComplete = std::move(onComplete);
    _timeCounter = 0;
    _loopsCounter = 0;
    return this;
}

NxTimer* NxTimer::reset(Float newTime) {
    if (newTime < 0) newTime = time;
    return start(newTime, onComplete, loops);
}

void NxTimer::cancel() {
    active = false;
    finished = true;
    if (Ref<NxTimerManager> owner = manager.lock(); owner && _inManager) {
        owner->remove(this);
        _inManager = false;
    }
}

void NxTimer::update(Float elapsed) {
    _timeCounter += elapsed;
    while (_timeCounter >= time && active && !finished) {
        const Float before = _timeCounter;
        _timeCounter -= time;
        _loopsCounter = rt::wrapAdd(_loopsCounter, 1);
        if (loops > 0 && _loopsCounter >= loops) finished = true;
        // A loop of no length never lowers the counter: every remaining loop ends now, and an
        // endless one ends after its first loop instead of spinning for ever.
        if (time <= 0) {
            if (loops > 0) _loopsCounter = loops;
            finished = true;
        }
        // A loop too short to lower the counter (below half its last place, or an infinite
        // counter) would never leave this pass: the remaining loops all end in it.
        else if (!(_timeCounter < before)) {
            if (loops > 0) {
                _loopsCounter = loops;
                finished = true;
            }
            break;
        }
    }
}

void NxTimer::onLoopFinished() {
    if (finished) cancel();
    if (onComplete) onComplete(this);
}

namespace {

// A call by name that leaves an argument out (or passes null) gets the operation's default,
// as a call in code does.
Float floatArg(const rt::Args& args, size_t i, Float fallback) {
    return i < args.size() && !args[i].isNull() ? args[i].toFloat() : fallback;
}
Int intArg(const rt::Args& args, size_t i, Int fallback) {
    return i < args.size() && !args[i].isNull() ? args[i].toInt() : fallback;
}

NxTimer::Callback callbackOf(const rt::Function& fn) {
    if (!fn) return nullptr;
    return [fn](NxTimer* timer) { fn({rt::toDynamic(timer)}); };
}

} // namespace

RT_REFLECT(NxTimer, "nexus.util.NxTimer", rt::Object) {
    r.staticField("globalManager", &NxTimer::globalManager);
    r.computed("manager", &NxTimer::get_manager, nullptr);
    r.field("time", &NxTimer::time);
    r.field("loops", &NxTimer::loops);
    r.field("active", &NxTimer::active);
    r.field("finished", &NxTimer::finished);
    r.computed(
        "onComplete",
        [](NxTimer& t) -> rt::Function {
            if (!t.onComplete) return nullptr;
            WeakRef<NxTimer> weak = t.selfAs<NxTimer>();
            return [weak](const rt::Args&) {
                if (Ref<NxTimer> timer = weak.lock(); timer && timer->onComplete)
                    timer->onComplete(timer.get());
                return rt::Dynamic();
            };
        },
        [](NxTimer& t, const rt::Function& fn) { t.onComplete = callbackOf(fn); });
    r.field("_timeCounter", &NxTimer::_timeCounter);
    r.field("_loopsCounter", &NxTimer::_loopsCounter);
    r.field("_inManager", &NxTimer::_inManager);
    r.method("destroy", &NxTimer::destroy);
    r.methodWith("start", [](NxTimer& t, const rt::Args& a) {
        rt::Function fn = a.size() > 1 && a[1].isFunction() ? a[1].asFunction() : rt::Function();
        return t.start(floatArg(a, 0, 1), callbackOf(fn), intArg(a, 2, 1));
    });
    r.method("reset", &NxTimer::reset, rt::defaults(-1));
    r.method("cancel", &NxTimer::cancel);
    r.method("update", &NxTimer::update);
    r.method("onLoopFinished", &NxTimer::onLoopFinished);
    r.factory();
}
