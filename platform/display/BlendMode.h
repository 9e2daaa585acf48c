#pragma once
// How a drawing combines with what is below it.

#include <optional>
#include <string>

namespace display {

enum class BlendMode {
    NORMAL,
    LAYER,
    MULTIPLY,
    SCREEN,
    LIGHTEN,
    DARKEN,
    DIFFERENCE,
    ADD,
    SUBTRACT,
    INVERT,
    ALPHA,
    ERASE,
    OVERLAY,
    HARDLIGHT,
};

// The lower-case name ("normal", "add", ...).
std::string blendModeName(BlendMode mode);
// nullopt for a name that is no blend mode.
std::optional<BlendMode> blendModeFromName(const std::string& name);

} // namespace display
