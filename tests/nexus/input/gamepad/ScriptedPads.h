#pragma once
// Controllers scripted through the platform's game-controller service, as the application
// layer reports them; every device still connected goes again at the end of the test.

#include <string>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/input/gamepad/NxGamepad.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "platform/app/Gamepad.h"
#include "platform/display/GameInput.h"

struct ScriptedPads {
    std::vector<int> connected;

    Ref<display::GameInputDevice> connect(int id, const std::string& name) {
        display::GameInput::deviceConnected(id, name);
        connected.push_back(id);
        return device(id);
    }
    void disconnect(int id) {
        display::GameInput::deviceDisconnected(id);
        std::erase(connected, id);
    }
    void axis(int id, app::gamepad::Axis axis, double value) {
        display::GameInput::axisChanged(id, axis, value);
    }
    void button(int id, app::gamepad::Button button, bool down) {
        display::GameInput::buttonChanged(id, button, down);
    }

    static Ref<display::GameInputDevice> device(int id) {
        for (Int i = 0; i < display::GameInput::get_numDevices(); ++i)
            if (auto d = display::GameInput::getDeviceAt(i); d->id == std::to_string(id)) return d;
        return nullptr;
    }

    // A gamepad of its own (no manager) reading a new device.
    Ref<NxGamepad> pad(int id, std::optional<NxGamepadModel> model = std::nullopt,
                       std::optional<NxGamepadAttachment> attachment = std::nullopt) {
        auto gamepad = make<NxGamepad>(0, nullptr, model, attachment);
        gamepad->_device = connect(id, "pad");
        gamepad->_device->enabled = true;
        return gamepad;
    }

    ~ScriptedPads() {
        for (int id : std::vector<int>(connected))
            disconnect(id);
    }
};

// The engine's gamepad manager over scripted pads, made for a test without a game.
struct ScriptedPadManager {
    ScriptedPads pads;
    Ref<NxGamepadManager> manager = make<NxGamepadManager>();
    ScriptedPadManager() { NxG::gamepads = manager; }
    ~ScriptedPadManager() {
        manager->destroy();
        NxG::gamepads = nullptr;
    }
};
