/*
 * Supplies the lookups that the model mappings share, along with defaults that translate nothing.
 * Models pass their rows to tableID and tableRawID, which search the table first and then try the
 * stick directions. The way back from raw ids uses the sticks held by the object, while the way to
 * raw ids uses sticks passed in by the caller.
 */
#include "nexus/input/gamepad/mappings/NxGamepadMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"

using ID = NxGamepadInputID;

// The order matters: the defaults are reset first, the attachment is applied next, and initValues
// runs last, so a model's flags survive and its sticks replace those set by the attachment.
void NxGamepadMapping::construct(std::optional<NxGamepadAttachment> value) {
    attachment = NxGamepadAttachment::NONE;
    supportsMotion = supportsPointer = false;
    if (value) set_attachment(*value);
    initValues();
}

Int NxGamepadMapping::getID(Int) const {
    return -1;
}

Int NxGamepadMapping::getRawID(Int) const {
    return -1;
}

Bool NxGamepadMapping::isAxisFlipped(Int) const {
    return false;
}

NxGamepadAttachment NxGamepadMapping::set_attachment(NxGamepadAttachment value) {
    attachment = value;
    return value;
}

Ref<NxGamepadAnalogStick> NxGamepadMapping::getAnalogStick(Int id) const {
    if (id == ID::LEFT_ANALOG_STICK) return leftStick;
    if (id == ID::RIGHT_ANALOG_STICK) return rightStick;
    return nullptr;
}

Int NxGamepadMapping::rawIn(Table table, Int id) {
    // The first matching row wins, here and in idIn, so row order matters if an id appears twice.
    for (const Row& row : table)
        if (row.id == id) return row.raw;
    return -1;
}

Int NxGamepadMapping::idIn(Table table, Int rawID) {
    for (const Row& row : table)
        if (row.raw == rawID) return row.id;
    return -1;
}

Int NxGamepadMapping::tableRawID(Table table, const Ref<NxGamepadAnalogStick>& left,
                                 const Ref<NxGamepadAnalogStick>& right, Int id) {
    Int raw = rawIn(table, id);
    if (raw != -1) return raw;
    const NxGamepadAnalogStick* stick = nullptr;
    // The range tests need each stick's four direction ids to be consecutive; ids outside both
    // ranges leave the stick null.
    if (id >= ID::LEFT_STICK_DIGITAL_UP && id <= ID::LEFT_STICK_DIGITAL_LEFT)
        stick = left.get();
    else if (id >= ID::RIGHT_STICK_DIGITAL_UP && id <= ID::RIGHT_STICK_DIGITAL_LEFT)
        stick = right.get();
    if (!stick) return -1;
    // LEFT_STICK_DIGITAL_DOWN is 2 past UP and so gives rawDown. One modulo serves both sticks
    // only if the right group starts a multiple of 4 after the left.
    switch ((id - ID::LEFT_STICK_DIGITAL_UP) % 4) { // up, right, down, left
    case 0:
        return stick->rawUp;
    case 1:
        return stick->rawRight;
    case 2:
        return stick->rawDown;
    default:
        return stick->rawLeft;
    }
}

Int NxGamepadMapping::tableID(Table table, Int rawID) const {
    Int id = idIn(table, rawID);
    return id != -1 ? id : stickDirectionID(rawID);
}

Int NxGamepadMapping::stickDirectionID(Int rawID) const {
    if (rawID == -1) return -1; // a missing direction is -1 too
    // The offsets mirror tableRawID: right is up + 1, down is up + 2, left is up + 3.
    auto directionOf = [rawID](const NxGamepadAnalogStick* stick, Int up) -> Int {
        if (!stick) return -1;
        if (rawID == stick->rawUp) return up;
        if (rawID == stick->rawDown) return up + 2;
        if (rawID == stick->rawLeft) return up + 3;
        if (rawID == stick->rawRight) return up + 1;
        return -1;
    };
    Int id = directionOf(leftStick.get(), ID::LEFT_STICK_DIGITAL_UP);
    return id != -1 ? id : directionOf(rightStick.get(), ID::RIGHT_STICK_DIGITAL_UP);
}

RT_REFLECT(NxGamepadMapping, "nexus.input.gamepad.mappings.NxGamepadMapping", rt::Object) {
    r.field("supportsMotion", &NxGamepadMapping::supportsMotion);
    r.field("supportsPointer", &NxGamepadMapping::supportsPointer);
    r.field("leftStick", &NxGamepadMapping::leftStick);
    r.field("rightStick", &NxGamepadMapping::rightStick);
    // Writes go through the setter, so a model that overrides it can change its sticks as well.
    r.property("attachment", &NxGamepadMapping::attachment, &NxGamepadMapping::set_attachment);
    r.method("initValues", &NxGamepadMapping::initValues);
    r.method("getID", &NxGamepadMapping::getID);
    r.method("getRawID", &NxGamepadMapping::getRawID);
    r.method("isAxisFlipped", &NxGamepadMapping::isAxisFlipped);
    r.method("set_attachment", &NxGamepadMapping::set_attachment);
    r.method("getAnalogStick", &NxGamepadMapping::getAnalogStick);
}
