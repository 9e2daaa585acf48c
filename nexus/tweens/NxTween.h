#pragma once
// The base of every tween: the timing of its runs (delays, duration, progress, direction,
// repetition), its callbacks and its chain. What the progress (`scale`) drives is left to
// the kinds: VarTween, NumTween, AngleTween. Tweens are made through the builders below,
// which add them to the global manager; the manager advances them once per step.
//
// Callbacks run inside the manager's update and may cancel, remove or destroy the tween
// that calls them: each is moved out of its field while it runs.
//
// Sections: options and construction, timing, ending and chains, statics.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nexus/tweens/NxTweenType.h"
#include "nexus/util/INxDestroyable.h"
#include "runtime/Array.h"
#include "runtime/Reflect.h"

class AngleTween;
class NumTween;
class NxObject;
class NxTweenManager;
class VarTween;

class NxTween : public rt::Object, public INxDestroyable {
    RT_CLASS(NxTween)

    using Callback = std::function<void(NxTween*)>;
    using EaseFunction = std::function<Float(Float)>;

    // The manager of the builders; set by the plugin front end.
    static Ref<NxTweenManager> globalManager;

    // Weak: game code may keep a tween longer than its manager lives.
    WeakRef<NxTweenManager> manager;
    Bool active = false;
    Float duration = 0; // seconds of one run, delay not included; 0, below 0 or NaN: ends at once
    EaseFunction ease;
    Callback onStart;    // once per run, at the first update past the delay
    Callback onUpdate;   // after every update of a run except the one that ends it
    Callback onComplete; // each time a run ends
    Int type = NxTweenType::ONESHOT;
    Bool finished = false;
    Float scale = 0; // the eased, directed progress the kinds apply
    Bool backward = false;
    Int executions = 0; // runs completed
    Float startDelay = 0;
    Float loopDelay = 0;
    Float _secondsSinceStart = 0; // delay included
    Float _delayToUse = 0;
    Bool _running = false;           // onStart was called in this run
    Bool _waitingForRestart = false; // restarts when activated
    ArrayRef<Ref<NxTween>> _chainedTweens;
    Ref<NxTween> _nextTweenInChain;

    // Options: a record with any of "type", "ease", "onStart", "onUpdate", "onComplete",
    // "startDelay", "loopDelay". A record without "type" gains "type" = ONESHOT. Without a
    // manager, the global one.
    void construct(rt::Dynamic options = nullptr, Ref<NxTweenManager> manager = nullptr);

    // Drops the callbacks, the ease, the manager and the chain; nothing else changes.
    void destroy() override;
    virtual void update(Float elapsed);
    // Whether the tween drives that object (and that field). The base answers false.
    virtual Bool isTweenOf(const rt::Dynamic& object, const std::optional<std::string>& field = std::nullopt);

    NxTween* start();
    // Starts again now when active, else when next activated.
    void restart();
    // Ends now without onComplete, starts the chain, leaves the manager destroyed.
    void cancel();
    // Called by the manager after the update that ended a run.
    void finish();
    void onEnd();
    void setVarsOnEnd();
    void setChain(ArrayRef<Ref<NxTween>> tweens);
    void processTweenChain();
    void doNextTween(Ref<NxTween> tween);
    NxTween* setDelays(std::optional<Float> startDelay = std::nullopt,
                       std::optional<Float> loopDelay = std::nullopt);

    Bool set_active(Bool value);
    Int set_type(Int value);
    Float set_startDelay(Float value);
    Float set_loopDelay(Float value);

    rt::Dynamic resolveTweenOptions(rt::Dynamic options);

    // On the global manager.
    static Ref<VarTween> tween(const rt::Dynamic& object, const rt::Dynamic& values, Float duration = 1,
                               const rt::Dynamic& options = nullptr);
    static Ref<NumTween> num(Float fromValue, Float toValue, Float duration = 1,
                             const rt::Dynamic& options = nullptr,
                             std::function<void(Float)> tweenFunction = nullptr);
    static Ref<AngleTween> angle(Ref<NxObject> sprite, Float fromAngle, Float toAngle, Float duration = 1,
                                 const rt::Dynamic& options = nullptr);
    static void cancelTweensOf(const rt::Dynamic& object, const std::vector<std::string>& fieldPaths = {});

    // The end of a dotted path: the object that owns its last piece, reached through the
    // getters of the leading pieces, and that piece. When a leading piece leads to no
    // object, `owner` is null and `broken` names that piece.
    struct PathEnd {
        rt::Dynamic owner;
        std::string field;
        std::optional<std::string> broken;
    };
    static PathEnd resolvePath(const rt::Dynamic& root, const std::string& path);
    // Whether a value can hold named fields: an instance, a record, a map, a string or a list.
    static Bool holdsFields(const rt::Dynamic& value);

protected:
    // Calls the function in `slot` moved out of it; it goes back afterwards unless the tween
    // was destroyed or the slot was given a new function meanwhile.
    template <class F, class... A> auto callSlot(F& slot, A... args) {
        struct Restore {
            NxTween& owner;
            F& slot;
            F fn;
            Int releases;
            ~Restore() {
                if (owner._releases == releases && !slot) slot = std::move(fn);
            }
        } guard{*this, slot, std::move(slot), _releases};
        slot = nullptr;
        return guard.fn(args...);
    }

    Int _releases = 0; // counts destroy calls
};
