#pragma once
// Fonts for text fields, read with FreeType. A font is registered under its asset id
// ("assets/fonts/vcr.ttf") and found by that id or by its family name; bold and italic
// come from a registered face of the same family with that style, or are synthesised.
//
// Sections: Font (the registry), FontFace (metrics and glyph bitmaps at a size).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/Numbers.h"
#include "runtime/Object.h"

namespace display {

struct GlyphBitmap {
    int width = 0, height = 0;
    int left = 0, top = 0;              // from the pen position to the bitmap's top-left, y up
    std::vector<std::uint8_t> coverage; // width × height, 0..255
};

// One face of a font file at any size. Results are cached per size and style.
class FontFace {
public:
    ~FontFace();

    // Line metrics in pixels at a size.
    Float ascent(Float size);
    Float descent(Float size);
    // Advance of a character in pixels (fractional), synthetic bold included.
    Float advance(char32_t ch, Float size, bool emboldened);
    Float kerning(char32_t left, char32_t right, Float size);
    const GlyphBitmap& glyph(char32_t ch, Float size, bool emboldened, bool slanted);

    // The style as the file names it ("Bold", "Oblique", ...).
    std::string styleName() const;

    static std::unique_ptr<FontFace> load(std::vector<std::uint8_t> bytes, std::string& family,
                                          std::string& style, bool& isBold, bool& isItalic);

private:
    FontFace() = default;
    bool select(Float size);

    std::vector<std::uint8_t> bytes_;
    void* face_ = nullptr; // FT_Face
    Float currentSize_ = -1;
    std::map<std::tuple<char32_t, Float, bool>, Float> advances_;
    std::map<std::tuple<char32_t, Float, bool, bool>, GlyphBitmap> glyphs_;
};

class Font : public rt::Object {
public:
    // The name text formats use: the family, followed by the file's style name unless that is
    // a regular one ("DejaVu Sans Bold", "DejaVu Sans Condensed"), so that each file of a
    // family keeps a name of its own.
    std::string fontName;
    std::string fontStyle; // "regular", "bold", "italic" or "boldItalic"
    std::string fontType = "embedded";

    // Registers a font file (TrueType or OpenType) under an asset id; the font registered
    // under that id before is replaced. Throws display::Error when the file cannot be read.
    // A name, when given, is the font's name and family instead of the file's own: the
    // engine's fonts are known by names their files need not carry.
    static Ref<Font> registerFont(const std::string& id, const std::string& path,
                                  const std::optional<std::string>& name = std::nullopt);
    static Ref<Font> registerFontBytes(const std::string& id, std::vector<std::uint8_t> bytes,
                                       const std::optional<std::string>& name = std::nullopt);
    // The font registered under the id, or null.
    static Ref<Font> byId(const std::string& id);
    // Registered fonts in registration order.
    static std::vector<Ref<Font>> enumerateFonts();
    // Forgets every font (tests).
    static void clearRegistry();

    // The face for a name (asset id, font name or family) and style, and what must be
    // synthesised. A font named by id or font name keeps its own style: the bold file stays
    // bold. Unknown names fall back to the first registered font; null when none is registered.
    struct Match {
        Font* font = nullptr;
        bool synthBold = false;
        bool synthItalic = false;
    };
    static Match find(const std::optional<std::string>& name, bool bold, bool italic);

    FontFace& face() const { return *face_; }

private:
    static Match findUncached(const std::optional<std::string>& name, bool bold, bool italic);

    std::shared_ptr<FontFace> face_;
    std::string family_;
    bool bold_ = false, italic_ = false;
};

} // namespace display
