/*
 * Draws text into a sprite's bitmap by way of an off-screen text field. Setters change the field
 * or the default format and mark _regen; the costly redraw waits until a draw, a size query, a
 * hitbox update or a frame calculation calls regenGraphic(). That method sizes or clears the
 * bitmap, stamps the border by drawing the field repeatedly at shifted positions, then draws the
 * text itself on top. _matrix carries the drawing position through these steps, and
 * _formatAdjusted carries the border or text colours, so the default format is left alone.
 */
#include "nexus/text/NxText.h"

#include <algorithm>

#include "nexus/NxG.h"
#include "nexus/system/NxAssets.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/text/NxTextAlign.h"
#include "nexus/util/NxColorTransformUtil.h"
#include "nexus/util/NxDestroyUtil.h"
#include "platform/display/Assets.h"
#include "platform/display/Error.h"
#include "platform/display/Font.h"

namespace {

// The engine's default family is its generated font file registered under that name; done
// on first need, as long as the asset tree holds the file.
void registerDefaultFont() {
    // Each text constructed comes through here; once the family is registered the scan ends the
    // call.
    for (const auto& font : display::Font::enumerateFonts())
        if (font->fontName == NxAssets::FONT_DEFAULT) return;
    const std::optional<std::string> path = display::Assets::getPath(NxText::FONT_DEFAULT_FILE);
    if (!path) return;
    try {
        display::Font::registerFont(NxText::FONT_DEFAULT_FILE, *path, NxAssets::FONT_DEFAULT);
    } catch (const display::Error&) {
        // An unreadable file leaves the text in the fallback font.
    }
}

// Drops the alpha byte, as text formats hold plain RGB: 0xFF112233 becomes 0x112233.
Int rgbOf(NxColor color) {
    return color.value & 0xffffff;
}

} // namespace

// ---- construction and lifetime

void NxText::construct(Float x, Float y, Float fieldWidth, std::optional<std::string> text, Int size,
                       Bool embeddedFont) {
    _hasBorderAlpha = false;
    _regen = true;
    _formatRanges = rt::newArray<Ref<NxTextFormatRange>>();
    borderQuality = 1;
    borderSize = 1;
    borderColor = 0;
    borderStyle = NxTextBorderStyle::NONE;
    this->text = "";
    // The text field does not exist yet. regenGraphic() and calcFrame() test for that, so calls to
    // them during base construction draw nothing.
    NxSprite::construct(x, y);

    // The field starts with one blank when the text is empty, while the text member keeps the
    // empty string.
    std::string initial = " ";
    if (!text || text->empty()) {
        set_text("");
    } else {
        set_text(*text);
        initial = *text;
    }
    textField = make<display::TextField>();
    textField->selectable = false;
    textField->set_multiline(true);
    textField->set_wordWrap(true);
    _defaultFormat = make<display::TextFormat>(std::nullopt, static_cast<Float>(size), 0xFFFFFF);
    // Must precede set_font(), which selects the family by the name registered here.
    registerDefaultFont();
    set_font(NxAssets::FONT_DEFAULT);
    _formatAdjusted = make<display::TextFormat>();
    textField->set_defaultTextFormat(_defaultFormat);
    textField->set_text(initial);
    set_fieldWidth(fieldWidth);
    // Comes after set_font(), which always turns embedding on; placed earlier, the caller's choice
    // would be lost.
    textField->embedFonts = embeddedFont;
    textField->sharpness = 100;
    // Provisional: regenGraphic() sets the height from the measured text when the graphic's size
    // changes.
    textField->set_height(10);
    allowCollisions = 0;
    set_moves(false);
    drawFrame(true);
    // Taken from the point pool and given back in destroy(). Only the shadow style reads it, and
    // the style is still NONE up to here.
    shadowOffset = NxPoint::get(1, 1);
}

void NxText::destroy() {
    // With the field gone first, a regenGraphic() call made during the rest of the teardown
    // returns at once.
    textField = nullptr;
    _font = std::nullopt;
    _defaultFormat = nullptr;
    _formatAdjusted = nullptr;
    if (shadowOffset) shadowOffset->put();
    shadowOffset = nullptr;
    NxSprite::destroy();
}

// ---- overrides

void NxText::draw() {
    // Applies all changes since the last rebuild in one go; with none pending this costs two
    // tests.
    regenGraphic();
    NxSprite::draw();
}

Float NxText::get_width() {
    // Brings the graphic up to date first, so a caller who has just changed the text or font reads
    // the new size, not the previous one. get_height() and updateHitbox() do the same.
    regenGraphic();
    return NxSprite::get_width();
}

Float NxText::get_height() {
    regenGraphic();
    return NxSprite::get_height();
}

void NxText::updateHitbox() {
    regenGraphic();
    NxSprite::updateHitbox();
}

void NxText::drawFrame(Bool force) {
    // Force also marks the text for a rebuild, and a rebuild already pending forces the base call
    // even when the caller did not ask.
    if (force) _regen = true;
    NxSprite::drawFrame(_regen);
}

void NxText::updateColorTransform() {
    // Carries alpha only. The text colour is already in the bitmap's pixels through the format, so
    // tinting here as well would apply it twice.
    if (!colorTransform) colorTransform = make<display::ColorTransform>();
    if (alpha != 1) {
        colorTransform->alphaMultiplier = alpha;
        useColorTransform = true;
    } else {
        colorTransform->alphaMultiplier = 1;
        useColorTransform = false;
    }
    dirty = true;
}

void NxText::calcFrame(Bool runOnCpp) {
    if (!textField) return;
    // In tile rendering the frame pixels are prepared only when the caller asks for them
    // explicitly.
    if (NxG::renderTile && !runOnCpp) return;
    regenGraphic();
    NxSprite::calcFrame(runOnCpp);
}

NxColor NxText::set_color(NxColor value) {
    // Compares RGB alone: going from 0xFF112233 to 0x80112233 returns here, leaving the stored
    // colour and the graphic as they were.
    if (_defaultFormat && _defaultFormat->color == rgbOf(value)) return value;
    if (_defaultFormat) _defaultFormat->color = rgbOf(value);
    color = value;
    updateDefaultFormat();
    return value;
}

Ref<NxGraphic> NxText::set_graphic(const Ref<NxGraphic>& value) {
    // Holds the old graphic across the base call, which replaces the member. It is then offered to
    // the bitmap front end for release; each change of text size makes a graphic under a new key,
    // so old ones would otherwise pile up.
    Ref<NxGraphic> old = graphic;
    NxSprite::set_graphic(value);
    if (old && old != value) NxG::bitmap->removeIfNoUse(old);
    return value;
}

Ref<NxFramesCollection> NxText::set_frames(const Ref<NxFramesCollection>& value) {
    NxSprite::set_frames(value);
    // Cancels a pending rebuild, so the text raster does not overwrite the frames just assigned.
    // The next setter that marks _regen brings the text back.
    _regen = false;
    return value;
}

// ---- setters

std::string NxText::set_text(const std::string& value) {
    text = value;
    if (textField) {
        // Compares what the field reports before and after, so setting the same text again causes
        // no rebuild. Before the field exists, only the string is stored.
        const std::string old = textField->get_text();
        textField->set_text(value);
        if (textField->get_text() != old) _regen = true;
    }
    return value;
}

Int NxText::set_size(Int value) {
    if (_defaultFormat) _defaultFormat->size = static_cast<Float>(value);
    updateDefaultFormat();
    return value;
}

NxText* NxText::setFormat(std::optional<std::string> font, Int size, NxColor color,
                          std::optional<std::string> alignment, std::optional<NxTextBorderStyle> style,
                          NxColor borderColor, Bool embeddedFont) {
    // An omitted style means no border, so reformatting without one removes a border set earlier.
    const NxTextBorderStyle newStyle = style ? *style : NxTextBorderStyle::NONE;
    // A missing font has two meanings: with embedding it selects the default family, without it
    // the current font and embedding mode stay.
    if (embeddedFont)
        set_font(font);
    else if (font)
        set_systemFont(font);
    set_size(size);
    set_color(color);
    if (alignment) set_alignment(alignment);
    if (newStyle != borderStyle) _regen = true;
    borderStyle = newStyle;
    set_borderColor(borderColor);
    // Size and quality return to 1 on each call; a caller wanting other values must set them
    // afterwards.
    set_borderSize(1);
    set_borderQuality(1);
    updateDefaultFormat();
    return this;
}

std::optional<std::string> NxText::set_font(const std::optional<std::string>& value) {
    if (textField) textField->embedFonts = true;
    if (!_defaultFormat) return value;
    if (value) {
        // The argument may be a font asset's path or a family name. A path is resolved to the
        // family name inside the font, as the format needs that; anything else is used as given.
        std::string name = *value;
        if (display::Assets::exists(*value, display::AssetType::FONT))
            if (auto font = display::Assets::getFont(*value)) name = font->fontName;
        _defaultFormat->font = name;
    } else {
        _defaultFormat->font = NxAssets::FONT_DEFAULT;
    }
    updateDefaultFormat();
    _font = _defaultFormat->font;
    return _font;
}

std::optional<std::string> NxText::set_systemFont(const std::optional<std::string>& value) {
    // Switches to fonts installed on the system. _font is not touched and keeps the last name
    // chosen through set_font().
    if (textField) textField->embedFonts = false;
    if (_defaultFormat) _defaultFormat->font = value;
    updateDefaultFormat();
    return value;
}

Bool NxText::set_bold(Bool value) {
    // An unset bold counts as false, so setting false on a fresh format does no work.
    if (_defaultFormat && _defaultFormat->bold.value_or(false) != value) {
        _defaultFormat->bold = value;
        updateDefaultFormat();
    }
    return value;
}

std::optional<std::string> NxText::set_alignment(const std::optional<std::string>& value) {
    if (_defaultFormat) _defaultFormat->align = NxTextAlign::toDisplay(value);
    updateDefaultFormat();
    return value;
}

Float NxText::get_fieldWidth() const {
    return textField ? textField->get_width() : 0;
}

Float NxText::set_fieldWidth(Float value) {
    if (!textField) return value;
    // Zero or less lets the field grow with its text and break only at line breaks; a positive
    // width is fixed and wraps.
    if (value <= 0) {
        set_wordWrap(false);
        set_autoSize(true);
    } else {
        set_autoSize(false);
        set_wordWrap(true);
        textField->set_width(value);
    }
    _regen = true;
    return value;
}

Bool NxText::set_autoSize(Bool value) {
    if (textField) {
        textField->set_autoSize(value ? display::TextFieldAutoSize::LEFT : display::TextFieldAutoSize::NONE);
        _regen = true;
    }
    return value;
}

Bool NxText::set_wordWrap(Bool value) {
    if (textField && textField->wordWrap != value) {
        textField->set_wordWrap(value);
        _regen = true;
    }
    return value;
}

NxTextBorderStyle NxText::set_borderStyle(NxTextBorderStyle style) {
    if (style != borderStyle) _regen = true;
    return borderStyle = style;
}

NxColor NxText::set_borderColor(NxColor color) {
    // With no border the new colour is stored without a redraw, since it shows nowhere.
    if (borderColor.value != color.value && borderStyle != NxTextBorderStyle::NONE) _regen = true;
    borderColor = color;
    // The top byte is alpha: 0x80 gives 128 / 255, about 0.5, and selects the separate border
    // buffer. A colour written without a top byte counts as alpha 0.
    _hasBorderAlpha = ((static_cast<std::uint32_t>(color.value) >> 24) & 0xff) / 255.0 < 1;
    return color;
}

Float NxText::set_borderSize(Float value) {
    if (value != borderSize && borderStyle != NxTextBorderStyle::NONE) _regen = true;
    return borderSize = value;
}

Float NxText::set_borderQuality(Float value) {
    // Clamped before the comparison, so raising 1 to 5 is no change.
    value = std::clamp(value, 0.0, 1.0);
    if (value != borderQuality && borderStyle != NxTextBorderStyle::NONE) _regen = true;
    return borderQuality = value;
}

void NxText::updateDefaultFormat() {
    if (textField && _defaultFormat) {
        // The default format applies to text set later; the second call restyles the text already
        // in the field. Both are needed for a change to show now and last.
        textField->set_defaultTextFormat(_defaultFormat);
        textField->setTextFormat(_defaultFormat);
    }
    _regen = true;
}

// ---- regeneration

void NxText::regenGraphic() {
    if (!textField || !_regen) return;
    // Without a graphic the old size is 0 by 4, so any field with a width gets a new bitmap below.
    const Float oldWidth = graphic ? graphic->width : 0;
    const Float oldHeight = graphic ? graphic->height : 4;
    // The graphic is clamped to what a bitmap can be, as the text field clamps its raster: a
    // text taller or wider shows its first part rather than failing.
    const Float limit = display::BitmapData::MAX_SIZE;
    const Float newWidth = std::min(textField->get_width(), limit);
    const Float textHeight = textField->get_textHeight();
    // Leaves 4 pixels beyond the measured lines: a text height of 20 gives a 24 high bitmap. A
    // measured height of 0 keeps the previous height.
    const Float newHeight = std::min(textHeight != 0 ? textHeight + 4 : oldHeight, limit);

    if (newWidth != oldWidth || newHeight != oldHeight) {
        set_height(newHeight);
        // The unique key keeps two texts of equal size from sharing one cached bitmap and drawing
        // over each other.
        makeGraphic(rt::floatToInt(newWidth), rt::floatToInt(newHeight), 0, false,
                    NxG::bitmap->getUniqueKey(std::string("text")));
        // Cloned while the new graphic is still blank, which gives an empty border buffer of the
        // same size.
        if (_hasBorderAlpha && graphic && graphic->bitmap) _borderPixels = graphic->bitmap->clone();
        frameHeight = rt::floatToInt(height);
        // The field gets a fifth more height than the bitmap: 28.8 for 24.
        textField->set_height(height * 1.2);
        if (_flashRect) _flashRect->setTo(0, 0, newWidth, newHeight);
    } else {
        // Same size, so the bitmap is reused and the old text must be wiped before drawing.
        if (graphic && graphic->bitmap && _flashRect) graphic->bitmap->fillRect(*_flashRect, 0);
        if (_hasBorderAlpha) {
            // Reached when the border turned translucent without a change of size, so no clone was
            // made above.
            if (!_borderPixels)
                _borderPixels = make<display::BitmapData>(frameWidth, frameHeight, true, 0u);
            else if (_flashRect)
                _borderPixels->fillRect(*_flashRect, 0);
        }
    }

    const std::string fieldText = textField->get_text();
    // An empty text stops here and leaves the cleared bitmap showing nothing.
    if (!fieldText.empty() && graphic && graphic->bitmap) {
        copyTextFormat(*_defaultFormat, *_formatAdjusted);
        _matrix->identity();
        applyBorderStyle();
        if (_hasBorderAlpha && _borderPixels) {
            if (!_borderColorTransform) _borderColorTransform = make<display::ColorTransform>();
            // The border was stamped opaque into its own buffer and is faded here once. Fading
            // each stamp would make overlaps darker: two at alpha 0.5 add up to 0.75.
            _borderColorTransform->alphaMultiplier =
                ((static_cast<std::uint32_t>(borderColor.value) >> 24) & 0xff) / 255.0;
            const auto whole = make<display::Rectangle>(0, 0, _borderPixels->width, _borderPixels->height);
            _borderPixels->colorTransform(*whole, *_borderColorTransform);
            graphic->bitmap->draw(*_borderPixels);
        }
        // The border pass left the field in border colours; this restores the text colours before
        // the final draw. The matrix is back at the origin by now, since each border style undoes
        // its own shifts.
        applyFormats(_formatAdjusted, false);
        drawTextFieldTo(graphic->bitmap);
    }
    _regen = false;
    set_frame(frame);
}

void NxText::drawTextFieldTo(const Ref<display::BitmapData>& bitmap) {
    if (bitmap && textField) bitmap->draw(*textField, _matrix.get());
}

// ---- borders and formats

void NxText::borderDraw(Float dx, Float dy) {
    // Shifts add up: each call moves on from where the last one drew, not from the origin.
    _matrix->translate(dx, dy);
    if (_hasBorderAlpha)
        drawTextFieldTo(_borderPixels);
    else if (graphic)
        drawTextFieldTo(graphic->bitmap);
}

void NxText::applyBorderStyle() {
    if (borderStyle == NxTextBorderStyle::NONE) return;
    // Quality trades passes for speed. Size 3 at quality 1 makes 3 passes of step 1; at 0.5 it
    // makes 1 pass of step 3. The minimum of one keeps the division below valid at quality 0.
    Int passes = rt::floatToInt(borderSize * borderQuality);
    if (passes < 1) passes = 1;
    const Float step = borderSize / passes;
    applyFormats(_formatAdjusted, true);
    switch (borderStyle) {
    case NxTextBorderStyle::SHADOW:
        for (Int i = 0; i < passes; ++i)
            borderDraw(step * shadowOffset->x, step * shadowOffset->y);
        // The passes moved the matrix by step * passes = borderSize times the offset, and this
        // takes the same amount back. With size 2 and offset (1, 1) the stamps fall at (1, 1) and
        // (2, 2).
        _matrix->translate(-shadowOffset->x * borderSize, -shadowOffset->y * borderSize);
        break;
    case NxTextBorderStyle::OUTLINE: {
        // Each pass walks the eight neighbours at distance d: from (-d, -d) along the top to (d,
        // -d), down to (d, d), back to (-d, d) and up to (-d, 0). The last translate returns to
        // the origin, so the next, wider ring is centred too.
        Float d = step;
        for (Int i = 0; i < passes; ++i) {
            borderDraw(-d, -d);
            borderDraw(d, 0);
            borderDraw(d, 0);
            borderDraw(0, d);
            borderDraw(0, d);
            borderDraw(-d, 0);
            borderDraw(-d, 0);
            borderDraw(0, -d);
            _matrix->translate(d, 0);
            d += step;
        }
        break;
    }
    case NxTextBorderStyle::OUTLINE_FAST: {
        // Stamps the four corners only, (-d, -d), (d, -d), (d, d) and (-d, d), then returns to the
        // origin: half the draws of the full outline.
        Float d = step;
        for (Int i = 0; i < passes; ++i) {
            borderDraw(-d, -d);
            borderDraw(2 * d, 0);
            borderDraw(0, 2 * d);
            borderDraw(-2 * d, 0);
            _matrix->translate(d, -d);
            d += step;
        }
        break;
    }
    default:
        break;
    }
}

void NxText::applyFormats(const Ref<display::TextFormat>& formatAdjusted, Bool useBorderColor) {
    if (!formatAdjusted || !_defaultFormat || !textField) return;
    // The base format covers the whole text first, and the ranges are laid over it in array order,
    // so a later range wins where two overlap. Alignment is left out of these copies.
    copyTextFormat(*_defaultFormat, *formatAdjusted, false);
    formatAdjusted->color = useBorderColor ? std::optional<Int>(rgbOf(borderColor)) : _defaultFormat->color;
    textField->setTextFormat(formatAdjusted);
    if (!_formatRanges) return;
    const Int textLength = textField->get_length();
    for (const auto& range : *_formatRanges) {
        if (!range || !range->range || !range->format || !range->format->format) continue;
        // Ends the loop rather than skipping one range, so the array must be ordered by start.
        // With 5 characters, a range starting at 5 stops it.
        if (range->range->start > textLength - 1) break;
        copyTextFormat(*range->format->format, *formatAdjusted, false);
        // Each range brings its own border colour, so differently styled parts of one text can
        // have different borders.
        formatAdjusted->color = useBorderColor ? std::optional<Int>(rgbOf(range->format->borderColor))
                                               : range->format->format->color;
        textField->setTextFormat(formatAdjusted, range->range->start,
                                 std::min(range->range->end, textLength));
    }
}

void NxText::copyTextFormat(const display::TextFormat& from, display::TextFormat& to, Bool withAlign) {
    to.font = from.font;
    to.bold = from.bold;
    to.italic = from.italic;
    to.size = from.size;
    to.color = from.color;
    if (withAlign) to.align = from.align;
}

RT_REFLECT(NxText, "nexus.text.NxText", NxSprite) {
    // Writes by name to these properties go through the setters, so they mark a rebuild just as
    // direct calls do.
    r.property("text", &NxText::text, &NxText::set_text);
    r.property("borderStyle", &NxText::borderStyle, &NxText::set_borderStyle);
    r.property("borderColor", &NxText::borderColor, &NxText::set_borderColor);
    r.property("borderSize", &NxText::borderSize, &NxText::set_borderSize);
    r.property("borderQuality", &NxText::borderQuality, &NxText::set_borderQuality);
    r.field("textField", &NxText::textField);
    r.field("shadowOffset", &NxText::shadowOffset);
    r.field("_regen", &NxText::_regen);
    r.field("_hasBorderAlpha", &NxText::_hasBorderAlpha);
    r.computed(
        "fieldWidth", [](NxText& t) { return t.get_fieldWidth(); }, &NxText::set_fieldWidth);
    // Reads 0 when the format or its size is unset; a written value is cut to a whole number.
    r.computed(
        "size",
        [](NxText& t) { return t._defaultFormat && t._defaultFormat->size ? *t._defaultFormat->size : 0.0; },
        [](NxText& t, rt::Dynamic v) { t.set_size(v.toInt()); });
    // Write-only by name: reading gives null.
    r.computed(
        "font", [](NxText&) { return rt::Dynamic(); },
        [](NxText& t, rt::Dynamic v) {
            t.set_font(v.isNull() ? std::nullopt : std::optional(v.toString()));
        });
    r.computed(
        "alignment", [](NxText&) { return rt::Dynamic(); },
        [](NxText& t, rt::Dynamic v) {
            t.set_alignment(v.isNull() ? std::nullopt : std::optional(v.toString()));
        });
    r.computed(
        "bold", [](NxText&) { return rt::Dynamic(); },
        [](NxText& t, rt::Dynamic v) { t.set_bold(v.toBool()); });
    r.method("setFormat", &NxText::setFormat);
    r.method("regenGraphic", &NxText::regenGraphic);
    r.method("applyBorderStyle", &NxText::applyBorderStyle);
    r.factory();
}
