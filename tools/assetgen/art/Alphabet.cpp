// The sprite-font atlas "alphabet": bold capitals, lower-case and capital letters, digits and
// the symbols the menus' text can show, each a short looping wobble of three frames.
#include "tools/assetgen/art/Atlas.h"

#include <cmath>

namespace assetgen::art {
namespace {

// Glyph frames are sized to the glyph, so bottom-aligned text lines up on the ink. Bold letters
// are top-aligned: the menus stack bold rows 156 apart from 0.48 of the screen down, so the ink
// starts just under the frame's top (the capitals' height, 0.73 of the size, above the
// baseline) and the third row ends above the screen's bottom.
void glyph(Atlas& atlas, const std::string& prefix, const std::string& ch, double size, Color fill, Color ink,
           double line, bool topAligned) {
    TextStyle style{size, true, false, fill, ink, line, Align::Center};
    Canvas probe(8, 8);
    const Pt box = textSize(probe.cr(), ch, style);
    cairo_text_extents_t e;
    cairo_select_font_face(probe.cr(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(probe.cr(), size);
    cairo_text_extents(probe.cr(), ch.c_str(), &e);
    const int pad = static_cast<int>(line) + 4;
    const int w = static_cast<int>(std::ceil(std::max(box.x, e.width))) + 2 * pad;
    const int h =
        topAligned ? static_cast<int>(size * 1.1) + 2 * pad : static_cast<int>(std::ceil(e.height)) + 2 * pad;
    const double baseline = topAligned ? size * 0.75 + pad : pad - e.y_bearing;
    atlas.animation(prefix, 3, w, h, [&](cairo_t* cr, int i, int) {
        const double wobble[][3] = {{0, 0, 0}, {0.8, -0.8, 0.035}, {-0.8, 0.6, -0.03}};
        cairo_translate(cr, w / 2.0 + wobble[i][0], h / 2.0 + wobble[i][1]);
        cairo_rotate(cr, wobble[i][2]);
        cairo_translate(cr, -w / 2.0, -h / 2.0);
        text(cr, ch, w / 2.0 - (e.x_bearing + e.width / 2) + box.x / 2, baseline, style);
    });
}

void alphabet(Pack& pack) {
    Atlas atlas("default", "alphabet");
    const Color bold = rgb(0xFFFFFF), plain = kInk, rim = rgb(0xFFFFFF);
    for (char c = 'A'; c <= 'Z'; ++c)
        glyph(atlas, std::string(1, c) + " bold", std::string(1, c), 64, bold, kInk, 7, true);
    for (char c = 'a'; c <= 'z'; ++c)
        glyph(atlas, std::string(1, c) + " lowercase", std::string(1, c), 54, plain, rim, 4, false);
    for (char c = 'A'; c <= 'Z'; ++c)
        glyph(atlas, std::string(1, c) + " capital", std::string(1, c), 54, plain, rim, 4, false);
    for (char c = '0'; c <= '9'; ++c)
        glyph(atlas, std::string(1, c), std::string(1, c), 54, plain, rim, 4, false);
    struct Symbol {
        const char* prefix;
        const char* ch;
    };
    const Symbol symbols[] = {
        {"exclamation point", "!"}, {"\"", "\""}, {"#", "#"}, {"$", "$"}, {"%", "%"}, {"&", "&"},
        {"apostraphie", "'"},       {"(", "("},   {")", ")"}, {"+", "+"}, {"-", "-"}, {"period", "."},
        {"question mark", "?"},     {"@", "@"},   {"^", "^"}, {"_", "_"}};
    for (const Symbol& s : symbols)
        glyph(atlas, s.prefix, s.ch, 54, plain, rim, 4, false);
    atlas.animation("space", 1, 30, 50, [](cairo_t*, int, int) {}); // blank, but as wide as a narrow letter
    atlas.write(pack);
}

ASSETGEN_GENERATOR("art-alphabet", alphabet);

} // namespace
} // namespace assetgen::art
