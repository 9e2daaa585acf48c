#pragma once
// A named container of actions. It has no update of its own: its actions are evaluated only
// when somebody checks them.

#include <algorithm>
#include <string>

#include "nexus/input/actions/NxActionAnalog.h"
#include "nexus/input/actions/NxActionDigital.h"

class NxActionSet : public rt::Object, public INxDestroyable {
    RT_CLASS(NxActionSet)

    std::string name;
    ArrayRef<Ref<NxActionDigital>> digitalActions; // null after destroy
    ArrayRef<Ref<NxActionAnalog>> analogActions;   // null after destroy

    // The lists given are taken over, not copied.
    void construct(std::string name = "", ArrayRef<Ref<NxActionDigital>> digitalActions = nullptr,
                   ArrayRef<Ref<NxActionAnalog>> analogActions = nullptr);

    // False when the action's list already holds it.
    Bool add(const Ref<NxAction>& action);
    void destroy() override;

private:
    template <class A> static Bool addTo(const ArrayRef<Ref<A>>& list, const Ref<A>& action) {
        if (!list || !action || std::find(list->begin(), list->end(), action) != list->end()) return false;
        list->push_back(action);
        return true;
    }
};
