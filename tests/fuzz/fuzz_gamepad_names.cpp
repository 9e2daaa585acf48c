// Fuzzes the two readers of gamepad names from outside: a saved binding's input name and a
// device's name. Any name must give an id or NONE, and a model; a named id must name itself
// back. Anything else (a crash, a sanitizer report) is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/NxGamepadManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const Int id = NxGamepadInputID::fromString(name);
    if (id != NxGamepadInputID::NONE && !NxGamepadInputID::toString(id)) __builtin_trap();
    const auto model = static_cast<Int>(NxGamepadManager::getModelFromDeviceName(name));
    if (model < 0 || model > static_cast<Int>(NxGamepadModel::UNKNOWN)) __builtin_trap();
    return 0;
}
