/*
 * Lays out editable rich text and draws it into a bitmap the display list can show. The text is
 * held as code points, with one resolved format per character at the same index, so indices count
 * characters and not UTF-8 bytes. Setters store a value and mark the layout or the raster stale;
 * the work is done on demand. Size and line queries run the layout first, and asking for the
 * content bitmap runs layout and then drawing. Layout splits the text into paragraphs and lines
 * and may resize the field, so drawing has to come after it.
 */
#include "platform/display/TextField.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/display/BitmapData.h"
#include "platform/display/Font.h"

namespace display {

namespace {

// Reads the sequence length from the lead byte, then folds in six bits per following byte. C3 A9
// gives one extra byte: 3 from the lead, then 3 << 6 | 0x29, which is U+00E9.
std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the string is treated like a stray byte, which keeps
        // the loop below from reading past the end. The added 1 lets a plain ASCII last byte
        // through.
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
            out += U'\uFFFD'; // a stray byte shows as the replacement character
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: five for a two-byte sequence, four for
        // three, three for four.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Only the lead byte is consumed, so the bytes after it are examined again and a valid
        // character among them survives.
        if (!ok) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        out += cp;
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// The reverse of decodeUtf8, choosing the length by the size of the code point: U+00E9 is below
// 0x800 and becomes C3 A9.
std::string encodeUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t cp : s) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool isBreak(char32_t c) {
    return c == U'\n' || c == U'\r';
}

// Metrics when no font at all is registered: the text takes room but draws nothing.
constexpr Float kFallbackAscent = 0.9, kFallbackDescent = 0.25;

} // namespace

// ---- properties ----

void TextField::construct() {
    InteractiveObject::construct();
    defaultFormat_ = make<TextFormat>(std::nullopt, 12.0, 0, false, false, false, TextFormatAlign::LEFT);
    defaultFormat_->leading = 0;
}

TextField::~TextField() = default;

std::string TextField::get_text() const {
    return encodeUtf8(text_);
}

// New text drops the formats set on the old characters: each new one starts from the default
// format. formats_ must be resized together with text_, since layout and drawing index both with
// the same position.
void TextField::set_text(const std::string& utf8) {
    text_ = decodeUtf8(utf8);
    const CharFormat base = resolve(*defaultFormat_, CharFormat());
    formats_.assign(text_.size(), base);
    changed();
}

// Characters already in the field keep the formats they were resolved to; the new default applies
// to text set later.
void TextField::set_defaultTextFormat(const Ref<TextFormat>& format) {
    if (!format) return;
    defaultFormat_->merge(*format);
}

// Lays a partial format over a complete one: fields left unset in f keep the value from base. The
// colour is cut to its 24 RGB bits, so an alpha byte passed in has no effect.
TextField::CharFormat TextField::resolve(const TextFormat& f, CharFormat base) const {
    if (f.font) base.font = f.font;
    if (f.size) base.size = *f.size;
    if (f.color) base.color = *f.color & 0xFFFFFF;
    if (f.bold) base.bold = *f.bold;
    if (f.italic) base.italic = *f.italic;
    if (f.underline) base.underline = *f.underline;
    if (f.align) base.align = *f.align;
    if (f.leading) base.leading = *f.leading;
    return base;
}

// A negative beginIndex means the whole text, whatever endIndex is; a negative endIndex alone
// means one character, so (3, -1) covers just index 3. The end is exclusive.
void TextField::setTextFormat(const Ref<TextFormat>& format, Int beginIndex, Int endIndex) {
    if (!format) return;
    const Int length = get_length();
    Int begin = beginIndex, end = endIndex;
    if (begin < 0) {
        begin = 0;
        end = length;
    } else if (end < 0) {
        end = begin + 1;
    }
    begin = std::clamp(begin, 0, length);
    // Clamped against the adjusted begin, so a reversed or out-of-range request becomes an empty
    // range.
    end = std::clamp(end, begin, length);
    for (Int i = begin; i < end; ++i)
        formats_[static_cast<size_t>(i)] = resolve(*format, formats_[static_cast<size_t>(i)]);
    changed();
}

// Reports what the characters of the range have in common: it starts from the first one's format
// and unsets each field in which a later one differs. The range is read as in setTextFormat, and
// an empty one yields the default format.
Ref<TextFormat> TextField::getTextFormat(Int beginIndex, Int endIndex) const {
    const Int length = get_length();
    Int begin = beginIndex < 0 ? 0 : beginIndex,
        end = beginIndex < 0 ? length : (endIndex < 0 ? begin + 1 : endIndex);
    begin = std::clamp(begin, 0, length);
    end = std::clamp(end, begin, length);
    if (begin == end) return get_defaultTextFormat();
    const CharFormat& first = formats_[static_cast<size_t>(begin)];
    auto out = make<TextFormat>(first.font, first.size, first.color, first.bold, first.italic,
                                first.underline, first.align);
    out->leading = first.leading;
    for (Int i = begin + 1; i < end; ++i) {
        const CharFormat& f = formats_[static_cast<size_t>(i)];
        if (out->font != f.font) out->font = std::nullopt;
        // Once unset, a field stays unset, even if later characters match the first again; the
        // check also avoids reading an empty optional.
        if (out->size && *out->size != f.size) out->size = std::nullopt;
        if (out->color && *out->color != f.color) out->color = std::nullopt;
        if (out->bold && *out->bold != f.bold) out->bold = std::nullopt;
        if (out->italic && *out->italic != f.italic) out->italic = std::nullopt;
        if (out->underline && *out->underline != f.underline) out->underline = std::nullopt;
        if (out->align && *out->align != f.align) out->align = std::nullopt;
        if (out->leading && *out->leading != f.leading) out->leading = std::nullopt;
    }
    return out;
}

bool TextField::set_wordWrap(bool value) {
    if (wordWrap != value) {
        wordWrap = value;
        changed();
    }
    return value;
}

// Nothing is marked stale, because neither layout nor drawing here reads this setting.
bool TextField::set_multiline(bool value) {
    return multiline = value;
}

TextFieldAutoSize TextField::set_autoSize(TextFieldAutoSize value) {
    if (autoSize != value) {
        autoSize = value;
        changed();
    }
    return value;
}

// The layout comes first because auto-sizing may replace the stored width.
Float TextField::get_width() const {
    layout();
    return width_;
}

// Negative, infinite and NaN values are ignored, though the argument is still returned. A change
// of width needs a new layout, since it moves the wrapping points; with LEFT auto-size and no word
// wrap, that layout then replaces the width set here.
Float TextField::set_width(Float value) {
    if (std::isfinite(value) && value >= 0 && value != width_) {
        width_ = value;
        changed();
    }
    return value;
}

Float TextField::get_height() const {
    layout();
    return height_;
}

Float TextField::set_height(Float value) {
    if (std::isfinite(value) && value >= 0 && value != height_) {
        // Line positions do not depend on the height, so only the raster is redone.
        height_ = value;
        rasterValid_ = false;
    }
    return value;
}

Float TextField::get_textWidth() const {
    layout();
    return textWidth_;
}

Float TextField::get_textHeight() const {
    layout();
    return textHeight_;
}

Int TextField::get_numLines() const {
    layout();
    return static_cast<Int>(lines_.size());
}

// Gives the index of the line's first character, or -1 for a line that does not exist.
Int TextField::getLineOffset(Int lineIndex) const {
    layout();
    if (lineIndex < 0 || static_cast<size_t>(lineIndex) >= lines_.size()) return -1;
    return static_cast<Int>(lines_[static_cast<size_t>(lineIndex)].begin);
}

// Only marks the work as due, so several setters in a row cost one layout.
void TextField::changed() {
    layoutValid_ = false;
    rasterValid_ = false;
}

// ---- layout ----

void TextField::layout() const {
    if (layoutValid_) return;
    ++layouts_;
    lines_.clear();
    const size_t n = text_.size();
    size_t start = 0;
    while (true) {
        size_t stop = start;
        while (stop < n && !isBreak(text_[stop]))
            ++stop;
        layoutParagraph(start, stop);
        if (stop >= n) break;
        start = stop + 1;
        // CR LF counts as one break: in "a\r\nb" the second paragraph starts at index 3.
        if (text_[stop] == U'\r' && start < n && text_[start] == U'\n') ++start;
        if (start >= n) { // a text ending in a line break has an empty last line
            layoutParagraph(n, n);
            break;
        }
    }

    Float y = 0, widest = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        line.y = y;
        // Leading goes between lines, so the last line adds none to the total height.
        y += line.ascent + line.descent + (i + 1 < lines_.size() ? line.leading : 0);
        widest = std::max(widest, line.width);
    }
    textWidth_ = std::ceil(widest);
    textHeight_ = text_.empty() ? 0 : std::ceil(y);
    // With word wrap the width is an input to the line breaking and is kept; only the height
    // follows the text. Without wrap the lines do not depend on the width, so setting it after
    // they are built is sound.
    if (autoSize == TextFieldAutoSize::LEFT) {
        if (!wordWrap) width_ = textWidth_ + 2 * GUTTER;
        height_ = textHeight_ + 2 * GUTTER;
    }
    layoutValid_ = true;
}

// Breaks the characters from begin up to end, which hold no line break, into one or more lines. An
// empty paragraph still adds a line, so blank lines take up height.
void TextField::layoutParagraph(size_t begin, size_t end) const {
    // An empty line has no characters to measure, so it takes the format of the break character at
    // its position, else of the character before it, else the default.
    const CharFormat emptyFormat = begin < formats_.size() ? formats_[begin]
                                                           : (begin > 0 && begin - 1 < formats_.size()
                                                                  ? formats_[begin - 1]
                                                                  : resolve(*defaultFormat_, CharFormat()));
    const bool wrap = wordWrap;
    const Float available = width_ - 2 * GUTTER;
    if (begin == end) {
        Line line;
        line.begin = line.end = line.next = begin;
        finishLine(line, emptyFormat);
        lines_.push_back(std::move(line));
        return;
    }
    size_t lineStart = begin;
    while (lineStart < end) {
        Float x = 0;
        size_t shownEnd = end, next = end, lastBreak = std::string::npos;
        bool wrapped = false;
        // Adds characters until one would pass the available width. The first character of a line
        // is accepted however wide it is, so each line moves forward and the loop ends even when
        // the field is narrower than a glyph. The small tolerance keeps rounding errors from
        // wrapping text that fits exactly.
        for (size_t i = lineStart; i < end; ++i) {
            const CharFormat& f = formats_[i];
            const Font::Match m = Font::find(f.font, f.bold, f.italic);
            Float advance = m.font ? m.font->face().advance(text_[i], f.size, m.synthBold) : f.size * 0.5;
            // Kerning applies only between neighbours of the same font and size, and not across a
            // line start. finishLine must use the same rule, or the drawn width would differ from
            // the one that chose the break.
            if (m.font && i > lineStart && formats_[i - 1].font == f.font && formats_[i - 1].size == f.size)
                advance += m.font->face().kerning(text_[i - 1], text_[i], f.size);
            // Blanks never break a line by themselves; they hang past the edge instead.
            if (wrap && i > lineStart && text_[i] != U' ' && x + advance > available + 1e-9) {
                // Break after the last run of blanks if the line has one, otherwise inside the
                // word, just before the character that did not fit.
                if (lastBreak != std::string::npos) {
                    shownEnd = next = lastBreak;
                } else {
                    shownEnd = next = i;
                }
                wrapped = true;
                break;
            }
            x += advance;
            // Only the last blank of a run sets the break: in "ab  cd" it is index 4, so the next
            // line starts at c and not with a blank.
            if (text_[i] == U' ' && (i + 1 >= end || text_[i + 1] != U' ')) lastBreak = i + 1;
        }
        Line line;
        line.begin = lineStart;
        line.end = shownEnd;
        line.next = next;
        line.paragraphEnd = !wrapped;
        // Trailing blanks are left out of the drawn part, while next still covers them, so they do
        // not shift centred or right-aligned text.
        while (line.end > line.begin && text_[line.end - 1] == U' ')
            --line.end;
        finishLine(line, emptyFormat);
        lines_.push_back(std::move(line));
        lineStart = next;
    }
}

// Records the pen position of each drawn character, relative to the line's start, and then the
// line's width and vertical metrics.
void TextField::finishLine(Line& line, const CharFormat& emptyFormat) const {
    Float x = 0;
    line.x.clear();
    for (size_t i = line.begin; i < line.end; ++i) {
        const CharFormat& f = formats_[i];
        const Font::Match m = Font::find(f.font, f.bold, f.italic);
        if (m.font && i > line.begin && formats_[i - 1].font == f.font && formats_[i - 1].size == f.size)
            x += m.font->face().kerning(text_[i - 1], text_[i], f.size);
        line.x.push_back(x);
        x += m.font ? m.font->face().advance(text_[i], f.size, m.synthBold) : f.size * 0.5;
    }
    line.width = x;
    // The line is as tall as its tallest characters, blanks included.
    const size_t metricEnd = std::max(line.end, std::min(line.next, text_.size()));
    // Ascent, descent and leading are maximised separately, so each may come from a different
    // character of a mixed line.
    auto measure = [&](const CharFormat& f) {
        const Font::Match m = Font::find(f.font, f.bold, f.italic);
        line.ascent =
            std::max(line.ascent, m.font ? m.font->face().ascent(f.size) : f.size * kFallbackAscent);
        line.descent =
            std::max(line.descent, m.font ? m.font->face().descent(f.size) : f.size * kFallbackDescent);
        line.leading = std::max(line.leading, f.leading);
    };
    if (metricEnd > line.begin) {
        for (size_t i = line.begin; i < metricEnd; ++i)
            measure(formats_[i]);
    } else {
        measure(emptyFormat);
    }
}

// ---- rendering ----

void TextField::render() const {
    layout();
    if (rasterValid_ && raster_) return;
    // A field larger than any bitmap shows what fits.
    const Int w = rt::clampToInt(std::ceil(width_), 1, BitmapData::MAX_SIZE);
    const Int h = rt::clampToInt(std::ceil(height_), 1, BitmapData::MAX_SIZE);
    // A bitmap of the right size is reused, but has to be cleared, because plot blends with what
    // is already there.
    if (!raster_ || raster_->width != w || raster_->height != h) {
        raster_ = make<BitmapData>(w, h, true, 0);
    } else {
        std::fill(raster_->mutablePixels(), raster_->mutablePixels() + static_cast<size_t>(w) * h, 0u);
    }
    const Int rw = raster_->width, rh = raster_->height;
    uint32_t* pixels = raster_->mutablePixels();

    // A pen position in whole pixels. Positions past the raster are clamped to a range where
    // adding glyph offsets cannot overflow; they plot nothing either way.
    auto pixel = [](Float x) {
        constexpr Int far = 1 << 24;
        return rt::clampToInt(std::round(x), -far, far);
    };

    // Source-over of one colour at a coverage onto the transparent raster.
    auto plot = [&](Int px, Int py, uint32_t rgb, unsigned coverage) {
        // Besides clipping, leaving at zero coverage keeps oa above zero for the division below.
        if (px < 0 || py < 0 || px >= rw || py >= rh || coverage == 0) return;
        uint32_t& d = pixels[static_cast<size_t>(py) * rw + px];
        const double sa = coverage / 255.0, da = (d >> 24) / 255.0;
        // Colours are stored unmultiplied: coverage 128 on an empty pixel gives alpha 128 and the
        // full text colour, as the division by oa cancels the coverage.
        const double oa = sa + da * (1 - sa);
        auto channel = [&](int shift) {
            const double sc = (rgb >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
            return static_cast<uint32_t>(std::lround((sc * sa + dc * da * (1 - sa)) / oa));
        };
        d = (static_cast<uint32_t>(std::lround(oa * 255)) << 24) | (channel(16) << 16) | (channel(8) << 8) |
            channel(0);
    };

    const Float available = width_ - 2 * GUTTER;
    for (const Line& line : lines_) {
        // The first character of a line decides the alignment of the whole line.
        const CharFormat& paragraph =
            line.begin < formats_.size() ? formats_[line.begin] : resolve(*defaultFormat_, CharFormat());
        Float offset = 0, perSpace = 0;
        switch (paragraph.align) {
        case TextFormatAlign::LEFT:
            break;
        case TextFormatAlign::CENTER:
            // A line wider than the field gets no negative offset; it starts at the left gutter
            // and runs over the right.
            offset = std::max<Float>(0, std::floor((available - line.width) / 2));
            break;
        case TextFormatAlign::RIGHT:
            offset = std::max<Float>(0, available - line.width);
            break;
        case TextFormatAlign::JUSTIFY:
            // The last line of a paragraph keeps its natural spacing. On others the slack is
            // shared among the blanks: 100 available, 88 used and 3 blanks give 4 more pixels for
            // each.
            if (!line.paragraphEnd) {
                const auto spaces = std::count(text_.begin() + static_cast<std::ptrdiff_t>(line.begin),
                                               text_.begin() + static_cast<std::ptrdiff_t>(line.end), U' ');
                if (spaces > 0)
                    perSpace = std::max<Float>(0, available - line.width) / static_cast<Float>(spaces);
            }
            break;
        }
        // Rounded once per line, so that glyphs of all sizes in it stand on the same pixel row.
        const Int baseline = pixel(GUTTER + line.y + line.ascent);
        Float stretch = 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            const CharFormat& f = formats_[i];
            const Font::Match m = Font::find(f.font, f.bold, f.italic);
            const Float penX = GUTTER + offset + stretch + line.x[i - line.begin];
            // Added after penX is computed, so it moves the characters after the blank and not the
            // blank itself, and before the font check, so a blank without a font still widens.
            if (text_[i] == U' ') stretch += perSpace;
            if (!m.font) continue;
            const Int ox = pixel(penX);
            const uint32_t rgb = static_cast<uint32_t>(f.color) & 0xFFFFFF;
            if (text_[i] != U' ') {
                const GlyphBitmap& g = m.font->face().glyph(text_[i], f.size, m.synthBold, m.synthItalic);
                for (int gy = 0; gy < g.height; ++gy)
                    for (int gx = 0; gx < g.width; ++gx)
                        plot(ox + g.left + gx, baseline - g.top + gy, rgb,
                             g.coverage[static_cast<size_t>(gy * g.width + gx)]);
            }
            // Blanks are underlined too. The thickness is a sixteenth of the size, at least one
            // pixel: size 12 gives 1, size 40 gives 3.
            if (f.underline) {
                const Int thickness = std::max<Int>(1, static_cast<Int>(std::lround(f.size / 16)));
                const Int advance =
                    static_cast<Int>(std::lround(m.font->face().advance(text_[i], f.size, m.synthBold)));
                for (Int t = 0; t < thickness; ++t)
                    for (Int ux = 0; ux < advance; ++ux)
                        plot(ox + ux, baseline + 1 + t, rgb, 255);
            }
        }
    }
    raster_->touch();
    rasterValid_ = true;
}

// Empty text has no bitmap. The pointer returned belongs to the field, and a later render at
// another size replaces the bitmap behind it. Placement is the identity because the raster already
// covers the field from its local origin, gutters included.
BitmapData* TextField::contentBitmap(Matrix& placement, bool& smoothing) const {
    if (text_.empty()) return nullptr;
    render();
    placement.identity();
    smoothing = false;
    return raster_.get();
}

// The bounds are the field's box and not the extent of its text, so an empty field still has them.
bool TextField::contentBounds(Rectangle& out) const {
    layout();
    out.setTo(0, 0, width_, height_);
    return true;
}

// Any point in the box hits, between glyphs as well; the right and bottom edges are outside.
bool TextField::hitContent(Float localX, Float localY, bool) const {
    layout();
    return localX >= 0 && localY >= 0 && localX < width_ && localY < height_;
}

} // namespace display
