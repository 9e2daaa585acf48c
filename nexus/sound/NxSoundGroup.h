#pragma once
// A set of sounds that share a volume. Membership is kept in step with each sound's `group`
// field: a sound is listed by the group it names and by no other.

#include "runtime/Array.h"
#include "runtime/Reflect.h"

class NxSound;

class NxSoundGroup : public rt::Object {
    RT_CLASS(NxSoundGroup)

    ArrayRef<Ref<NxSound>> sounds = rt::newArray<Ref<NxSound>>();
    Float volume = 1; // not clamped: 2 doubles the members

    void construct(Float volume = 1.0);

    Bool add(const Ref<NxSound>& sound);
    Bool remove(const Ref<NxSound>& sound);
    Float set_volume(Float value);
    Bool contains(const NxSound* sound) const;
};
