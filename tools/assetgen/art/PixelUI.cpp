// The pixel-art week's interface: the pixel note skin, the dialogue boxes, portraits, hand
// cursor and the faces of the story intro. Everything is drawn small with hard edges; the game
// scales it up six-fold (5.4-fold for the boxes and portraits).
//
// Sections: drawing helpers, note skin, dialogue boxes, portraits and faces.
#include "tools/assetgen/art/Atlas.h"
#include "tools/assetgen/art/Characters.h"

#include <cmath>
#include <functional>

namespace assetgen::art {
namespace {

// ---- drawing helpers -----------------------------------------------------------------------
// A canvas that draws without antialiasing, so every pixel is solid or clear.
struct PixelCanvas : Canvas {
    PixelCanvas(int w, int h) : Canvas(w, h) { cairo_set_antialias(cr(), CAIRO_ANTIALIAS_NONE); }
};

void box(cairo_t* cr, double x, double y, double w, double h, Color c) {
    cairo_rectangle(cr, x, y, w, h);
    setColor(cr, c);
    cairo_fill(cr);
}

// A right-pointing arrow in a cell of 17 pixels, turned by angle degrees, with a one-pixel rim.
void pixelArrow(cairo_t* cr, double ox, double oy, double angle, Color fill, double grow = 0) {
    cairo_save(cr);
    cairo_translate(cr, ox + 8.5, oy + 8.5);
    cairo_rotate(cr, angle * M_PI / 180);
    const double r = 7.5 + grow;
    const auto path = [&](double k) {
        polygon(cr, {{0.95 * r * k, 0},
                     {0.05 * r * k, -0.9 * r * k},
                     {0.05 * r * k, -0.38 * r * k},
                     {-0.9 * r * k, -0.38 * r * k},
                     {-0.9 * r * k, 0.38 * r * k},
                     {0.05 * r * k, 0.38 * r * k},
                     {0.05 * r * k, 0.9 * r * k}});
    };
    path(1);
    setColor(cr, kInk);
    cairo_fill(cr);
    path(0.72);
    setColor(cr, fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

struct PixelLane {
    double angle;
    Color fill;
};
const PixelLane kPixelLanes[] = {
    {180, rgb(0xA45CF2)}, {90, rgb(0x2FA8F5)}, {270, rgb(0x2ED46A)}, {0, rgb(0xF5475C)}};

// ---- note skin -----------------------------------------------------------------------------
// arrows-pixels: 17-pixel cells, four to a row. Row 0 the receptors at rest, row 1 the note
// heads, row 2 the pressed receptors, rows 3 and 4 the two confirm frames.
// arrowEnds: 7 x 6 cells, row 0 the hold pieces, row 1 the tail ends.
void noteSkin(Pack& pack) {
    PixelCanvas arrows(17 * 4, 17 * 5);
    for (int k = 0; k < 4; ++k) {
        const PixelLane& lane = kPixelLanes[k];
        const double x = 17.0 * k;
        pixelArrow(arrows.cr(), x, 0, lane.angle, rgb(0x9AA8C4));
        pixelArrow(arrows.cr(), x, 17, lane.angle, lane.fill);
        pixelArrow(arrows.cr(), x, 34, lane.angle, mix(rgb(0x9AA8C4), lane.fill, 0.45), -1);
        pixelArrow(arrows.cr(), x, 51, lane.angle, lighten(lane.fill, 0.6), 0.5);
        pixelArrow(arrows.cr(), x, 68, lane.angle, lighten(lane.fill, 0.3));
    }
    PixelCanvas ends(7 * 4, 6 * 2);
    for (int k = 0; k < 4; ++k) {
        const Color c = kPixelLanes[k].fill;
        const double x = 7.0 * k;
        box(ends.cr(), x + 1, 0, 5, 6, kInk);
        box(ends.cr(), x + 2, 0, 3, 6, c);
        box(ends.cr(), x + 1, 6, 5, 5, kInk);
        box(ends.cr(), x + 2, 6, 3, 4, c);
        box(ends.cr(), x + 2, 11, 3, 1, kInk);
    }
    Surface a(arrows.release()), e(ends.release());
    // The notes ask the pixel week's library; the receptors ask with no library.
    for (const char* library : {"week6", "default"}) {
        writeImage(pack, library, "weeb/pixelUI/arrows-pixels", a.get());
        writeImage(pack, library, "weeb/pixelUI/arrowEnds", e.get());
    }
}

// ---- dialogue boxes --------------------------------------------------------------------------
// 240 x 125 frames, shown 5.4-fold from y 45: the box itself fills the lower part, under the
// text the play screen types at y 500. Each opens from its centre; the last frame is the
// resting box ("normal").
struct BoxStyle {
    const char* key;
    const char* prefix;
    int frames;
    Color fill, rim;
    bool jagged;
};

void boxFrame(cairo_t* cr, const BoxStyle& st, double t, int frame) {
    const double w = 192 * t, h = 44 * t;
    const double cx = 120 + (st.jagged && frame % 2 ? 2 : 0), cy = 100;
    const double x = std::floor(cx - w / 2), y = std::floor(cy - h / 2);
    if (st.jagged) { // spikes around an angry box
        for (int k = 0; k < 12; ++k) {
            const double a = k * M_PI / 6 + frame * 0.3;
            const double rx = w / 2 + 10 * t, ry = h / 2 + 10 * t;
            polygon(cr, {{cx + std::cos(a - 0.15) * w / 2.2, cy + std::sin(a - 0.15) * h / 2.2},
                         {cx + std::cos(a) * rx, cy + std::sin(a) * ry},
                         {cx + std::cos(a + 0.15) * w / 2.2, cy + std::sin(a + 0.15) * h / 2.2}});
            setColor(cr, st.rim);
            cairo_fill(cr);
        }
    }
    box(cr, x, y, std::ceil(w), std::ceil(h), st.rim);
    box(cr, x + 2, y + 2, std::ceil(w) - 4, std::ceil(h) - 4, st.fill);
    box(cr, x + 4, y + 4, std::ceil(w) - 8, 2, lighten(st.fill, 0.4));
}

void dialogueBoxes(Pack& pack) {
    const BoxStyle styles[] = {
        {"weeb/pixelUI/dialogueBox-pixel", "Text Box Appear", 5, rgb(0xFFF4E0), rgb(0x3F2021), false},
        {"weeb/pixelUI/dialogueBox-rivalMad", "RIVAL ANGRY IMPACT SPEECH", 5, rgb(0xFFE0E0), rgb(0xB3202B),
         true},
        {"weeb/pixelUI/dialogueBox-evil", "Spirit Textbox spawn", 12, rgb(0x2A0E1E), rgb(0xFF4D6D), false},
    };
    for (const BoxStyle& st : styles) {
        Atlas atlas("default", st.key);
        for (int i = 0; i < st.frames; ++i) {
            PixelCanvas c(240, 125);
            const double t = std::min(1.0, 0.25 + 0.75 * i / (st.frames - 1));
            boxFrame(c.cr(), st, t, i);
            atlas.add(Atlas::frameName(st.prefix, i), Surface(c.release()));
        }
        atlas.write(pack);
    }
}

// ---- portraits and faces -------------------------------------------------------------------
// A head drawn six times larger and shrunk to pixel art.
Surface pixelHead(int width, int height, const std::function<void(cairo_t*)>& draw) {
    Canvas big(width * 6, height * 6);
    draw(big.cr());
    Surface s(big.release());
    return pixelArt(s.get(), 1.0 / 6);
}

void portraits(Pack& pack) {
    // 240 x 80, shown 5.4-fold: the opponent on the left, the player on the right; each slides in.
    struct Portrait {
        const char* key;
        const char* prefix;
        bool left;
    };
    for (const Portrait& p : {Portrait{"weeb/rivalPortrait", "Rival Portrait Enter", true},
                              Portrait{"weeb/bfPortrait", "Boyfriend portrait enter", false}}) {
        Atlas atlas("default", p.key);
        for (int i = 0; i < 4; ++i) {
            const double slide = (3 - i) * 8.0 * (p.left ? -1 : 1);
            atlas.add(Atlas::frameName(p.prefix, i), pixelHead(240, 80, [&](cairo_t* cr) {
                          const double x = (p.left ? 50 : 190) + slide;
                          if (p.left)
                              drawRivalHead(cr, x * 6, 46 * 6, 3.6, Face::Normal, 0.3);
                          else
                              drawPlayerHead(cr, x * 6, 48 * 6, 3.2, Face::Happy, 0.4);
                      }));
        }
        atlas.write(pack);
    }

    Surface face =
        pixelHead(100, 64, [](cairo_t* cr) { drawRivalHead(cr, 300, 200, 2.6, Face::Scared, 0.8); });
    wash(face.get(), rgb(0xFF4D6D), 0.4);
    writeImage(pack, "default", "weeb/spiritFaceForward", face.get());

    // The hand cursor: a pointing hand, shown at its own size.
    {
        PixelCanvas tiny(12, 10);
        cairo_t* cr = tiny.cr();
        box(cr, 0, 3, 7, 7, kInk);
        box(cr, 6, 3, 6, 3, kInk);
        box(cr, 1, 4, 5, 5, rgb(0xFFE0C2));
        box(cr, 6, 4, 5, 1, rgb(0xFFE0C2));
        box(cr, 2, 1, 3, 3, kInk);
        box(cr, 3, 2, 1, 2, rgb(0xFFE0C2));
        Surface small(tiny.release());
        Canvas hand(48, 40);
        cairo_scale(hand.cr(), 4, 4);
        cairo_set_source_surface(hand.cr(), small.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(hand.cr()), CAIRO_FILTER_NEAREST);
        cairo_paint(hand.cr());
        Surface s(hand.release());
        writeImage(pack, "default", "weeb/pixelUI/hand_textbox", s.get());
    }

    // The rival before the spirit bursts out of it: shaking, glowing hotter, then white.
    Atlas crazy("default", "weeb/rivalCrazy");
    for (int i = 0; i < 10; ++i) {
        Canvas c(460, 560);
        Pose p;
        p.x = i % 2 ? 6 : -6, p.face = Face::Scared, p.mouth = 1, p.armL = -2.5, p.armR = 2.5;
        p.flash = i < 7 ? 0 : 0.3 * (i - 6);
        drawRival(c.cr(), 230, 545, 1, p);
        Surface s(c.release());
        wash(s.get(), rgb(0xFF1B31), 0.06 * i);
        applyPoseFilter(s.get(), p);
        crazy.add(Atlas::frameName("Rival Pre Explosion", i), pixelArt(s.get(), 1.0 / 6));
    }
    crazy.write(pack);
}

void pixelUI(Pack& pack) {
    noteSkin(pack);
    dialogueBoxes(pack);
    portraits(pack);
}

ASSETGEN_GENERATOR("art-pixel-ui", pixelUI);

} // namespace
} // namespace assetgen::art
