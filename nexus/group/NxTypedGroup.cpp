/*
 * Finds the group behind an object of unknown type, runs overlap callbacks over a group's slots,
 * and instantiates and registers the NxBasic group.
 */
#include "nexus/group/NxTypedGroup.h"

#include "nexus/group/INxSpriteGroup.h"

NxTypedGroupBase* NxTypedGroupBase::resolveGroup(NxBasic* object) {
    if (!object) return nullptr;
    if (object->nexusType == NxType::GROUP) return dynamic_cast<NxTypedGroupBase*>(object);
    if (object->nexusType == NxType::SPRITEGROUP)
        if (auto* spriteGroup = dynamic_cast<INxSpriteGroup*>(object)) return spriteGroup->innerGroup();
    return nullptr;
}

Bool NxTypedGroupBase::overlaps(const OverlapCallback& callback, NxTypedGroupBase* group, Float x, Float y,
                                Bool inScreenSpace, Ref<NxCamera> camera) {
    if (!group || !callback) return false;
    // The length is read again at each step and the Ref holds the member, so the callback may
    // remove it from the group.
    for (Int i = 0; i < group->get_length(); ++i) {
        Ref<NxBasic> member = group->basicMemberAt(i);
        if (member && callback(member, x, y, inScreenSpace, camera)) return true;
    }
    return false;
}

template class NxTypedGroup<NxBasic>;

static const rt::ClassRegistrar rtRegistrar_NxGroup{NxGroup::staticClass()};
