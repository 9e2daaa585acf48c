/*
 * Sorts actions by type into a digital and an analog list and tears both down together. After
 * destroy, add refuses every action, because addTo turns down a null list.
 */
#include "nexus/input/actions/NxActionSet.h"

#include "nexus/util/NxDestroyUtil.h"

void NxActionSet::construct(std::string setName, ArrayRef<Ref<NxActionDigital>> digital,
                            ArrayRef<Ref<NxActionAnalog>> analog) {
    name = std::move(setName);
    // A null argument becomes a fresh empty list, so that a null list is left to mean destroyed.
    digitalActions = digital ? std::move(digital) : rt::newArray<Ref<NxActionDigital>>();
    analogActions = analog ? std::move(analog) : rt::newArray<Ref<NxActionAnalog>>();
}

Bool NxActionSet::add(const Ref<NxAction>& action) {
    if (!action) return false;
    switch (action->type) {
    case NxInputType::DIGITAL:
        return addTo(digitalActions, rt::cast<NxActionDigital>(action));
    case NxInputType::ANALOG:
        return addTo(analogActions, rt::cast<NxActionAnalog>(action));
    }
    return false;
}

void NxActionSet::destroy() {
    digitalActions = NxDestroyUtil::destroyArray(digitalActions);
    analogActions = NxDestroyUtil::destroyArray(analogActions);
}

RT_REFLECT(NxActionSet, "nexus.input.actions.NxActionSet", rt::Object) {
    r.field("name", &NxActionSet::name);
}
