#pragma once
// The fixed order of a game controller's controls, as the backends report them.
// Axes and buttons have their own numbers in onGamepadAxis and onGamepadButton; as one
// list of controls the six axes come first and the buttons follow (control = 6 + button).
// The engine's gamepad raw ids for standard controllers are indices into that list.

namespace app::gamepad {

enum Axis { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight, AxisCount };

enum Button {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    ButtonCount
};

// Only these controls are reported: the engine uses the raw ids that follow them for
// the digital directions of the sticks, so a further control there would overwrite them.
constexpr int ControlCount = static_cast<int>(AxisCount) + static_cast<int>(ButtonCount);

constexpr int axisControl(int axis) {
    return axis;
}
constexpr int buttonControl(int button) {
    return AxisCount + button;
}

// Axis values: sticks -1 ... 1 (down and right positive), triggers 0 ... 1.
// From SDL's signed 16-bit reading.
double axisValue(int raw);

// An axis past this (either way) is a press to the screens: the engine's dead zone, past which it
// reads a stick or trigger as a button.
constexpr double PressThreshold = 0.15;

} // namespace app::gamepad
