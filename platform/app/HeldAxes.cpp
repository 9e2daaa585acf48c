#include "platform/app/HeldAxes.h"

#include <SDL.h>

#include <bitset>
#include <cmath>
#include <map>

#include "platform/app/Gamepad.h"

namespace app {

namespace {

std::map<int, std::bitset<gamepad::AxisCount>>& held() {
    static std::map<int, std::bitset<gamepad::AxisCount>> axes;
    return axes;
}

} // namespace

void HeldAxes::holdAll() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i)) held()[SDL_JoystickGetDeviceInstanceID(i)].set();
}

bool HeldAxes::pass(int controller, int axis, double value) {
    auto found = held().find(controller);
    if (found == held().end() || axis < 0 || axis >= gamepad::AxisCount || !found->second.test(axis))
        return true;
    if (std::abs(value) > gamepad::PressThreshold) return false;
    found->second.reset(axis);
    if (found->second.none()) held().erase(found);
    return true;
}

void HeldAxes::forget(int controller) {
    held().erase(controller);
}

} // namespace app
