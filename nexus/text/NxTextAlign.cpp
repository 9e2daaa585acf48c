/*
 * Converts between the alignment names of text sprites and the display layer's paragraph
 * constants. Both directions fall back to left, so an unknown name such as "middle" goes to LEFT
 * and comes back as "left".
 */
#include "nexus/text/NxTextAlign.h"

display::TextFormatAlign NxTextAlign::toDisplay(const std::optional<std::string>& align) {
    if (!align) return display::TextFormatAlign::LEFT;
    if (*align == CENTER) return display::TextFormatAlign::CENTER;
    if (*align == JUSTIFY) return display::TextFormatAlign::JUSTIFY;
    if (*align == RIGHT) return display::TextFormatAlign::RIGHT;
    return display::TextFormatAlign::LEFT;
}

std::string NxTextAlign::fromDisplay(std::optional<display::TextFormatAlign> align) {
    if (!align) return LEFT;
    switch (*align) {
    case display::TextFormatAlign::CENTER:
        return CENTER;
    case display::TextFormatAlign::JUSTIFY:
        return JUSTIFY;
    case display::TextFormatAlign::RIGHT:
        return RIGHT;
    default:
        return LEFT;
    }
}
