#pragma once
// One event of a button: a callback and an optional sound, both fired together.

#include "nexus/sound/NxSound.h"
#include "nexus/util/INxDestroyable.h"
#include "runtime/Reflect.h"
#include "runtime/StoredCallback.h"

class NxButtonEvent : public rt::Object, public INxDestroyable {
    RT_CLASS(NxButtonEvent)

    using Callback = rt::StoredCallback<void()>;

    Callback callback;  // may be null
    Ref<NxSound> sound; // may be null; owned, destroyed with the event

    void construct(Callback callback = nullptr, Ref<NxSound> sound = nullptr);
    void destroy() override;
    // Calls the callback, then restarts the sound from its beginning. The callback may
    // destroy the event's owner (and the event): the sound is looked up again afterwards.
    void fire();
};
