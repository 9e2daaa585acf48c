/*
 * Bundles a display text format for colour, bold and italic with a separate border colour.
 */
#include "nexus/text/NxTextFormat.h"

void NxTextFormat::construct(std::optional<NxColor> fontColor, std::optional<Bool> bold,
                             std::optional<Bool> italic, std::optional<NxColor> borderColor) {
    // Stays unset when no colour is given, so that black (0) and no colour remain distinct.
    std::optional<Int> color;
    if (fontColor) color = static_cast<Int>(fontColor->value);
    format = make<display::TextFormat>(std::nullopt, std::nullopt, color, bold, italic);
    this->borderColor = borderColor ? *borderColor : NxColor(0);
}

RT_REFLECT(NxTextFormat, "nexus.text.NxTextFormat", rt::Object) {
    r.field("borderColor", &NxTextFormat::borderColor);
    r.field("format", &NxTextFormat::format);
}
