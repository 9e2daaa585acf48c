#pragma once
// One connected game controller. Each step it reads every control of its device into a
// button (raw id = control index), presses a control's button while its value lies beyond
// the dead zone, and turns stick movement past a stick's threshold into presses of the
// stick's direction buttons. Queries take raw ids, or logical ids through the mapping of
// the gamepad's model.
//
// Sections: state, per-step update, queries, axis values, stick directions.

#include <optional>

#include "nexus/input/NxInputState.h"
#include "nexus/input/gamepad/NxGamepadAttachment.h"
#include "nexus/input/gamepad/NxGamepadButton.h"
#include "nexus/input/gamepad/NxGamepadDeadZoneMode.h"
#include "nexus/input/gamepad/NxGamepadModel.h"
#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"
#include "nexus/util/INxDestroyable.h"
#include "runtime/Array.h"

namespace display {
class GameInputDevice;
}

class NxGamepadManager;
class NxGamepadAnalogList;
class NxGamepadButtonList;
class NxGamepadMotionValueList;
class NxGamepadPointerValueList;

class NxGamepad : public rt::Object, public INxDestroyable {
    RT_CLASS(NxGamepad)

    // ---- state

    Int id = 0;                                    // the gamepad's key in its manager
    NxGamepadModel model = NxGamepadModel::XINPUT; // written through set_model
    NxGamepadModel detectedModel = NxGamepadModel::XINPUT;
    Ref<NxGamepadMapping> mapping;
    Bool connected = false;
    NxGamepadAttachment attachment = NxGamepadAttachment::NONE;
    NxGamepadDeadZoneMode deadZoneMode = NxGamepadDeadZoneMode::INDEPENDENT_AXES;
    Ref<NxGamepadButtonList> pressed;
    Ref<NxGamepadButtonList> released;
    Ref<NxGamepadButtonList> justPressed;
    Ref<NxGamepadButtonList> justReleased;
    Ref<NxGamepadAnalogList> analog;
    Ref<NxGamepadMotionValueList> motion;
    Ref<NxGamepadPointerValueList> pointer;
    ArrayRef<Float> axis; // six zeros; null after destroy
    // The owner; only its globalDeadZone is read. Weak: a gamepad may outlive its manager.
    std::weak_ptr<NxGamepadManager> manager;
    Float _deadZone = 0.15;
    Ref<display::GameInputDevice> _device;  // given by the manager after construction
    ArrayRef<Ref<NxGamepadButton>> buttons; // by raw id, with gaps; null after destroy

    void construct(Int id, const Ref<NxGamepadManager>& manager,
                   std::optional<NxGamepadModel> model = std::nullopt,
                   std::optional<NxGamepadAttachment> attachment = std::nullopt);
    void destroy() override;

    NxGamepadModel set_model(NxGamepadModel value);
    Ref<NxGamepadMapping> createMappingForModel(NxGamepadModel value) const;
    // The manager's global dead zone when it has one, else the gamepad's own.
    Float get_deadZone() const;

    // ---- per-step update

    void update();
    // Every button released, every axis value 0; the buttons' values are kept.
    void reset();
    // As reset, for a screen switch: a button down now waits for its up before it counts as
    // pressed again, and presses not read yet are dropped, as the old screen's.
    void resetHeld();
    // As resetHeld, for the focus going: every button let go after the presses and releases no
    // step has shown yet (NxInput::letGo), and the presses the device counted since the last read
    // kept for the next, since the player made them while the window had the focus.
    void letGo();
    // Whether a button has an edge to show: one its input holds, or one the device has that the
    // next read takes (a press counted, a button gone down or up).
    Bool edgesToShow() const;

    // ---- queries

    // The button of a raw id, made on first use; null for a negative id.
    Ref<NxGamepadButton> getButton(Int rawID);
    Bool anyButton(NxInputState state = NxInputState::PRESSED) const;
    Bool anyInput() const;
    // The first logical id that matches (ANY: some button has the state; NONE: none has).
    Bool checkButtonArrayState(const ArrayRef<Int>& ids, NxInputState state) const;
    Int firstJustPressedRawID() const;
    // Whether the button of a raw id exists and has the state; false outside the buttons.
    Bool rawHasState(Int rawID, NxInputState state) const;

    // ---- axis values

    // The control's value (stick axes flipped as the mapping says); 0 without an enabled
    // device or outside its controls.
    Float getAxisValue(Int axisID) const;
    Float getAnalogAxisValueIndependent(Int axisID) const;
    Float getAnalogAxisValueCircular(const Ref<NxGamepadAnalogStick>& stick, Int axisID) const;
    Float getAnalogXAxisValue(const Ref<NxGamepadAnalogStick>& stick) const;
    Float getAnalogYAxisValue(const Ref<NxGamepadAnalogStick>& stick) const;
    Float getYAxisRaw(const Ref<NxGamepadAnalogStick>& stick) const;
    // A logical id's axis with the independent dead zone.
    Float getAxis(Int id) const;

    // ---- stick directions

    Bool isAxisForAnalogStick(Int axisID) const;
    void handleAxisMove(Int axisID, Float newValue, Float oldValue);
    void handleAxisMoveSub(const Ref<NxGamepadAnalogStick>& stick, Int axisID, Float value, Float oldValue,
                           Int sign = 1);

private:
    static Bool isAxisOf(const NxGamepadAnalogStick* stick, Int axisID) {
        return stick && (axisID == stick->x || axisID == stick->y);
    }
};
