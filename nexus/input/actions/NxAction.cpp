/*
 * Answers whether an action is triggered by polling its inputs, and keeps the answer per version
 * of the input managers. The first check at a new version updates and tests the inputs and erases
 * those flagged as destroyed; later checks return the stored answer.
 */
#include "nexus/input/actions/NxAction.h"

#include <algorithm>

#include "nexus/NxG.h"
#include "nexus/system/frontEnds/InputFrontEnd.h"
#include "nexus/util/NxDestroyUtil.h"

void NxAction::construct(NxInputType actionType, std::string actionName) {
    type = actionType;
    name = std::move(actionName);
    inputs = rt::newArray<Ref<NxActionInput>>();
}

Bool NxAction::check() {
    _x = std::nullopt;
    _y = std::nullopt;
    const std::uint64_t version = NxG::inputs ? NxG::inputs->version : 0;
    if (version == _timestamp) {
        triggered = _checked;
        return _checked;
    }
    // Stored before the inputs run, so that a check of this same action from within an input's
    // check returns the answer so far instead of recursing.
    _timestamp = version;
    _checked = false;
    // Last to first, so that a destroyed entry is erased without disturbing the entries
    // still to visit; held locally, as an input's check may not rely on the action's list.
    if (const ArrayRef<Ref<NxActionInput>> list = inputs) {
        for (size_t i = list->size(); i-- > 0;) {
            // An input's check may shorten the list: if it falls from 5 entries to 2 while index 4
            // is visited, indices 3 and 2 are skipped.
            if (i >= list->size()) continue;
            const Ref<NxActionInput> input = (*list)[i];
            if (input->destroyed) {
                list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (input->_updatedAt != version) {
                input->_updatedAt = version;
                input->update();
            }
            // A true answer does not end the loop, because the remaining inputs must still be
            // updated for their edges to advance.
            if (input->check(this)) _checked = true;
        }
    }
    triggered = _checked;
    return _checked;
}

void NxAction::destroy() {
    inputs = NxDestroyUtil::destroyArray(inputs);
}

void NxAction::remove(const Ref<NxActionInput>& input, Bool destroy) {
    if (!input) return;
    if (inputs) {
        if (auto it = std::find(inputs->begin(), inputs->end(), input); it != inputs->end())
            inputs->erase(it);
    }
    // Runs even when the input was not in this list; the flag makes any other action holding it
    // drop it too.
    if (destroy) input->destroy();
}

void NxAction::append(const Ref<NxActionInput>& input) {
    if (!inputs) inputs = rt::newArray<Ref<NxActionInput>>();
    if (!checkExists(input)) inputs->push_back(input);
}

Ref<NxAction> NxAction::addGenericInput(const Ref<NxActionInput>& input) {
    append(input);
    return selfAs<NxAction>();
}

Bool NxAction::checkExists(const Ref<NxActionInput>& input) const {
    return inputs && std::find(inputs->begin(), inputs->end(), input) != inputs->end();
}

RT_REFLECT(NxAction, "nexus.input.actions.NxAction", rt::Object) {
    r.field("name", &NxAction::name);
    r.field("triggered", &NxAction::triggered);
    r.method("check", &NxAction::check);
}
