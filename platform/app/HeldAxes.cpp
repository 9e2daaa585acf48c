/*
 * Filters axis motions through one table, kept per controller and shared by all callers: hold
 * marks an axis, pass swallows or releases it, and forget drops the controller.
 */
#include "platform/app/HeldAxes.h"

#include <array>
#include <cmath>
#include <map>

#include "platform/app/Gamepad.h"

namespace app {

namespace {

struct Hold {
    int side = 0; // 0: not held
    int queued = 0;
};

std::map<int, std::array<Hold, gamepad::AxisCount>>& held() {
    static std::map<int, std::array<Hold, gamepad::AxisCount>> axes;
    return axes;
}

} // namespace

void HeldAxes::hold(int controller, int axis, int side, int queued) {
    if (axis < 0 || axis >= gamepad::AxisCount || side == 0) return;
    held()[controller][static_cast<size_t>(axis)] = {side > 0 ? 1 : -1, queued > 0 ? queued : 0};
}

bool HeldAxes::pass(int controller, int axis, double value) {
    auto found = held().find(controller);
    if (found == held().end() || axis < 0 || axis >= gamepad::AxisCount) return true;
    Hold& hold = found->second[static_cast<size_t>(axis)];
    if (hold.side == 0) return true;
    if (hold.queued > 0) {
        // Queued motions pass whatever their value and leave the hold in place.
        --hold.queued;
        return true;
    }
    // Held to side 1 with a threshold of 0.15, a value of 0.6 is swallowed, while 0.1 or -0.6 ends
    // the hold.
    if (std::abs(value) > gamepad::PressThreshold && (value > 0) == (hold.side > 0)) return false;
    hold = Hold();
    // The controller's entry goes once its last held axis is released.
    for (const Hold& other : found->second)
        if (other.side != 0) return true;
    held().erase(found);
    return true;
}

void HeldAxes::forget(int controller) {
    held().erase(controller);
}

} // namespace app
