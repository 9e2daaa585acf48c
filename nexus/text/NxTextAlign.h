#pragma once
// Text alignment names ("left", "center", "right", "justify") and their paragraph constants.

#include <optional>
#include <string>

#include "platform/display/TextFormat.h"

class NxTextAlign {
public:
    static constexpr const char* LEFT = "left";
    static constexpr const char* CENTER = "center";
    static constexpr const char* RIGHT = "right";
    static constexpr const char* JUSTIFY = "justify";

    // Unknown names and null are LEFT.
    static display::TextFormatAlign toDisplay(const std::optional<std::string>& align);
    static std::string fromDisplay(std::optional<display::TextFormatAlign> align);
};
