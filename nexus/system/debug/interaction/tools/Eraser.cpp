/*
 * Turns an activation into a single deletion pass over the selected objects. activate reads the
 * Shift key and hands the answer through doDeletion to findAndDelete, which kills the members and,
 * when asked, has removeFromMemory search the current state's tree of groups. The selection
 * belongs to the window, which is reached weakly, so nothing happens once the window is gone. The
 * selection is emptied after the pass, and only then is the tool switched off.
 */
#include "nexus/system/debug/interaction/tools/Eraser.h"

#include "nexus/NxG.h"
#include "nexus/NxState.h"
#include "nexus/system/debug/interaction/Interaction.h"
#include "runtime/Reflect.h"

RT_REFLECT(Eraser, "nexus.system.debug.interaction.tools.Eraser", Tool) {
    r.factory();
}

namespace {

constexpr Int kEraserShiftKey = 16;

} // namespace

Ref<Tool> Eraser::init(const Ref<Interaction>& brain) {
    Tool::init(brain);
    _name = "Eraser";
    return selfAs<Tool>();
}

void Eraser::activate() {
    auto brain = _brain.lock();
    if (!brain) return;
    // Holds the tool until the call ends, whatever the deletion or the change of tool lets go of.
    Ref<Tool> keep = selfAs<Tool>();
    const bool remove = brain->keyPressed(kEraserShiftKey);
    doDeletion(remove);
    brain->setActiveTool(nullptr);
}

void Eraser::doDeletion(bool remove) {
    auto brain = _brain.lock();
    if (!brain || !brain->selectedItems) return;
    Ref<NxTypedGroup<NxObject>> items = brain->selectedItems;
    findAndDelete(items, remove);
    items->clear();
}

void Eraser::findAndDelete(const Ref<NxTypedGroup<NxObject>>& items, bool remove) {
    if (!items || !items->members) return;
    // A copy: killing runs game code, which may change the selection.
    std::vector<Ref<NxObject>> members(items->members->begin(), items->members->end());
    for (const Ref<NxObject>& member : members) {
        // Empty slots and groups are passed over, so a selected group is neither killed nor taken
        // out of the state.
        if (!member || dynamic_cast<NxTypedGroupBase*>(member.get())) continue;
        member->kill();
        if (remove) {
            if (Ref<NxState> state = NxG::get_state()) removeFromMemory(member, state.get());
        }
    }
}

void Eraser::removeFromMemory(const Ref<NxBasic>& object, NxTypedGroupBase* parent) {
    if (!parent || !object) return;
    // Keeps the parent alive through the loop, since removal may run code that drops it.
    Ref<NxBasic> keepParent = std::dynamic_pointer_cast<NxBasic>(parent->selfAs<rt::Object>());
    for (Int i = 0; i < parent->get_length(); i++) {
        Ref<NxBasic> entry = parent->basicMemberAt(i);
        if (!entry) continue;
        if (entry == object) {
            // By name: every typed group converts the object to its own member type there.
            rt::Reflect::callMethod(parent->selfAs<rt::Object>(), "remove", {rt::Dynamic(object)});
        } else if (NxTypedGroupBase* group = NxTypedGroupBase::resolveGroup(entry.get())) {
            // Groups are searched depth first: an object inside group B inside the state is found
            // by a second call with B as parent. An entry that is the object itself is removed,
            // not descended into.
            removeFromMemory(object, group);
        }
    }
}
