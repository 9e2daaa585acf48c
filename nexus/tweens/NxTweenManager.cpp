#include "nexus/tweens/NxTweenManager.h"

#include "nexus/NxG.h"
#include "nexus/NxObject.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "nexus/tweens/AngleTween.h"
#include "nexus/tweens/NumTween.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/VarTween.h"
#include "runtime/Error.h"
#include "runtime/ListPass.h"

void NxTweenManager::construct() {
    NxBasic::construct();
    set_visible(false);
    // Weak: a manager dropped without destroy must not leave a dangling listener behind.
    NxG::signals->preStateSwitch->add(
        NxListener<>::bindWeak(selfAs<NxTweenManager>(), &NxTweenManager::clear));
}

void NxTweenManager::destroy() {
    NxBasic::destroy();
    NxG::signals->preStateSwitch->remove(NxListener<>::bind(this, &NxTweenManager::clear));
}

// Tweens are walked by plain pointer, which takes no use count: a tween removed or replaced
// meanwhile is kept by the pass (see rt::ListPass), and the list being walked by `held`, should
// the manager's list itself be replaced by name.
void NxTweenManager::update(Float elapsed) {
    std::vector<Ref<NxTween>> finished; // allocates only in a step in which a run ended
    rt::ListPass pass;
    ArrayRef<Ref<NxTween>> held = _tweens;
    for (size_t i = 0; i < _tweens->size(); ++i) {
        if (held != _tweens) held = _tweens;
        NxTween* tween = (*_tweens)[i].get();
        if (!tween->active) continue;
        tween->update(elapsed);
        if (tween->finished) finished.push_back(tween->selfAs<NxTween>());
    }
    for (const Ref<NxTween>& tween : finished)
        tween->finish();
}

Ref<NxTween> NxTweenManager::add(Ref<NxTween> tween, Bool start) {
    if (!tween) return nullptr;
    _tweens->push_back(tween);
    if (start) tween->start();
    return tween;
}

Ref<NxTween> NxTweenManager::remove(Ref<NxTween> tween, Bool destroy) {
    if (!tween) return nullptr;
    tween->set_active(false);
    if (destroy) tween->destroy();
    rt::ListPass::keep(tween); // a running update may be working on it
    for (size_t i = 0; i < _tweens->size(); ++i) {
        if ((*_tweens)[i] != tween) continue;
        (*_tweens)[i] = _tweens->back();
        _tweens->pop_back();
        break;
    }
    return tween;
}

void NxTweenManager::clear() {
    for (size_t i = 0; i < _tweens->size(); ++i) {
        Ref<NxTween> tween = (*_tweens)[i];
        if (!tween) continue;
        tween->set_active(false);
        tween->destroy();
        rt::ListPass::keep(tween); // a running update may be working on it
    }
    _tweens->clear();
}

Ref<VarTween> NxTweenManager::tween(const rt::Dynamic& object, const rt::Dynamic& values, Float duration,
                                    const rt::Dynamic& options) {
    auto tween = make<VarTween>(options, selfAs<NxTweenManager>());
    tween->tween(object, values, duration); // a bad path throws before the tween is added
    add(tween);
    return tween;
}

Ref<NumTween> NxTweenManager::num(Float fromValue, Float toValue, Float duration, const rt::Dynamic& options,
                                  std::function<void(Float)> tweenFunction) {
    auto tween = make<NumTween>(options, selfAs<NxTweenManager>());
    tween->tween(fromValue, toValue, duration, std::move(tweenFunction));
    add(tween);
    return tween;
}

Ref<AngleTween> NxTweenManager::angle(Ref<NxObject> sprite, Float fromAngle, Float toAngle, Float duration,
                                      const rt::Dynamic& options) {
    auto tween = make<AngleTween>(options, selfAs<NxTweenManager>());
    tween->tween(fromAngle, toAngle, duration, std::move(sprite));
    add(tween);
    return tween;
}

void NxTweenManager::cancelTweensOf(const rt::Dynamic& object, const std::vector<std::string>& fieldPaths) {
    forEachTweensOf(object, fieldPaths, [](NxTween* tween) { tween->cancel(); });
}

void NxTweenManager::forEachTweensOf(const rt::Dynamic& object, const std::vector<std::string>& fieldPaths,
                                     const std::function<void(NxTween*)>& function) {
    if (object.isNull()) throw rt::Error("Cannot cancel tween variables of an object that is null.");

    struct Target {
        rt::Dynamic owner;
        std::optional<std::string> field;
    };
    std::vector<Target> targets;
    if (fieldPaths.empty()) {
        targets.push_back({object, std::nullopt});
    } else {
        for (const std::string& path : fieldPaths) {
            NxTween::PathEnd end = NxTween::resolvePath(object, path);
            if (!end.broken && NxTween::holdsFields(end.owner)) targets.push_back({end.owner, end.field});
        }
    }
    // A function that removes several tweens may leave i past the end: skip those.
    for (size_t i = _tweens->size(); i-- > 0;) {
        if (i >= _tweens->size()) continue;
        Ref<NxTween> tween = (*_tweens)[i];
        for (const Target& target : targets) {
            if (!tween->isTweenOf(target.owner, target.field)) continue;
            function(tween.get());
            break;
        }
    }
}

RT_REFLECT(NxTweenManager, "nexus.tweens.NxTweenManager", NxBasic) {
    r.field("_tweens", &NxTweenManager::_tweens);
    r.method("add", &NxTweenManager::add, rt::defaults(false));
    r.method("remove", &NxTweenManager::remove, rt::defaults(true));
    r.method("clear", &NxTweenManager::clear);
    r.factory();
}
