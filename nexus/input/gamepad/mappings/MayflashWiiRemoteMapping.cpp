/*
 * Picks one of three id tables by the current attachment, because the adapter's raw ids change
 * meaning with it: raw 12 is BACK on the bare remote and with the nunchuck, but LEFT_TRIGGER with
 * the classic controller. set_attachment switches the sticks together with the attachment, and
 * getID and getRawID then choose the matching pair of lookups.
 */
#include "nexus/input/gamepad/mappings/MayflashWiiRemoteMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/MayflashWiiRemoteID.h"

using ID = NxGamepadInputID;
using Attachment = NxGamepadAttachment;

namespace {

// Also serves any attachment that the switches below do not name.
constexpr NxGamepadMapping::Row DEFAULT[] = {
    {ID::A, 10},         {ID::B, 11},         {ID::X, 8},           {ID::Y, 9},
    {ID::BACK, 12},      {ID::START, 13},     {ID::GUIDE, 19},      {ID::DPAD_UP, 22},
    {ID::DPAD_DOWN, 23}, {ID::DPAD_LEFT, 24}, {ID::DPAD_RIGHT, 25},
};

// The d-pad moves to raw 4 to 7 here, from 22 to 25 on the bare remote.
constexpr NxGamepadMapping::Row NUNCHUK[] = {
    {ID::A, 10},
    {ID::B, 11},
    {ID::X, 8},
    {ID::Y, 9},
    {ID::LEFT_SHOULDER, 15},
    {ID::BACK, 12},
    {ID::START, 13},
    {ID::GUIDE, 19},
    {ID::DPAD_UP, 4},
    {ID::DPAD_DOWN, 5},
    {ID::DPAD_LEFT, 6},
    {ID::DPAD_RIGHT, 7},
    {ID::LEFT_TRIGGER, 14},
    {ID::POINTER_X, 2},
    {ID::POINTER_Y, 3},
};

constexpr NxGamepadMapping::Row CLASSIC_CONTROLLER[] = {
    {ID::A, 10},
    {ID::B, 11},
    {ID::X, 8},
    {ID::Y, 9},
    {ID::LEFT_SHOULDER, 14},
    {ID::RIGHT_SHOULDER, 15},
    {ID::BACK, 16},
    {ID::START, 17},
    {ID::GUIDE, 19},
    {ID::DPAD_UP, 4},
    {ID::DPAD_DOWN, 5},
    {ID::DPAD_LEFT, 6},
    {ID::DPAD_RIGHT, 7},
    {ID::LEFT_TRIGGER, 12},
    {ID::RIGHT_TRIGGER, 13},
};

} // namespace

// The sticks are left alone here because construct calls this after set_attachment; setting them
// would overwrite the attachment's choice.
void MayflashWiiRemoteMapping::initValues() {
    supportsPointer = true;
}

NxGamepadAttachment MayflashWiiRemoteMapping::set_attachment(NxGamepadAttachment value) {
    leftStick =
        value == Attachment::NONE ? MayflashWiiRemoteID::REMOTE_DPAD : MayflashWiiRemoteID::LEFT_ANALOG_STICK;
    // Only the classic controller has a right stick; otherwise a null clears the one left by an
    // earlier attachment.
    rightStick =
        value == Attachment::WII_CLASSIC_CONTROLLER ? MayflashWiiRemoteID::RIGHT_ANALOG_STICK : nullptr;
    return NxGamepadMapping::set_attachment(value);
}

Int MayflashWiiRemoteMapping::getID(Int rawID) const {
    switch (attachment) {
    case Attachment::WII_NUNCHUCK:
        return getIDNunchuk(rawID);
    case Attachment::WII_CLASSIC_CONTROLLER:
        return getIDClassicController(rawID);
    default:
        return getIDDefault(rawID);
    }
}

Int MayflashWiiRemoteMapping::getRawID(Int id) const {
    switch (attachment) {
    case Attachment::WII_NUNCHUCK:
        return getRawNunchuk(id);
    case Attachment::WII_CLASSIC_CONTROLLER:
        return getRawClassicController(id);
    default:
        return getRawDefault(id);
    }
}

// Without the classic controller the stick directions are not read back.
Int MayflashWiiRemoteMapping::getIDDefault(Int rawID) const {
    // Uses the table alone, so a raw id outside it gives -1 even if it is a direction of the
    // current left stick.
    return idIn(DEFAULT, rawID);
}

Int MayflashWiiRemoteMapping::getIDNunchuk(Int rawID) const {
    // The pointer rows still serve getRawID, where POINTER_X gives 2 and POINTER_Y gives 3.
    if (rawID == 2 || rawID == 3) return -1;
    return idIn(NUNCHUK, rawID);
}

Int MayflashWiiRemoteMapping::getIDClassicController(Int rawID) const {
    // Falls back to the current sticks, so it relies on set_attachment having installed both.
    return tableID(CLASSIC_CONTROLLER, rawID);
}

Int MayflashWiiRemoteMapping::getRawDefault(Int id) const {
    return rawIn(DEFAULT, id);
}

Int MayflashWiiRemoteMapping::getRawNunchuk(Int id) const {
    // Left stick directions translate to raw ids here; the null right stick makes right directions
    // give -1.
    return tableRawID(NUNCHUK, MayflashWiiRemoteID::LEFT_ANALOG_STICK, nullptr, id);
}

Int MayflashWiiRemoteMapping::getRawClassicController(Int id) const {
    return tableRawID(CLASSIC_CONTROLLER, MayflashWiiRemoteID::LEFT_ANALOG_STICK,
                      MayflashWiiRemoteID::RIGHT_ANALOG_STICK, id);
}

RT_REFLECT(MayflashWiiRemoteMapping, "nexus.input.gamepad.mappings.MayflashWiiRemoteMapping",
           NxGamepadMapping) {
    r.method("getIDDefault", &MayflashWiiRemoteMapping::getIDDefault);
    r.method("getIDNunchuk", &MayflashWiiRemoteMapping::getIDNunchuk);
    r.method("getIDClassicController", &MayflashWiiRemoteMapping::getIDClassicController);
    r.method("getRawDefault", &MayflashWiiRemoteMapping::getRawDefault);
    r.method("getRawNunchuk", &MayflashWiiRemoteMapping::getRawNunchuk);
    r.method("getRawClassicController", &MayflashWiiRemoteMapping::getRawClassicController);
    r.factory();
}
