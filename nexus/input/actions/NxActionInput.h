#pragma once
// One physical input (a key, a logical gamepad input) with the state in which it triggers its
// action. An action calls update (once per step, however many actions hold the input), then
// check, once per evaluation. The trigger is a plain integer: a value that is none of the four
// input states is accepted and never satisfied.

#include <cstdint>
#include <limits>

#include "nexus/input/actions/NxInputDevice.h"
#include "nexus/input/actions/NxInputType.h"
#include "nexus/util/INxDestroyable.h"
#include "runtime/Reflect.h"

class NxAction;

// No version of the input managers: what an action or input has not evaluated yet.
inline constexpr std::uint64_t kNeverUpdated = std::numeric_limits<std::uint64_t>::max();

class NxActionInput : public rt::Object, public INxDestroyable {
    RT_CLASS(NxActionInput)

    NxInputType type = NxInputType::DIGITAL;
    NxInputDevice device = NxInputDevice::UNKNOWN;
    // A gamepad slot (0 or more), every gamepad (-1) or the first active one (-2).
    Int deviceID = -2;
    Bool destroyed = false;
    Int inputID = 0; // a key code or a logical gamepad input id
    Int trigger = 0; // an NxInputState value
    // The managers' version (NxG::inputs->version) at the last update: an input held by
    // several actions is updated once per version, so that the second action still sees a
    // press as just pressed.
    std::uint64_t _updatedAt = kNeverUpdated;

    void construct(NxInputType type, NxInputDevice device, Int inputID, Int trigger, Int deviceID = -2);

    virtual void update() {}
    // The action evaluating this input; no input reads it.
    virtual Bool check(NxAction* action);
    // Only flags the input; its action drops it at its next evaluation.
    void destroy() final { destroyed = true; }
};
