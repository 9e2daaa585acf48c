/*
 * Converts blend modes to their names and back through one table.
 */
#include "platform/display/BlendMode.h"

#include <array>

namespace display {

// Indexed by the enum's value, so the entries must keep BlendMode's order: ADD is 7 and finds
// "add".
static constexpr std::array<const char*, 14> names = {
    "normal", "layer",    "multiply", "screen", "lighten", "darken",  "difference",
    "add",    "subtract", "invert",   "alpha",  "erase",   "overlay", "hardlight",
};

std::string blendModeName(BlendMode mode) {
    return names[static_cast<size_t>(mode)];
}

std::optional<BlendMode> blendModeFromName(const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i]) return static_cast<BlendMode>(i);
    return std::nullopt;
}

} // namespace display
