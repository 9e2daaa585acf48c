/*
 * Translates input ids to names and back from a single table. Both maps are built from names(),
 * each on its first use, so an entry added there reaches both directions. fromString and toString
 * search these maps and differ on a miss: one returns NONE, the other no value.
 */
#include "nexus/input/gamepad/NxGamepadInputID.h"

#include <utility>
#include <vector>

namespace {

using ID = NxGamepadInputID;

// Names and ids must each stay unique. The maps are filled with emplace, which keeps the first
// entry, so a second name for an id would be understood by fromString but never returned by
// toString.
const std::vector<std::pair<const char*, Int>>& names() {
    static const std::vector<std::pair<const char*, Int>> table = {
        {"ANY", ID::ANY},
        {"A", ID::A},
        {"B", ID::B},
        {"X", ID::X},
        {"Y", ID::Y},
        {"LEFT_SHOULDER", ID::LEFT_SHOULDER},
        {"RIGHT_SHOULDER", ID::RIGHT_SHOULDER},
        {"BACK", ID::BACK},
        {"START", ID::START},
        {"LEFT_STICK_CLICK", ID::LEFT_STICK_CLICK},
        {"RIGHT_STICK_CLICK", ID::RIGHT_STICK_CLICK},
        {"GUIDE", ID::GUIDE},
        {"DPAD_UP", ID::DPAD_UP},
        {"DPAD_DOWN", ID::DPAD_DOWN},
        {"DPAD_LEFT", ID::DPAD_LEFT},
        {"DPAD_RIGHT", ID::DPAD_RIGHT},
        {"LEFT_TRIGGER_BUTTON", ID::LEFT_TRIGGER_BUTTON},
        {"RIGHT_TRIGGER_BUTTON", ID::RIGHT_TRIGGER_BUTTON},
        {"LEFT_TRIGGER", ID::LEFT_TRIGGER},
        {"RIGHT_TRIGGER", ID::RIGHT_TRIGGER},
        {"LEFT_ANALOG_STICK", ID::LEFT_ANALOG_STICK},
        {"RIGHT_ANALOG_STICK", ID::RIGHT_ANALOG_STICK},
        {"DPAD", ID::DPAD},
        {"TILT_PITCH", ID::TILT_PITCH},
        {"TILT_ROLL", ID::TILT_ROLL},
        {"POINTER_X", ID::POINTER_X},
        {"POINTER_Y", ID::POINTER_Y},
        {"EXTRA_0", ID::EXTRA_0},
        {"EXTRA_1", ID::EXTRA_1},
        {"EXTRA_2", ID::EXTRA_2},
        {"EXTRA_3", ID::EXTRA_3},
        {"LEFT_STICK_DIGITAL_UP", ID::LEFT_STICK_DIGITAL_UP},
        {"LEFT_STICK_DIGITAL_RIGHT", ID::LEFT_STICK_DIGITAL_RIGHT},
        {"LEFT_STICK_DIGITAL_DOWN", ID::LEFT_STICK_DIGITAL_DOWN},
        {"LEFT_STICK_DIGITAL_LEFT", ID::LEFT_STICK_DIGITAL_LEFT},
        {"RIGHT_STICK_DIGITAL_UP", ID::RIGHT_STICK_DIGITAL_UP},
        {"RIGHT_STICK_DIGITAL_RIGHT", ID::RIGHT_STICK_DIGITAL_RIGHT},
        {"RIGHT_STICK_DIGITAL_DOWN", ID::RIGHT_STICK_DIGITAL_DOWN},
        {"RIGHT_STICK_DIGITAL_LEFT", ID::RIGHT_STICK_DIGITAL_LEFT},
    };
    return table;
}

} // namespace

// Filled on first use, so a reader during static initialisation finds them full.
const std::unordered_map<std::string, Int>& NxGamepadInputID::fromStringMap() {
    // The static is initialised once, even with several threads calling, so the returned reference
    // can be kept.
    static const std::unordered_map<std::string, Int> map = [] {
        std::unordered_map<std::string, Int> filled;
        for (const auto& [name, id] : names())
            filled.emplace(name, id);
        return filled;
    }();
    return map;
}

const std::unordered_map<Int, std::string>& NxGamepadInputID::toStringMap() {
    static const std::unordered_map<Int, std::string> map = [] {
        std::unordered_map<Int, std::string> filled;
        for (const auto& [name, id] : names())
            filled.emplace(id, name);
        return filled;
    }();
    return map;
}

Int NxGamepadInputID::fromString(const std::string& name) {
    std::string upper = name;
    // Only the letters a to z are changed, without regard to the locale: "dpad_up" finds DPAD_UP,
    // 11, while "A" with a space after it finds nothing.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto& map = fromStringMap();
    auto found = map.find(upper);
    // An unknown name and the text "NONE" give the same result. Compare with NONE to detect a
    // miss, not with below zero, since ANY is -2.
    return found == map.end() ? NONE : found->second;
}

std::optional<std::string> NxGamepadInputID::toString(Int id) {
    const auto& map = toStringMap();
    auto found = map.find(id);
    if (found == map.end()) return std::nullopt;
    return found->second;
}
