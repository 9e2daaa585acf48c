#pragma once
// A named command triggered by any of its inputs. check evaluates the inputs at most once per
// update of the input managers (NxG::inputs->version: once per engine step, and at a reset)
// and answers every further check until the next one from the cache, so all readers in a step
// agree and a gamepad input's edges advance at most once per step. A frame event may run
// several steps: the managers show a press as just pressed in the first of them only, and so
// must every action built on them.

#include <cstdint>
#include <optional>
#include <string>

#include "nexus/input/actions/NxActionInput.h"
#include "runtime/Array.h"

class NxAction : public rt::Object, public INxDestroyable {
    RT_CLASS(NxAction)

    NxInputType type = NxInputType::DIGITAL;
    std::string name;
    Bool triggered = false;
    ArrayRef<Ref<NxActionInput>> inputs; // null after destroy
    std::optional<Float> _x;
    std::optional<Float> _y;
    // The managers' version of the cached answer; none at first, so the first check evaluates.
    std::uint64_t _timestamp = kNeverUpdated;
    Bool _checked = false;

    void construct(NxInputType type, std::string name = "");

    virtual Bool check();
    void destroy() override;

    void remove(const Ref<NxActionInput>& input, Bool destroy = false);
    Ref<NxAction> addGenericInput(const Ref<NxActionInput>& input);
    Bool checkExists(const Ref<NxActionInput>& input) const;

protected:
    // Appends unless the list already holds the very input; makes the list after a destroy.
    void append(const Ref<NxActionInput>& input);

    // check, then the callback on every true answer, the cached ones included. The callback
    // runs from a copy, holding the action, since it may destroy or rebind the action.
    template <class A> static Bool checkAndCall(A& action) {
        const Bool answer = action.NxAction::check();
        if (answer && action.callback) {
            const auto callback = action.callback;
            callback(action.template selfAs<A>());
        }
        return answer;
    }
};
