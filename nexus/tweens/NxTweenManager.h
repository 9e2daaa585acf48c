#pragma once
// Holds the live tweens and advances them once per step; runs as the second plugin, after
// the timers. It destroys every tween it holds when a state switch begins.
//
// Callbacks run during `update` may add, cancel or remove tweens of this manager: the length
// is read anew before every index (a tween added by onStart or onUpdate runs in the same
// pass), and the runs that ended are finished after the pass, from a list that holds them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nexus/NxBasic.h"

class AngleTween;
class NumTween;
class NxObject;
class NxTween;
class VarTween;

class NxTweenManager : public NxBasic {
    RT_CLASS(NxTweenManager)

    // In the order added, except where a removal moved the last tween into a gap.
    ArrayRef<Ref<NxTween>> _tweens = rt::newArray<Ref<NxTween>>();

    void construct();

    // Leaves the held tweens as they are.
    void destroy() override;
    void update(Float elapsed) override;

    Ref<NxTween> add(Ref<NxTween> tween, Bool start = false);
    // Moves the last tween into the gap: constant time after the search, the order changes.
    Ref<NxTween> remove(Ref<NxTween> tween, Bool destroy = true);
    // Deactivates and destroys every tween, without completing any.
    void clear();

    Ref<VarTween> tween(const rt::Dynamic& object, const rt::Dynamic& values, Float duration = 1,
                        const rt::Dynamic& options = nullptr);
    Ref<NumTween> num(Float fromValue, Float toValue, Float duration = 1,
                      const rt::Dynamic& options = nullptr,
                      std::function<void(Float)> tweenFunction = nullptr);
    Ref<AngleTween> angle(Ref<NxObject> sprite, Float fromAngle, Float toAngle, Float duration = 1,
                          const rt::Dynamic& options = nullptr);

    void cancelTweensOf(const rt::Dynamic& object, const std::vector<std::string>& fieldPaths = {});
    // Walks the list from its end, so that the function may remove the tween it is given.
    // Paths whose leading pieces lead to no object are skipped.
    void forEachTweensOf(const rt::Dynamic& object, const std::vector<std::string>& fieldPaths,
                         const std::function<void(NxTween*)>& function);
};
