/*
 * Scales raw controller axis readings to fractions, clamped so that -32768 gives exactly -1.
 */
#include "platform/app/Gamepad.h"

#include <algorithm>

namespace app::gamepad {

double axisValue(int raw) {
    return std::clamp(static_cast<double>(raw) / 32767.0, -1.0, 1.0);
}

} // namespace app::gamepad
