#pragma once
// Makes a positioned object blink: its visibility toggles once per interval for a duration,
// then it is left visible or hidden as asked. An object has at most one running flicker;
// flickers are pooled and each is driven by one timer.

#include <functional>
#include <utility>
#include <vector>

#include "nexus/NxObject.h"
#include "nexus/util/NxPool.h"
#include "nexus/util/NxTimer.h"
#include "runtime/StoredCallback.h"

class NxFlicker : public rt::Object, public INxDestroyable {
    RT_CLASS(NxFlicker)

    // Stored so that a callback may stop or restart the flicker it belongs to.
    using Callback = rt::StoredCallback<void(NxFlicker*)>;

    static NxPool<NxFlicker> _pool;
    // Each object's running flicker, in the order they started.
    static std::vector<std::pair<NxObject*, NxFlicker*>> _boundObjects;

    Ref<NxObject> object;
    Bool endVisibility = true;
    Ref<NxTimer> timer;
    Callback completionCallback;
    Callback progressCallback;
    Float duration = 0; // 0: until stopped
    Float interval = 0;

    static NxFlicker* flicker(Ref<NxObject> object, Float duration = 1, Float interval = 0.04,
                              Bool endVisibility = true, Bool forceRestart = true,
                              Callback completionCallback = nullptr, Callback progressCallback = nullptr);
    static Bool isFlickering(NxObject* object);
    static void stopFlickering(NxObject* object);

    void destroy() override;
    void start(Ref<NxObject> object, Float duration, Float interval, Bool endVisibility,
               Callback completionCallback, Callback progressCallback);
    void stop();
    void release();
    void flickerProgress(NxTimer* timer);

private:
    static NxFlicker* boundTo(NxObject* object);
    static void releaseAllOnStateSwitch();
};
