/*
 * Translates Wii remote ids both ways with a table chosen by what is plugged into the remote.
 * set_attachment picks the sticks and passes the value to the base class; getID and getRawID then
 * switch on the attachment and hand over to the matching table's helper. The same raw id means
 * different controls: 11 is A on the bare remote, LEFT_SHOULDER with the nunchuck and X with the
 * classic controller, so a raw id kept across a change of attachment has to be looked up again.
 */
#include "nexus/input/gamepad/mappings/WiiRemoteMapping.h"

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/WiiRemoteID.h"

using ID = NxGamepadInputID;
using Attachment = NxGamepadAttachment;

namespace {

// The tilt rows serve only the way from id to raw, because getIDDefault turns raw 2 and 3 away
// before it searches.
constexpr NxGamepadMapping::Row DEFAULT[] = {
    {ID::A, 11},          {ID::B, 12},         {ID::X, 9},         {ID::Y, 10},         {ID::BACK, 14},
    {ID::START, 13},      {ID::GUIDE, 15},     {ID::DPAD_UP, 22},  {ID::DPAD_DOWN, 23}, {ID::DPAD_LEFT, 24},
    {ID::DPAD_RIGHT, 25}, {ID::TILT_PITCH, 2}, {ID::TILT_ROLL, 3},
};

// The tilt axes are the other way round from DEFAULT: pitch is raw 3 here and raw 2 there.
constexpr NxGamepadMapping::Row NUNCHUK[] = {
    {ID::A, 9},
    {ID::B, 10},
    {ID::X, 13},
    {ID::Y, 14},
    {ID::LEFT_SHOULDER, 11},
    {ID::BACK, 16},
    {ID::START, 15},
    {ID::GUIDE, 17},
    {ID::DPAD_UP, 5},
    {ID::DPAD_DOWN, 6},
    {ID::DPAD_LEFT, 7},
    {ID::DPAD_RIGHT, 8},
    {ID::LEFT_TRIGGER, 12},
    {ID::TILT_PITCH, 3},
    {ID::TILT_ROLL, 2},
};

constexpr NxGamepadMapping::Row CLASSIC_CONTROLLER[] = {
    {ID::A, 10},
    {ID::B, 9},
    {ID::X, 11},
    {ID::Y, 12},
    {ID::LEFT_SHOULDER, 15},
    {ID::RIGHT_SHOULDER, 16},
    {ID::BACK, 18},
    {ID::START, 17},
    {ID::GUIDE, 19},
    {ID::DPAD_UP, 5},
    {ID::DPAD_DOWN, 6},
    {ID::DPAD_LEFT, 7},
    {ID::DPAD_RIGHT, 8},
    {ID::LEFT_TRIGGER, 13},
    {ID::RIGHT_TRIGGER, 14},
    {ID::EXTRA_0, 20},
    {ID::EXTRA_1, 21},
};

} // namespace

void WiiRemoteMapping::initValues() {
    // The sticks are left to set_attachment, since they depend on the attachment.
    supportsMotion = true;
}

NxGamepadAttachment WiiRemoteMapping::set_attachment(NxGamepadAttachment value) {
    leftStick = value == Attachment::NONE ? WiiRemoteID::REMOTE_DPAD : WiiRemoteID::LEFT_ANALOG_STICK;
    // Assigned on each call, so that null replaces the right stick of a classic controller that
    // has been unplugged.
    rightStick = value == Attachment::WII_CLASSIC_CONTROLLER ? WiiRemoteID::RIGHT_ANALOG_STICK : nullptr;
    return NxGamepadMapping::set_attachment(value);
}

Int WiiRemoteMapping::getID(Int rawID) const {
    switch (attachment) {
    case Attachment::WII_NUNCHUCK:
        return getIDNunchuk(rawID);
    case Attachment::WII_CLASSIC_CONTROLLER:
        return getIDClassicController(rawID);
    // NONE lands here, as does an attachment without a case of its own. getRawID must group them
    // alike, or the two directions would use different tables.
    default:
        return getIDDefault(rawID);
    }
}

Int WiiRemoteMapping::getRawID(Int id) const {
    switch (attachment) {
    case Attachment::WII_NUNCHUCK:
        return getRawNunchuk(id);
    case Attachment::WII_CLASSIC_CONTROLLER:
        return getRawClassicController(id);
    default:
        return getRawDefault(id);
    }
}

Bool WiiRemoteMapping::isAxisFlipped(Int axisID) const {
    return axisID == 4;
}

// Without the classic controller the stick directions are not read back.
Int WiiRemoteMapping::getIDDefault(Int rawID) const {
    if (rawID == 2 || rawID == 3) return -1;
    return idIn(DEFAULT, rawID);
}

Int WiiRemoteMapping::getIDNunchuk(Int rawID) const {
    if (rawID == 2 || rawID == 3) return -1;
    return idIn(NUNCHUK, rawID);
}

Int WiiRemoteMapping::getIDClassicController(Int rawID) const {
    return tableID(CLASSIC_CONTROLLER, rawID);
}

Int WiiRemoteMapping::getRawDefault(Int id) const {
    return rawIn(DEFAULT, id);
}

Int WiiRemoteMapping::getRawNunchuk(Int id) const {
    // The nunchuck brings no right stick, hence the null.
    return tableRawID(NUNCHUK, WiiRemoteID::LEFT_ANALOG_STICK, nullptr, id);
}

Int WiiRemoteMapping::getRawClassicController(Int id) const {
    return tableRawID(CLASSIC_CONTROLLER, WiiRemoteID::LEFT_ANALOG_STICK, WiiRemoteID::RIGHT_ANALOG_STICK,
                      id);
}

RT_REFLECT(WiiRemoteMapping, "nexus.input.gamepad.mappings.WiiRemoteMapping", NxGamepadMapping) {
    r.method("getIDDefault", &WiiRemoteMapping::getIDDefault);
    r.method("getIDNunchuk", &WiiRemoteMapping::getIDNunchuk);
    r.method("getIDClassicController", &WiiRemoteMapping::getIDClassicController);
    r.method("getRawDefault", &WiiRemoteMapping::getRawDefault);
    r.method("getRawNunchuk", &WiiRemoteMapping::getRawNunchuk);
    r.method("getRawClassicController", &WiiRemoteMapping::getRawClassicController);
    r.factory();
}
