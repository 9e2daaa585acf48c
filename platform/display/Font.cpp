/*
 * Turns font bytes into FreeType faces, measures and rasterises their glyphs, and picks a
 * registered font for a requested name and style. Registration loads a face, derives the font's
 * full and family names from it and stores the font in a registry kept in registration order.
 * Lookups go through a memo of raw Font pointers, which has to be emptied whenever the registry
 * changes. Each face has one current size, so the measuring and drawing methods go through select
 * first, and advances and glyph bitmaps are cached per face.
 */
#include "platform/display/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/display/Error.h"
#include "platform/display/FileBytes.h"

namespace display {

namespace {

FT_Library library() {
    // One library for the run; faces are made and dropped on the game thread only.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        // A throw leaves the static uninitialised, so the next call tries again.
        if (FT_Init_FreeType(&l) != 0) throw Error("Cannot start FreeType");
        return l;
    }();
    return lib;
}

FT_Face ft(void* face) {
    return static_cast<FT_Face>(face);
}

struct Registered {
    std::string id;
    Ref<Font> font;
};

// Order matters: the first entry is the fallback when a lookup finds nothing.
std::vector<Registered>& registry() {
    static std::vector<Registered> fonts;
    return fonts;
}

// Text layout asks for the same few faces for every character.
std::map<std::tuple<std::optional<std::string>, bool, bool>, Font::Match>& matches() {
    static std::map<std::tuple<std::optional<std::string>, bool, bool>, Font::Match> memo;
    return memo;
}

std::string lower(std::string s) {
    // Works byte by byte; the cast is needed because std::tolower is undefined for negative char
    // values.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    // The added space flushes the last word; runs of spaces yield no empty words.
    for (const char c : text + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    return out;
}

bool isRegularWord(const std::string& word) {
    const std::string w = lower(word);
    return w == "regular" || w == "book" || w == "normal" || w == "roman" || w == "plain";
}

bool isWeightOrSlantWord(const std::string& word) {
    const std::string w = lower(word);
    return w == "bold" || w == "italic" || w == "oblique";
}

// Emboldening strength and slant of synthesised styles.
constexpr double kBoldStrength = 1.0 / 24; // of the size, on each side
constexpr double kSlant = 0.2;

} // namespace

// ---- FontFace ----

FontFace::~FontFace() {
    // bytes_ is destroyed after this body, so the face is closed while its data still exists.
    if (face_) FT_Done_Face(ft(face_));
}

// Returns null for data FreeType cannot open or a face without scalable outlines; the output
// arguments are written after both checks.
std::unique_ptr<FontFace> FontFace::load(std::vector<std::uint8_t> bytes, std::string& family,
                                         std::string& style, bool& isBold, bool& isItalic) {
    std::unique_ptr<FontFace> f(new FontFace());
    f->bytes_ = std::move(bytes);
    FT_Face face = nullptr;
    // FreeType reads from this buffer without copying it, so the bytes are moved into the object
    // first and must stay unchanged as long as the face lives.
    if (FT_New_Memory_Face(library(), f->bytes_.data(), static_cast<FT_Long>(f->bytes_.size()), 0, &face) !=
        0)
        return nullptr;
    // Stored before the next check so that the destructor also closes a refused face.
    f->face_ = face;
    if (!FT_IS_SCALABLE(face)) return nullptr;
    family = face->family_name ? face->family_name : "";
    isBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    isItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    style = isBold ? (isItalic ? "boldItalic" : "bold") : (isItalic ? "italic" : "regular");
    return f;
}

std::string FontFace::styleName() const {
    const FT_Face face = ft(face_);
    return face && face->style_name ? face->style_name : "";
}

bool FontFace::select(Float size) {
    if (size == currentSize_) return true;
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(size > 0) || size > 2048) return false;
    // FreeType counts in 1/64 point, and at 72 dpi a point is a pixel: size 12.5 is passed as 800.
    if (FT_Set_Char_Size(ft(face_), 0, static_cast<FT_F26Dot6>(std::lround(size * 64)), 72, 72) != 0)
        return false;
    currentSize_ = size;
    return true;
}

Float FontFace::ascent(Float size) {
    if (!select(size)) return 0;
    FT_Face face = ft(face_);
    // Scales from font design units: an ascender of 1536 in a 2048-unit em gives 12 at size 16.
    return static_cast<Float>(face->ascender) * size / face->units_per_EM;
}

Float FontFace::descent(Float size) {
    if (!select(size)) return 0;
    FT_Face face = ft(face_);
    // FreeType's descender is negative below the baseline; the result is a positive depth.
    return -static_cast<Float>(face->descender) * size / face->units_per_EM;
}

Float FontFace::advance(char32_t ch, Float size, bool emboldened) {
    const auto key = std::make_tuple(ch, size, emboldened);
    if (auto it = advances_.find(key); it != advances_.end()) return it->second;
    Float result = 0;
    if (select(size)) {
        FT_Face face = ft(face_);
        const FT_UInt index = FT_Get_Char_Index(face, ch);
        // linearHoriAdvance is the unhinted width in 16.16 fixed point, hence the division by
        // 65536.
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
            result = static_cast<Float>(face->glyph->linearHoriAdvance) / 65536.0;
        // Must match the widening in glyph(), or bold text would be laid out narrower than it is
        // drawn. Size 24 adds 2 pixels, size 4 adds none.
        if (emboldened) result += std::round(size * kBoldStrength * 2);
    }
    advances_.emplace(key, result);
    return result;
}

Float FontFace::kerning(char32_t left, char32_t right, Float size) {
    FT_Face face = ft(face_);
    if (!FT_HAS_KERNING(face) || !select(size)) return 0;
    FT_Vector k{};
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, left), FT_Get_Char_Index(face, right),
                       FT_KERNING_UNFITTED, &k) != 0)
        return 0;
    // Unfitted kerning comes in 1/64 pixel, so -32 moves the pair half a pixel closer.
    return static_cast<Float>(k.x) / 64.0;
}

const GlyphBitmap& FontFace::glyph(char32_t ch, Float size, bool emboldened, bool slanted) {
    const auto key = std::make_tuple(ch, size, emboldened, slanted);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    // Inserted before rendering: a glyph that fails stays cached as an empty bitmap and is not
    // tried again.
    GlyphBitmap& out = glyphs_[key];
    if (!select(size)) return out;
    FT_Face face = ft(face_);
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return out;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return out;
    // Thickens horizontally only, so the glyph's height stays the same; the strength is whole
    // pixels times 64.
    if (emboldened)
        FT_Outline_EmboldenXY(&slot->outline, static_cast<FT_Pos>(std::round(size * kBoldStrength * 2) * 64),
                              0);
    if (slanted) {
        // Shears in 16.16 fixed point, x += 0.2 * y: a point 10 pixels above the baseline moves 2
        // to the right.
        FT_Matrix shear{0x10000, static_cast<FT_Fixed>(kSlant * 0x10000), 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return out;
    const FT_Bitmap& bm = slot->bitmap;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.coverage.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    // FreeType's rows may be padded to pitch bytes; the copy is packed to width. It is needed
    // because the next glyph load reuses the slot.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.coverage[static_cast<size_t>(y * out.width + x)] = bm.buffer[y * bm.pitch + x];
    return out;
}

// ---- Font ----

Ref<Font> Font::registerFont(const std::string& id, const std::string& path,
                             const std::optional<std::string>& name) {
    auto bytes = readFileBytes(path, kMaxFontFileBytes);
    if (!bytes) throw Error("Cannot open font file " + path);
    return registerFontBytes(id, std::move(*bytes), name);
}

Ref<Font> Font::registerFontBytes(const std::string& id, std::vector<std::uint8_t> bytes,
                                  const std::optional<std::string>& name) {
    auto font = make<Font>();
    auto face = FontFace::load(std::move(bytes), font->fontName, font->fontStyle, font->bold_, font->italic_);
    // The registry is untouched so far, so a failed load leaves an earlier font of this id in
    // place.
    if (!face) throw Error("Cannot read font " + id);
    // Files of one family may differ in width as well as in weight and slant ("Condensed
    // Bold"): the width stays part of the family, and any style but a regular one is part of
    // the name, so two files never share a name unless they are the same face.
    std::string width, style;
    // For family "X", style "Condensed Bold" gives family_ "X Condensed" and fontName "X Condensed
    // Bold"; "Regular" leaves both as "X".
    for (const std::string& word : words(face->styleName())) {
        if (isRegularWord(word)) continue;
        style += (style.empty() ? "" : " ") + word;
        if (!isWeightOrSlantWord(word)) width += " " + word;
    }
    font->family_ = font->fontName + width;
    if (!style.empty()) font->fontName += " " + style;
    // An explicit name replaces both, so files registered under one name form a family told apart
    // by their bold and italic flags.
    if (name) font->fontName = font->family_ = *name;
    font->face_ = std::move(face);
    // Remembered matches may point at a font about to be replaced, or lose to the new one.
    matches().clear();
    auto& fonts = registry();
    for (auto& entry : fonts) {
        // Replacing in place keeps the entry's position, and so its role as fallback if it is
        // first.
        if (entry.id == id) {
            entry.font = font;
            return font;
        }
    }
    fonts.push_back({id, font});
    return font;
}

Ref<Font> Font::byId(const std::string& id) {
    // Ids compare exactly, while findUncached compares names without regard to case.
    for (const auto& entry : registry())
        if (entry.id == id) return entry.font;
    return nullptr;
}

std::vector<Ref<Font>> Font::enumerateFonts() {
    std::vector<Ref<Font>> out;
    for (const auto& entry : registry())
        out.push_back(entry.font);
    return out;
}

void Font::clearRegistry() {
    registry().clear();
    matches().clear();
}

Font::Match Font::find(const std::optional<std::string>& name, bool bold, bool italic) {
    auto key = std::make_tuple(name, bold, italic);
    auto& memo = matches();
    auto it = memo.find(key);
    if (it == memo.end()) it = memo.emplace(std::move(key), findUncached(name, bold, italic)).first;
    return it->second;
}

Font::Match Font::findUncached(const std::optional<std::string>& name, bool bold, bool italic) {
    const auto& fonts = registry();
    if (fonts.empty()) return {};
    Font* base = nullptr;
    if (name) {
        // An id match takes precedence over a font name; the loop below then leaves base alone.
        if (Ref<Font> byAsset = byId(*name)) base = byAsset.get();
        const std::string wanted = lower(*name);
        for (const auto& entry : fonts)
            if (!base && lower(entry.font->fontName) == wanted) base = entry.font.get();
        // A font chosen by its own id or name brings its style along.
        if (base) {
            // Asking for "X Bold" without the bold flag thus still looks for a bold face.
            bold = bold || base->bold_;
            italic = italic || base->italic_;
        }
        const std::string family = base ? lower(base->family_) : wanted;
        // A registered face of the family in the wanted style wins over synthesis.
        Font* sameFamily = nullptr;
        for (const auto& entry : fonts) {
            if (lower(entry.font->family_) != family) continue;
            if (entry.font->bold_ == bold && entry.font->italic_ == italic)
                return {entry.font.get(), false, false};
            // Keeps the family's first face until a regular one turns up, since a regular face
            // carries no unwanted style into synthesis.
            if (!sameFamily || (!entry.font->bold_ && !entry.font->italic_)) sameFamily = entry.font.get();
        }
        if (!base) base = sameFamily;
    }
    if (!base) base = fonts.front().font.get();
    // Requests synthesis just for what base lacks: bold italic wanted from a bold face gives
    // false, true.
    return {base, bold && !base->bold_, italic && !base->italic_};
}

} // namespace display
