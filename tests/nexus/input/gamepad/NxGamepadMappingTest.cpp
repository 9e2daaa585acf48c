// The mappings of every model against their tables: raw id for every logical id (-1 where the
// model lacks the input), the way back, and where the way back differs.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/id/MayflashWiiRemoteID.h"
#include "nexus/input/gamepad/id/PSVitaID.h"
#include "nexus/input/gamepad/id/SwitchJoyconLeftID.h"
#include "nexus/input/gamepad/id/WiiRemoteID.h"
#include "nexus/input/gamepad/id/XInputID.h"
#include "nexus/input/gamepad/mappings/LogitechMapping.h"
#include "nexus/input/gamepad/mappings/MFiMapping.h"
#include "nexus/input/gamepad/mappings/MayflashWiiRemoteMapping.h"
#include "nexus/input/gamepad/mappings/OUYAMapping.h"
#include "nexus/input/gamepad/mappings/PS4Mapping.h"
#include "nexus/input/gamepad/mappings/PSVitaMapping.h"
#include "nexus/input/gamepad/mappings/SwitchJoyconLeftMapping.h"
#include "nexus/input/gamepad/mappings/SwitchJoyconRightMapping.h"
#include "nexus/input/gamepad/mappings/SwitchProMapping.h"
#include "nexus/input/gamepad/mappings/WiiRemoteMapping.h"
#include "nexus/input/gamepad/mappings/XInputMapping.h"

namespace {

using ID = NxGamepadInputID;
using Attachment = NxGamepadAttachment;

// What one model's mapping is expected to do. The way back is taken from rawByID by reversing it;
// idByRawDiff overrides that for the raw ids it lists. create builds a new mapping when called, so
// the table itself holds no mapping objects.
struct MappingCase {
    const char* name;
    std::function<Ref<NxGamepadMapping>()> create;
    std::map<Int, Int> rawByID;     // logical id -> raw id; every other id gives -1
    std::map<Int, Int> idByRawDiff; // raw ids whose logical id is not the table's way back
};

// The first raw id (up) of the digital directions of the d-pad and of each stick, -1 where the
// model has none: up, down, left and right take four raw ids in a row in every model.
struct Directions {
    Int dpad, leftStick, rightStick;
};

// Adds the digital directions to a model's other inputs, up to twelve rows, and returns the
// finished table. The map is taken by value, so the caller's own is not changed.
std::map<Int, Int> layout(std::map<Int, Int> rawByID, Directions directions) {
    // The ids within each group have to stay in the order up, down, left, right, because the place
    // in the array is what gets added to the first raw id.
    const std::pair<Int, std::array<Int, 4>> quartets[] = {
        {directions.dpad, {ID::DPAD_UP, ID::DPAD_DOWN, ID::DPAD_LEFT, ID::DPAD_RIGHT}},
        {directions.leftStick,
         {ID::LEFT_STICK_DIGITAL_UP, ID::LEFT_STICK_DIGITAL_DOWN, ID::LEFT_STICK_DIGITAL_LEFT,
          ID::LEFT_STICK_DIGITAL_RIGHT}},
        {directions.rightStick,
         {ID::RIGHT_STICK_DIGITAL_UP, ID::RIGHT_STICK_DIGITAL_DOWN, ID::RIGHT_STICK_DIGITAL_LEFT,
          ID::RIGHT_STICK_DIGITAL_RIGHT}},
    };
    // For {17, 21, 25} the d-pad gets 17 to 20, the left stick 21 to 24 and the right stick 25 to
    // 28. A group at -1 is skipped, so its four ids stay out of the map and are expected to give
    // -1.
    for (const auto& [up, ids] : quartets)
        if (up >= 0)
            for (Int i = 0; i < 4; ++i)
                rawByID[ids[static_cast<size_t>(i)]] = up + i;
    return rawByID;
}

// The raw ids most models share, with a model's changes: another raw id, or -1 where the model
// lacks the input.
std::map<Int, Int> standard(const std::map<Int, Int>& changes, Directions directions) {
    // The triggers at 4 and 5 are axis numbers that also serve as buttons, which is why they stand
    // below the run of 6 to 16.
    std::map<Int, Int> rawByID = {
        {ID::A, 6},
        {ID::B, 7},
        {ID::X, 8},
        {ID::Y, 9},
        {ID::BACK, 10},
        {ID::GUIDE, 11},
        {ID::START, 12},
        {ID::LEFT_STICK_CLICK, 13},
        {ID::RIGHT_STICK_CLICK, 14},
        {ID::LEFT_SHOULDER, 15},
        {ID::RIGHT_SHOULDER, 16},
        {ID::LEFT_TRIGGER, 4},
        {ID::RIGHT_TRIGGER, 5},
    };
    // A negative change removes the row instead of storing -1; a stored -1 would make the test
    // expect raw -1 to lead back to that id. It also means that a model with a real negative raw
    // id, such as Logitech's GUIDE at -5, cannot be described here and calls layout directly.
    for (const auto& [id, raw] : changes)
        if (raw < 0)
            rawByID.erase(id);
        else
            rawByID[id] = raw;
    return layout(rawByID, directions);
}

// The table is built once, on the first call, and shared from then on. A new model needs a row
// here to be covered by the translation test.
const std::vector<MappingCase>& cases() {
    // The last map of a row holds the one-way inputs. PS4 and MFi give 4 and 5 for the triggers,
    // but those raw ids lead back to -1, as do the tilt and pointer axes 2 and 3. With a nunchuck
    // the stick's four directions are one-way too. XInput is the reverse case: GUIDE has no raw
    // id, yet -1 leads back to GUIDE.
    static const std::vector<MappingCase> all = {
        {"XInput",
         [] { return Ref<NxGamepadMapping>(make<XInputMapping>()); },
         standard({{ID::GUIDE, -1}}, {17, 21, 25}),
         {{-1, ID::GUIDE}}},
        {"Logitech",
         [] { return Ref<NxGamepadMapping>(make<LogitechMapping>()); },
         layout({{ID::A, 1},
                 {ID::B, 2},
                 {ID::X, 0},
                 {ID::Y, 3},
                 {ID::LEFT_SHOULDER, 4},
                 {ID::RIGHT_SHOULDER, 5},
                 {ID::BACK, 8},
                 {ID::START, 9},
                 {ID::LEFT_STICK_CLICK, 10},
                 {ID::RIGHT_STICK_CLICK, 11},
                 {ID::GUIDE, -5},
                 {ID::LEFT_TRIGGER, 6},
                 {ID::RIGHT_TRIGGER, 7}},
                {16, 24, 28}),
         {}},
        {"OUYA",
         [] { return Ref<NxGamepadMapping>(make<OUYAMapping>()); },
         standard({{ID::BACK, -1}, {ID::START, -1}, {ID::GUIDE, 16777234}}, {17, 23, 27}),
         {}},
        {"PS4",
         [] { return Ref<NxGamepadMapping>(make<PS4Mapping>()); },
         standard({}, {17, 22, 26}),
         {{4, -1}, {5, -1}}},
        {"PSVita",
         [] { return Ref<NxGamepadMapping>(make<PSVitaMapping>()); },
         standard({{ID::LEFT_STICK_CLICK, -1},
                   {ID::RIGHT_STICK_CLICK, -1},
                   {ID::GUIDE, -1},
                   {ID::LEFT_TRIGGER, -1},
                   {ID::RIGHT_TRIGGER, -1}},
                  {17, 21, 25}),
         {}},
        {"MFi",
         [] { return Ref<NxGamepadMapping>(make<MFiMapping>()); },
         standard({}, {17, 21, 25}),
         {{4, -1}, {5, -1}}},
        {"SwitchPro",
         [] { return Ref<NxGamepadMapping>(make<SwitchProMapping>()); },
         standard({{ID::EXTRA_0, 21}}, {17, 22, 26}),
         {}},
        {"JoyconLeft",
         [] { return Ref<NxGamepadMapping>(make<SwitchJoyconLeftMapping>()); },
         standard({{ID::BACK, -1},
                   {ID::RIGHT_STICK_CLICK, -1},
                   {ID::GUIDE, -1},
                   {ID::RIGHT_TRIGGER, -1},
                   {ID::EXTRA_0, 10}},
                  {-1, 22, -1}),
         {}},
        {"JoyconRight",
         [] { return Ref<NxGamepadMapping>(make<SwitchJoyconRightMapping>()); },
         standard({{ID::BACK, -1}, {ID::RIGHT_STICK_CLICK, -1}, {ID::LEFT_TRIGGER, -1}, {ID::EXTRA_0, 10}},
                  {-1, 22, -1}),
         {}},
        {"Wii",
         [] { return Ref<NxGamepadMapping>(make<WiiRemoteMapping>()); },
         layout({{ID::A, 11},
                 {ID::B, 12},
                 {ID::X, 9},
                 {ID::Y, 10},
                 {ID::BACK, 14},
                 {ID::START, 13},
                 {ID::GUIDE, 15},
                 {ID::TILT_PITCH, 2},
                 {ID::TILT_ROLL, 3}},
                {22, -1, -1}),
         {{2, -1}, {3, -1}}},
        {"Wii nunchuck",
         [] { return Ref<NxGamepadMapping>(make<WiiRemoteMapping>(Attachment::WII_NUNCHUCK)); },
         layout({{ID::A, 9},
                 {ID::B, 10},
                 {ID::X, 13},
                 {ID::Y, 14},
                 {ID::LEFT_SHOULDER, 11},
                 {ID::BACK, 16},
                 {ID::START, 15},
                 {ID::GUIDE, 17},
                 {ID::LEFT_TRIGGER, 12},
                 {ID::TILT_PITCH, 3},
                 {ID::TILT_ROLL, 2}},
                {5, 28, -1}),
         {{2, -1}, {3, -1}, {28, -1}, {29, -1}, {30, -1}, {31, -1}}},
        {"Wii classic",
         [] { return Ref<NxGamepadMapping>(make<WiiRemoteMapping>(Attachment::WII_CLASSIC_CONTROLLER)); },
         layout({{ID::A, 10},
                 {ID::B, 9},
                 {ID::X, 11},
                 {ID::Y, 12},
                 {ID::LEFT_SHOULDER, 15},
                 {ID::RIGHT_SHOULDER, 16},
                 {ID::BACK, 18},
                 {ID::START, 17},
                 {ID::GUIDE, 19},
                 {ID::LEFT_TRIGGER, 13},
                 {ID::RIGHT_TRIGGER, 14},
                 {ID::EXTRA_0, 20},
                 {ID::EXTRA_1, 21}},
                {5, 28, 32}),
         {}},
        {"Mayflash",
         [] { return Ref<NxGamepadMapping>(make<MayflashWiiRemoteMapping>()); },
         layout({{ID::A, 10},
                 {ID::B, 11},
                 {ID::X, 8},
                 {ID::Y, 9},
                 {ID::BACK, 12},
                 {ID::START, 13},
                 {ID::GUIDE, 19}},
                {22, -1, -1}),
         {}},
        {"Mayflash nunchuck",
         [] { return Ref<NxGamepadMapping>(make<MayflashWiiRemoteMapping>(Attachment::WII_NUNCHUCK)); },
         layout({{ID::A, 10},
                 {ID::B, 11},
                 {ID::X, 8},
                 {ID::Y, 9},
                 {ID::LEFT_SHOULDER, 15},
                 {ID::BACK, 12},
                 {ID::START, 13},
                 {ID::GUIDE, 19},
                 {ID::LEFT_TRIGGER, 14},
                 {ID::POINTER_X, 2},
                 {ID::POINTER_Y, 3}},
                {4, 26, -1}),
         {{2, -1}, {3, -1}, {26, -1}, {27, -1}, {28, -1}, {29, -1}}},
        {"Mayflash classic",
         [] {
             // The classic controller keeps the stick's directions at 26 to 29, as the nunchuck
             // does, but here they translate both ways, so this row has no exceptions.
             return Ref<NxGamepadMapping>(make<MayflashWiiRemoteMapping>(Attachment::WII_CLASSIC_CONTROLLER));
         },
         layout({{ID::A, 10},
                 {ID::B, 11},
                 {ID::X, 8},
                 {ID::Y, 9},
                 {ID::LEFT_SHOULDER, 14},
                 {ID::RIGHT_SHOULDER, 15},
                 {ID::BACK, 16},
                 {ID::START, 17},
                 {ID::GUIDE, 19},
                 {ID::LEFT_TRIGGER, 12},
                 {ID::RIGHT_TRIGGER, 13}},
                {4, 26, 30}),
         {}},
    };
    return all;
}

} // namespace

// Every mapping is checked in three passes: each logical id to its raw id, each raw id of the
// table back to its logical id, and a sample of foreign raw ids that must lead nowhere.
TEST(NxGamepadMapping, EveryModelTranslatesByItsTableBothWays) {
    std::vector<Int> ids;
    for (const auto& [name, id] : ID::fromStringMap())
        ids.push_back(id);
    // The name table has no entry for NONE, so it is added by hand; no model may give it a raw id.
    ids.push_back(ID::NONE);
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        Ref<NxGamepadMapping> mapping = c.create();
        for (Int id : ids) {
            // An id without a row is expected to give -1, so an input that a mapping has and the
            // table forgets fails as well as a wrong number.
            auto row = c.rawByID.find(id);
            EXPECT_EQ(mapping->getRawID(id), row == c.rawByID.end() ? -1 : row->second)
                << ID::toString(id).value_or("NONE");
        }
        std::set<Int> produced;
        for (const auto& [id, raw] : c.rawByID) {
            produced.insert(raw);
            // Exempt raw ids are left to the loop below. For the others the way back must be
            // exact, so within a model two logical ids cannot share a raw id unless that raw id is
            // listed as an exception.
            if (!c.idByRawDiff.count(raw)) {
                EXPECT_EQ(mapping->getID(raw), id) << "raw " << raw;
            }
        }
        for (const auto& [raw, id] : c.idByRawDiff)
            EXPECT_EQ(mapping->getID(raw), id) << "raw " << raw;
        // No raw id that the table does not produce reads as an input.
        for (Int raw : {-5, -2, -1, 0, 1, 2, 3, 4, 5, 11, 21, 22, 26, 30, 32, 35, 36, 40, 16777234})
            if (!produced.count(raw) && !c.idByRawDiff.count(raw)) {
                // Most probes are raw ids that some other model uses: -5 is Logitech's GUIDE and
                // 16777234 is OUYA's, so either must be -1 for the rest. A number that belongs to
                // the current model is skipped, having been checked above.
                EXPECT_EQ(mapping->getID(raw), -1) << "raw " << raw;
            }
    }
}

TEST(NxGamepadMapping, SticksAndFlagsOfEveryModel) {
    struct Flags {
        const char* name;
        Ref<NxGamepadMapping> mapping;
        // right tells whether the model has a right stick at all. The two Wii rows are built
        // without an attachment and so have none.
        Bool motion, pointer, right;
    };
    const std::vector<Flags> flags = {
        {"XInput", make<XInputMapping>(), false, false, true},
        {"PS4", make<PS4Mapping>(), true, true, true},
        {"SwitchPro", make<SwitchProMapping>(), true, false, true},
        {"JoyconLeft", make<SwitchJoyconLeftMapping>(), true, false, false},
        {"JoyconRight", make<SwitchJoyconRightMapping>(), true, false, false},
        {"Wii", make<WiiRemoteMapping>(), true, false, false},
        {"Mayflash", make<MayflashWiiRemoteMapping>(), false, true, false},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.mapping->supportsMotion, f.motion);
        EXPECT_EQ(f.mapping->supportsPointer, f.pointer);
        EXPECT_EQ(f.mapping->getAnalogStick(ID::RIGHT_ANALOG_STICK) != nullptr, f.right);
        // DPAD is a valid logical id but names no analog stick, so the lookup answers null instead
        // of picking some stick.
        EXPECT_EQ(f.mapping->getAnalogStick(ID::DPAD), nullptr);
    }
    auto joycon = make<SwitchJoyconLeftMapping>();
    // The lookup returns the stick object of the id table itself, so a change made to it through
    // one mapping is seen by every mapping of that model.
    EXPECT_EQ(joycon->getAnalogStick(ID::LEFT_ANALOG_STICK), SwitchJoyconLeftID::LEFT_ANALOG_STICK);
    auto xinput = make<XInputMapping>();
    EXPECT_EQ(xinput->leftStick, XInputID::LEFT_ANALOG_STICK) << "shared, not copied";
    EXPECT_EQ(make<XInputMapping>()->leftStick, xinput->leftStick);

    auto vita = make<PSVitaMapping>();
    // The Vita's vertical axes are flipped, but its digital directions are not swapped to match:
    // 21 is still up and 22 still down, as in the XInput table.
    EXPECT_EQ(vita->getID(22), ID::LEFT_STICK_DIGITAL_DOWN);
    EXPECT_EQ(vita->getID(21), ID::LEFT_STICK_DIGITAL_UP);
    // Only 1 and 3, the y axes of the two sticks, are flipped; the x axes 0 and 2 are not.
    for (Int axis : {0, 1, 2, 3})
        EXPECT_EQ(vita->isAxisFlipped(axis), axis == 1 || axis == 3) << axis;
    EXPECT_FALSE(make<PS4Mapping>()->isAxisFlipped(1));
}

// The attachment decides both the sticks and the button table, and it can change while the mapping
// is in use, so the two have to change together.
TEST(NxGamepadMapping, WiiSticksFollowTheAttachment) {
    auto wii = make<WiiRemoteMapping>();
    EXPECT_EQ(wii->attachment, Attachment::NONE);
    EXPECT_EQ(wii->leftStick, nullptr) << "no sticks until an attachment is set";
    // The button table works without sticks: it goes by the attachment, which is NONE from the
    // start.
    EXPECT_EQ(wii->getRawID(ID::DPAD_UP), 22);

    // Given an attachment other than NONE, the constructor sets the sticks itself, with no call of
    // the setter needed.
    wii = make<WiiRemoteMapping>(Attachment::WII_CLASSIC_CONTROLLER);
    EXPECT_EQ(wii->leftStick, WiiRemoteID::LEFT_ANALOG_STICK);
    EXPECT_EQ(wii->rightStick, WiiRemoteID::RIGHT_ANALOG_STICK);
    EXPECT_EQ(wii->getRawID(ID::A), 10);
    EXPECT_EQ(wii->getID(20), ID::EXTRA_0);
    EXPECT_EQ(wii->getID(32), ID::RIGHT_STICK_DIGITAL_UP);

    // Going from the classic controller to the nunchuck has to clear the right stick, not only
    // replace the left one. The ids move at once: the right shoulder was raw 16 and is now -1, and
    // 16 is BACK in the nunchuck's table.
    wii->set_attachment(Attachment::WII_NUNCHUCK);
    EXPECT_EQ(wii->rightStick, nullptr);
    EXPECT_EQ(wii->getRawID(ID::RIGHT_SHOULDER), -1);
    EXPECT_EQ(wii->getRawID(ID::TILT_PITCH), 3) << "the tilt axes trade places";

    // Writing the property by name has to run set_attachment. If it only stored the value,
    // leftStick would still be the nunchuck's. Setting NONE also gives the remote's d-pad as left
    // stick, which a newly built mapping does not have.
    rt::Reflect::setProperty(Ref<rt::Object>(wii), "attachment", static_cast<Int>(Attachment::NONE));
    EXPECT_EQ(wii->leftStick, WiiRemoteID::REMOTE_DPAD) << "written by name through the setter";
    EXPECT_EQ(wii->getRawID(ID::DPAD_UP), 22);
    EXPECT_EQ(wii->getID(22), ID::DPAD_UP);

    auto mayflash = make<MayflashWiiRemoteMapping>(Attachment::WII_NUNCHUCK);
    EXPECT_EQ(mayflash->getRawID(ID::LEFT_STICK_DIGITAL_UP), 26);
    // Up on the nunchuck's stick translates to raw 26, but 26 does not translate back, so a press
    // read by raw id is not reported as a stick direction.
    EXPECT_EQ(mayflash->getID(26), -1);
    // The classic table is asked by name while the nunchuck is attached, and it still answers with
    // its own numbers: the right stick's up, raw 30 in the table above. The result does not depend
    // on the current attachment.
    EXPECT_EQ(rt::Reflect::callMethod(Ref<rt::Object>(mayflash), "getRawClassicController",
                                      {ID::RIGHT_STICK_DIGITAL_UP})
                  .toInt(),
              MayflashWiiRemoteID::RIGHT_ANALOG_STICK->rawUp);
}
