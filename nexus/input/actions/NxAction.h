#pragma once
// A named command triggered by any of its inputs. check evaluates the inputs at most once per
// game tick (NxG::game->ticks, set once per frame event) and answers every further check of
// that tick from the cache, so all readers in a frame, in every fixed step of it, agree and a
// gamepad input's edges advance at most once per tick.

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
    Int _timestamp = 0;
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
