#pragma once
// A field of laid-out text, rendered with FreeType into a bitmap that the renderer and
// BitmapData.draw show. Text sits 2 pixels inside the field (the gutter) on every side.
//
// Each character carries its own format (font, size, colour, bold, italic, underline);
// alignment and leading belong to paragraphs and are read from a paragraph's first
// character. Assigning text gives every character the default text format.
//
// Sections: properties, formats, layout, rendering.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/InteractiveObject.h"
#include "platform/display/TextFormat.h"

namespace display {

class BitmapData;

enum class TextFieldAutoSize { NONE, LEFT };

class TextField : public InteractiveObject {
public:
    static constexpr Float GUTTER = 2;

    bool selectable = true;
    bool embedFonts = false;
    Float sharpness = 0;
    bool multiline = false; // kept for callers; line breaks in the text always break lines
    bool wordWrap = false;
    TextFieldAutoSize autoSize = TextFieldAutoSize::NONE;

    void construct();
    ~TextField() override;

    std::string get_text() const;
    void set_text(const std::string& utf8);
    Int get_length() const { return static_cast<Int>(text_.size()); }

    Ref<TextFormat> get_defaultTextFormat() const { return defaultFormat_->clone(); }
    // Attributes the format leaves unset keep their current default.
    void set_defaultTextFormat(const Ref<TextFormat>& format);
    // Applies the set attributes of format to characters beginIndex .. endIndex - 1; without
    // a begin index to the whole text, without an end index to the one character at begin.
    void setTextFormat(const Ref<TextFormat>& format, Int beginIndex = -1, Int endIndex = -1);
    // The attributes shared by every character of the range (others unset).
    Ref<TextFormat> getTextFormat(Int beginIndex = -1, Int endIndex = -1) const;

    bool set_wordWrap(bool value);
    bool set_multiline(bool value);
    TextFieldAutoSize set_autoSize(TextFieldAutoSize value);

    // The field's own size (not a scale): what the text is laid out and clipped to.
    Float get_width() const override;
    Float set_width(Float value) override;
    Float get_height() const override;
    Float set_height(Float value) override;

    // Size of the laid-out text, in whole pixels, without the gutter; 0 when there is none.
    Float get_textWidth() const;
    Float get_textHeight() const;
    Int get_numLines() const;
    // The index of a line's first character; -1 for a line the text does not have.
    Int getLineOffset(Int lineIndex) const;
    // How often the text was laid out, the costly part of reading its size or lines; for tests.
    uint64_t layoutCount() const { return layouts_; }

    BitmapData* contentBitmap(Matrix& placement, bool& smoothing) const override;
    bool contentBounds(Rectangle& out) const override;
    bool hitContent(Float localX, Float localY, bool shapeFlag) const override;

private:
    struct CharFormat {
        std::optional<std::string> font;
        Float size = 12;
        Int color = 0;
        bool bold = false, italic = false, underline = false;
        TextFormatAlign align = TextFormatAlign::LEFT;
        Float leading = 0;
    };
    struct Line {
        size_t begin = 0, end = 0; // characters shown (trailing blanks and the break excluded)
        size_t next = 0;           // where the following line begins
        bool paragraphEnd = true;
        Float width = 0, ascent = 0, descent = 0, leading = 0;
        Float y = 0;          // top of the line inside the text area
        std::vector<Float> x; // pen position of each shown character
    };

    std::u32string text_;
    std::vector<CharFormat> formats_;
    Ref<TextFormat> defaultFormat_;
    mutable Float width_ = 100, height_ = 100; // autoSize changes them while laying out

    mutable bool layoutValid_ = false;
    mutable uint64_t layouts_ = 0;
    mutable std::vector<Line> lines_;
    mutable Float textWidth_ = 0, textHeight_ = 0;
    mutable Ref<BitmapData> raster_;
    mutable bool rasterValid_ = false;

    CharFormat resolve(const TextFormat& format, CharFormat base) const;
    void changed();
    void layout() const;
    void layoutParagraph(size_t begin, size_t end) const;
    void finishLine(Line& line, const CharFormat& emptyFormat) const;
    void render() const;
};

} // namespace display
