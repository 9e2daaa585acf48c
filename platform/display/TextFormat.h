#pragma once
// Character and paragraph attributes of text. An unset attribute (nullopt) leaves the
// text's own value as it is when the format is applied.

#include <optional>
#include <string>

#include "runtime/Numbers.h"
#include "runtime/Object.h"

namespace display {

enum class TextFormatAlign { LEFT, CENTER, RIGHT, JUSTIFY };

class TextFormat : public rt::Object {
public:
    std::optional<std::string> font; // family name, or the asset id of a registered font
    std::optional<Float> size;       // pixels
    std::optional<Int> color;        // 0xRRGGBB
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<TextFormatAlign> align;
    std::optional<Float> leading; // extra pixels between lines

    void construct(std::optional<std::string> font = std::nullopt, std::optional<Float> size = std::nullopt,
                   std::optional<Int> color = std::nullopt, std::optional<bool> bold = std::nullopt,
                   std::optional<bool> italic = std::nullopt, std::optional<bool> underline = std::nullopt,
                   std::optional<TextFormatAlign> align = std::nullopt) {
        this->font = std::move(font);
        this->size = size;
        this->color = color;
        this->bold = bold;
        this->italic = italic;
        this->underline = underline;
        this->align = align;
    }

    Ref<TextFormat> clone() const {
        auto copy = make<TextFormat>(font, size, color, bold, italic, underline, align);
        copy->leading = leading;
        return copy;
    }

    // Takes every attribute that other sets.
    void merge(const TextFormat& other) {
        if (other.font) font = other.font;
        if (other.size) size = other.size;
        if (other.color) color = other.color;
        if (other.bold) bold = other.bold;
        if (other.italic) italic = other.italic;
        if (other.underline) underline = other.underline;
        if (other.align) align = other.align;
        if (other.leading) leading = other.leading;
    }
};

} // namespace display
