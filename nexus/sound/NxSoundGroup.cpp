#include "nexus/sound/NxSoundGroup.h"

#include <algorithm>

#include "nexus/sound/NxSound.h"

void NxSoundGroup::construct(Float vol) {
    set_volume(vol);
}

Bool NxSoundGroup::contains(const NxSound* sound) const {
    return std::any_of(sounds->begin(), sounds->end(),
                       [sound](const Ref<NxSound>& s) { return s.get() == sound; });
}

// add and remove call back into set_group, which calls them again; each call looks at the
// list afresh, so the chain ends with the sound listed once, here or nowhere.
Bool NxSoundGroup::add(const Ref<NxSound>& sound) {
    if (!sound || contains(sound.get())) return false;
    sounds->push_back(sound);
    sound->set_group(selfAs<NxSoundGroup>());
    return true;
}

Bool NxSoundGroup::remove(const Ref<NxSound>& sound) {
    if (!sound) return false;
    auto it = std::find(sounds->begin(), sounds->end(), sound);
    if (it == sounds->end()) return false;
    // Out of the list first, so the re-entrant call from set_group finds nothing to do and
    // a member's removal reports true.
    sounds->erase(it);
    // A reset sound may have joined another group while still listed here.
    if (sound->get_group().get() == this) sound->set_group(nullptr);
    return true;
}

Float NxSoundGroup::set_volume(Float value) {
    volume = value;
    for (size_t i = 0; i < sounds->size(); ++i)
        (*sounds)[i]->updateTransform();
    return value;
}

RT_REFLECT(NxSoundGroup, "nexus.sound.NxSoundGroup", rt::Object) {
    r.field("sounds", &NxSoundGroup::sounds);
    r.property("volume", &NxSoundGroup::volume, &NxSoundGroup::set_volume);
    r.method("add", &NxSoundGroup::add);
    r.method("remove", &NxSoundGroup::remove);
    r.factory();
}
