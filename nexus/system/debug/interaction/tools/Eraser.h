#pragma once
// The eraser: on activation kills the selected objects (with Shift held also takes them out
// of the current state's groups), empties the selection and switches itself off at once.

#include "nexus/NxBasic.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/system/debug/interaction/tools/Tool.h"

class NxObject;

class Eraser : public Tool {
    RT_CLASS(Eraser)

    void construct() { Tool::construct(); }
    Ref<Tool> init(const Ref<Interaction>& brain) override;
    void activate() override;
    void doDeletion(bool remove);
    void findAndDelete(const Ref<NxTypedGroup<NxObject>>& items, bool remove = false);
    // Takes every occurrence of object out of parent and the groups nested in it, leaving
    // null slots; the length is read afresh each step, as removal may run listeners.
    void removeFromMemory(const Ref<NxBasic>& object, NxTypedGroupBase* parent);
};
