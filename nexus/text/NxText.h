#pragma once
// A sprite whose picture is text: its own TextField lays the text out and is rendered into a
// graphic of the cache (key "text", made unique) whenever text, format or size changed. The
// rendering is lazy: changes set _regen and the next draw, calcFrame, width or height read or
// updateHitbox regenerates once. Borders (shadow, outline, fast outline) are the same field
// drawn in the border colour at small offsets before the text; per-range formats are applied
// over the default format on every regeneration.
//
// Sections: construction and lifetime, setters, regeneration, borders and formats.

#include <optional>
#include <string>

#include "nexus/NxSprite.h"
#include "nexus/text/NxTextBorderStyle.h"
#include "nexus/text/NxTextFormatRange.h"
#include "platform/display/TextField.h"
#include "platform/display/TextFormat.h"

class NxText : public NxSprite {
    RT_CLASS(NxText)

    // The file the engine's default font family (NxAssets::FONT_DEFAULT) is made from.
    static constexpr const char* FONT_DEFAULT_FILE = "nexus/fonts/nexuspixel22.ttf";

    std::string text;
    NxTextBorderStyle borderStyle = NxTextBorderStyle::NONE;
    NxColor borderColor = 0;
    Float borderSize = 1;
    Float borderQuality = 1;
    Ref<display::TextField> textField;
    NxPoint* shadowOffset = nullptr; // pooled
    Ref<display::TextFormat> _defaultFormat;
    Ref<display::TextFormat> _formatAdjusted;
    ArrayRef<Ref<NxTextFormatRange>> _formatRanges;
    std::optional<std::string> _font;
    Bool _regen = true;
    Ref<display::BitmapData> _borderPixels;
    Ref<display::ColorTransform> _borderColorTransform;
    Bool _hasBorderAlpha = false;

    void construct(Float x = 0, Float y = 0, Float fieldWidth = 0,
                   std::optional<std::string> text = std::nullopt, Int size = 8, Bool embeddedFont = true);

    // ---- overrides, in slot order ----
    void destroy() override;
    void draw() override;
    Float get_width() override;
    Float get_height() override;
    void updateHitbox() override;
    void drawFrame(Bool force = false) override;
    void updateColorTransform() override;
    void calcFrame(Bool runOnCpp = false) override;
    NxColor set_color(NxColor value) override;
    Ref<NxGraphic> set_graphic(const Ref<NxGraphic>& value) override;
    Ref<NxFramesCollection> set_frames(const Ref<NxFramesCollection>& value) override;

    // ---- introduced, in slot order ----
    virtual std::string set_text(const std::string& value);
    virtual Int set_size(Int value);

    // ---- plain operations ----
    NxText* setFormat(std::optional<std::string> font = std::nullopt, Int size = 8,
                      NxColor color = 0xFFFFFFFFu, std::optional<std::string> alignment = std::nullopt,
                      std::optional<NxTextBorderStyle> borderStyle = std::nullopt, NxColor borderColor = 0,
                      Bool embeddedFont = true);
    std::optional<std::string> set_font(const std::optional<std::string>& value);
    std::optional<std::string> set_systemFont(const std::optional<std::string>& value);
    Bool set_bold(Bool value);
    std::optional<std::string> set_alignment(const std::optional<std::string>& value);
    Float get_fieldWidth() const;
    Float set_fieldWidth(Float value);
    Bool set_autoSize(Bool value);
    Bool set_wordWrap(Bool value);
    NxTextBorderStyle set_borderStyle(NxTextBorderStyle style);
    NxColor set_borderColor(NxColor color);
    Float set_borderSize(Float value);
    Float set_borderQuality(Float value);

    void regenGraphic();
    // Draws the field with _matrix and nothing else; virtual so that the number and places of
    // the border passes can be observed.
    virtual void drawTextFieldTo(const Ref<display::BitmapData>& bitmap);
    void applyBorderStyle();
    void applyFormats(const Ref<display::TextFormat>& formatAdjusted, Bool useBorderColor = false);
    static void copyTextFormat(const display::TextFormat& from, display::TextFormat& to,
                               Bool withAlign = true);

private:
    void updateDefaultFormat();
    // One pass of the border at an offset from the previous one, into the border target.
    void borderDraw(Float dx, Float dy);
};
