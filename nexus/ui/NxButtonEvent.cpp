/*
 * Holds what happens when a button event fires: the callback runs first, then the sound.
 */
#include "nexus/ui/NxButtonEvent.h"

#include "nexus/util/NxDestroyUtil.h"

void NxButtonEvent::construct(Callback onFire, Ref<NxSound> eventSound) {
    callback = std::move(onFire);
    sound = std::move(eventSound);
}

void NxButtonEvent::destroy() {
    callback = nullptr;
    sound = NxDestroyUtil::destroy(sound);
}

void NxButtonEvent::fire() {
    const Ref<NxButtonEvent> self = selfAs<NxButtonEvent>(); // the callback may drop the last holder
    if (callback) callback();
    // The sound is read only after the callback, which may have replaced or destroyed it, and the
    // local reference holds it during the call.
    if (const Ref<NxSound> s = sound) s->play(true, 0);
}

RT_REFLECT(NxButtonEvent, "nexus.ui.NxButtonEvent", rt::Object) {
    r.field("callback", &NxButtonEvent::callback);
    r.field("sound", &NxButtonEvent::sound);
    r.method("destroy", &NxButtonEvent::destroy);
    r.method("fire", &NxButtonEvent::fire);
    r.factory();
}
