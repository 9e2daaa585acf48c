#pragma once
// The engine's gamepad input manager (NxG.gamepads). It follows the platform's
// game-controller service: a gamepad for every device it reports, its model guessed from the
// device name, all gamepads updated each step, a gamepad removed and destroyed when its
// device goes; deviceConnected and deviceDisconnected tell listeners of both.
//
// Two tables: gamepads by id, and a compact slot list through which game code addresses the
// first, second and further gamepad. A gamepad's id is the first id that no connected
// gamepad holds when its device arrives (at start-up: the device's index in the service's
// list); a device already known keeps its gamepad. A removed gamepad's slot stays empty
// until the next new gamepad takes it.

#include <optional>
#include <string>

#include "nexus/input/INxInputManager.h"
#include "nexus/input/NxInputState.h"
#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadModel.h"
#include "nexus/util/NxSignal.h"

namespace display {
class Event;
class GameInput;
class GameInputDevice;
} // namespace display

class NxGamepadManager : public rt::Object, public INxInputManager {
    RT_CLASS(NxGamepadManager)

    // The gamepad added while firstActive was empty; emptied when it goes, not replaced.
    Ref<NxGamepad> firstActive;
    // The gamepad most recently added; emptied when it goes.
    Ref<NxGamepad> lastActive;
    // When set, the dead zone of every gamepad instead of its own.
    std::optional<Float> globalDeadZone;
    Ref<NxSignal1<Ref<NxGamepad>>> deviceConnected;
    Ref<NxSignal1<Ref<NxGamepad>>> deviceDisconnected;
    ArrayRef<Ref<NxGamepad>> _gamepads;       // by gamepad id, with null gaps
    ArrayRef<Ref<NxGamepad>> _activeGamepads; // the slots

    // The game-controller service, made once.
    static const Ref<display::GameInput> _gameInput;

    // Listens to the service (which reports the devices present at once), then adds every
    // device present again.
    void construct();

    void destroy() override;
    void reset() override;
    void update() override;
    void onFocus() override {}
    void onFocusLost() override;
    bool edgesToShow() const override;

    void addGamepad(const Ref<display::GameInputDevice>& device);
    void removeGamepad(const Ref<display::GameInputDevice>& device);
    // The gamepad at the id, made (with the model) when there is none; null for a negative id
    // or one past the next slot of the table.
    Ref<NxGamepad> createByID(Int id, NxGamepadModel model);
    void removeByID(Int id);
    // The device's index in the service's list; -1 when it is not there.
    static Int findGamepadIndex(const Ref<display::GameInputDevice>& device);
    static NxGamepadModel getModelFromDeviceName(const std::optional<std::string>& name);

    // The gamepad with the lowest id that has input now; null when none has.
    Ref<NxGamepad> getFirstActiveGamepad() const;
    // The gamepad in a slot; null outside the list or for an empty slot.
    Ref<NxGamepad> getByID(Int slot) const;
    // Some gamepad has the logical input in the state (ANY: some button of it; NONE: none of
    // its buttons).
    Bool anyHasState(Int id, NxInputState state) const;
    Int get_numActiveGamepads() const;

    void onDeviceAdded(display::Event& event);
    void onDeviceRemoved(display::Event& event);

private:
    // The id for a device: the one its gamepad already has, else the first free one.
    Int idForDevice(const Ref<display::GameInputDevice>& device) const;
    // Our platform reports every controller in one layout; models whose tables name other
    // controls are read through the XInput table.
    static Bool readsOtherControls(NxGamepadModel model);
};
