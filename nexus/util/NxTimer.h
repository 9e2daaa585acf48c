#pragma once
// A timer counts game time in loops of a fixed length and calls back after every step in
// which at least one loop ended. Its manager advances it once per step.

#include <functional>

#include "nexus/util/INxDestroyable.h"
#include "runtime/Reflect.h"
#include "runtime/StoredCallback.h"

class NxTimerManager;

class NxTimer : public rt::Object, public INxDestroyable {
    RT_CLASS(NxTimer)

    // Stored so that a callback may cancel, restart or destroy its own timer.
    using Callback = rt::StoredCallback<void(NxTimer*)>;

    // The default manager; set by the plugin front end.
    static Ref<NxTimerManager> globalManager;

    // Weak: a timer may outlive the manager it was made for.
    WeakRef<NxTimerManager> manager;
    Float time = 0; // seconds per loop
    Int loops = 0;  // 0: endless
    Bool active = false;
    Bool finished = false;
    Callback onComplete;
    Float _timeCounter = 0;
    Int _loopsCounter = 0;
    Bool _inManager = false;

    // Without a manager, the global one at this moment.
    void construct(Ref<NxTimerManager> manager = nullptr);

    void destroy() override;
    NxTimer* start(Float time = 1, Callback onComplete = nullptr, Int loops = 1);
    // Restarts with the same callback and loops; a negative time keeps the current one.
    NxTimer* reset(Float newTime = -1);
    void cancel();
    void update(Float elapsed);
    void onLoopFinished();

    Ref<NxTimerManager> get_manager() const { return manager.lock(); }
};
