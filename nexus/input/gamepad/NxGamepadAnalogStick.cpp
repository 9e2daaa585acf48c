/*
 * Sets up a stick from two axis ids and an optional settings record. directions builds a record
 * that construct can read, so the field names in the two must agree.
 */
#include "nexus/input/gamepad/NxGamepadAnalogStick.h"

void NxGamepadAnalogStick::construct(Int xAxis, Int yAxis, const rt::Dynamic& settings) {
    x = xAxis;
    y = yAxis;
    // The defaults are written first and each field found below replaces only its own, so a record
    // holding just "threshold" leaves all four directions at -1.
    rawUp = rawDown = rawLeft = rawRight = -1;
    digitalThreshold = 0.5;
    mode = NxAnalogToDigitalMode::BOTH;
    auto read = [&settings](const char* key) { return settings.get(key); };
    if (rt::Dynamic v = read("up"); !v.isNull()) rawUp = v.toInt();
    if (rt::Dynamic v = read("down"); !v.isNull()) rawDown = v.toInt();
    if (rt::Dynamic v = read("left"); !v.isNull()) rawLeft = v.toInt();
    if (rt::Dynamic v = read("right"); !v.isNull()) rawRight = v.toInt();
    if (rt::Dynamic v = read("threshold"); !v.isNull()) digitalThreshold = v.toFloat();
    if (rt::Dynamic v = read("mode"); !v.isNull()) mode = rt::fromDynamic<NxAnalogToDigitalMode>(v);
}

rt::Dynamic NxGamepadAnalogStick::directions(Int up, Int down, Int left, Int right) {
    // Sets neither "threshold" nor "mode", so a stick constructed from this record keeps 0.5 and
    // BOTH unless the caller adds them.
    rt::Dynamic settings = rt::Dynamic::record();
    settings.set("up", up);
    settings.set("down", down);
    settings.set("left", left);
    settings.set("right", right);
    return settings;
}

RT_REFLECT(NxGamepadAnalogStick, "nexus.input.gamepad.NxGamepadAnalogStick", rt::Object) {
    r.field("x", &NxGamepadAnalogStick::x);
    r.field("y", &NxGamepadAnalogStick::y);
    r.field("rawUp", &NxGamepadAnalogStick::rawUp);
    r.field("rawDown", &NxGamepadAnalogStick::rawDown);
    r.field("rawLeft", &NxGamepadAnalogStick::rawLeft);
    r.field("rawRight", &NxGamepadAnalogStick::rawRight);
    r.field("digitalThreshold", &NxGamepadAnalogStick::digitalThreshold);
    r.field("mode", &NxGamepadAnalogStick::mode);
}
