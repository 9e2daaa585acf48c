// Art of the play screen's HUD: the note atlas (receptors, heads, sustain pieces), judgement
// and combo images, digits, countdown images, the health bar, the "Perfect" burst and the
// song-title cards.
//
// Sections: note atlas, judgement and digits, countdown, health bar, overlays.
#include "tools/assetgen/art/Atlas.h"

#include <cmath>

namespace assetgen::art {
namespace {

// ---- note atlas ------------------------------------------------------------------------
// Every receptor and head frame is kSize square, so that notes and receptors scaled to 70 %
// share one centre; confirm frames are kConfirm square, which the -13 offset the play screen
// gives them centres again; sustain pieces are kHoldW wide, which centres them under a head.
constexpr int kSize = 160, kConfirm = 246, kHoldW = 51, kHoldH = 44, kTailH = 64;

// One entry feeds three families of prefixes in noteAtlas: dir names the resting receptor
// ("arrowLEFT"), lower the pressed and confirm strips ("left press"), and colour the notes and
// their sustain pieces ("purple alone"). The strings become frame names, so a change here renames
// animations.
struct Lane {
    const char* colour; // colour name of the note animations
    const char* dir;    // upper-case direction of the receptor prefixes
    const char* lower;
    double angle; // of the right-pointing arrow, degrees
    Color fill;
};
// Cairo's y axis points down, so a positive angle turns clockwise on screen: 90 aims the
// right-pointing arrow down and 270 aims it up.
const Lane kLanes[] = {
    {"purple", "LEFT", "left", 180, rgb(0xA45CF2)},
    {"blue", "DOWN", "down", 90, rgb(0x2FA8F5)},
    {"green", "UP", "up", 270, rgb(0x2ED46A)},
    {"red", "RIGHT", "right", 0, rgb(0xF5475C)},
};

// A chunky right-pointing arrow in a square of half-size r around (0, 0).
void arrowPath(cairo_t* cr, double r) {
    // The tip reaches 0.86 r and the tail 0.80 r, which leaves part of the square for the rim that
    // arrow() strokes. At r = 62 the tip lies at 53.3 and half the ink stroke adds 8.1, so the
    // drawing ends about 61 from the centre, inside the 80 that half a kSize cell offers.
    polygon(cr, {{0.86 * r, 0},
                 {0.04 * r, -0.80 * r},
                 {0.04 * r, -0.34 * r},
                 {-0.80 * r, -0.34 * r},
                 {-0.80 * r, 0.34 * r},
                 {0.04 * r, 0.34 * r},
                 {0.04 * r, 0.80 * r}});
}

// Draws one arrow centred on (cx, cy). A glint of 0 means no shine; a value above 0 is the shine's
// position along the arrow, near 0 at the tail and near 1 at the tip. The outer save and restore
// keep the turn and the shift away from the caller.
void arrow(cairo_t* cr, double cx, double cy, double angle, double r, Color fill, double glint = 0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle * M_PI / 180);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Thick ink rim first, then the body: corners come out rounded.
    arrowPath(cr, r);
    setColor(cr, kInk);
    cairo_set_line_width(cr, r * 0.26);
    // A stroke straddles its path, so 0.26 r of ink reaches 0.13 r outwards. The body colour
    // stroked over it at 0.12 r covers 0.06 r of that, leaving a visible rim of 0.07 r, about 4
    // pixels at r = 62. Both strokes preserve the path because the fill below still needs it.
    cairo_stroke_preserve(cr);
    setColor(cr, fill);
    cairo_set_line_width(cr, r * 0.12);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    // Lighter upper half (in screen terms the highlight always falls on the arrow's own left).
    cairo_save(cr);
    // The clip is a smaller copy of the arrow, so the highlight stops short of the rim. Cairo can
    // only narrow a clip, hence the save before it and the restore after; without them the shine
    // and later drawing would be cut to this shape.
    arrowPath(cr, r * 0.80);
    cairo_clip(cr);
    cairo_rectangle(cr, -r, -r, 2 * r, r * 0.92);
    setColor(cr, lighten(fill, 0.28));
    cairo_fill(cr);
    cairo_restore(cr);
    if (glint > 0) { // a small moving shine
        cairo_save(cr);
        arrowPath(cr, r * 0.80);
        cairo_clip(cr);
        // Maps glint to the left end of the band's top edge. With the note heads' four frames,
        // glint 0.125 gives -0.675 r and 0.875 gives 0.675 r, so the band crosses the arrow
        // evenly. Its bottom edge sits 0.36 r further back, which makes it lean.
        const double gx = -0.9 * r + glint * 1.8 * r;
        polygon(cr, {{gx, -r}, {gx + 0.18 * r, -r}, {gx - 0.18 * r, r}, {gx - 0.36 * r, r}});
        setColor(cr, withAlpha(rgb(0xFFFFFF), 0.45));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

void glow(cairo_t* cr, double cx, double cy, double radius, Color c, double alpha) {
    // The gradient starts at a circle of a fifth of the radius, so the middle of the glow keeps
    // the full alpha and the fade to clear happens in the outer four fifths. The end stop repeats
    // the colour with alpha 0, so the edge doesn't shift in hue.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, radius * 0.2, cx, cy, radius);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this gives back the one from the
    // creation; leaving it out would leak one pattern per glow.
    cairo_pattern_destroy(p);
}

void sustainPiece(cairo_t* cr, Color fill, double height, bool end) {
    // With kHoldW at 51 the body runs from x = 9 to 42, so its middle is 25.5, the middle of the
    // cell. Hold and tail pieces share these numbers and therefore line up where they meet.
    const double x = 9, w = kHoldW - 18;
    if (end) {
        cairo_save(cr);
        // The capsule below starts 20 pixels above the cell, so its rounded top falls outside and
        // the cut edge meets the hold piece above it with straight sides. Its lower end stops 6
        // pixels before the bottom: at a height of 64 the body ends at 58 and the highlight at 42.
        cairo_rectangle(cr, 0, 0, kHoldW, height);
        cairo_clip(cr);
        roundRect(cr, x, -20, w, height + 20 - 6, w / 2);
        fillInk(cr, fill, 5);
        roundRect(cr, x + w / 2 - 4, -20, 8, height + 20 - 22, 4);
        setColor(cr, lighten(fill, 0.45));
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    // Ink only on the two long edges, so stacked pieces join without seams.
    setColor(cr, fill);
    cairo_rectangle(cr, x, 0, w, height);
    cairo_fill(cr);
    setColor(cr, lighten(fill, 0.45));
    cairo_rectangle(cr, x + w / 2 - 4, 0, 8, height);
    cairo_fill(cr);
    setColor(cr, kInk);
    // The ink bars are 5 wide and centred on the body's edges, covering 6.5 to 11.5 and 39.5 to
    // 44.5. They come after the fill, which would otherwise hide their inner halves.
    cairo_rectangle(cr, x - 2.5, 0, 5, height);
    cairo_rectangle(cr, x + w - 2.5, 0, 5, height);
    cairo_fill(cr);
}

void noteAtlas(Pack& pack) {
    // The same frames are drawn afresh and written for both libraries, under one key. A new
    // animation added inside this loop therefore reaches both copies.
    for (const char* library : {"default", "shared"}) {
        Atlas atlas(library, "NOTE_assets");
        const Color idle = rgb(0x9AA8C4);
        for (const Lane& lane : kLanes)
            atlas.animation(std::string("arrow") + lane.dir, 1, kSize, kSize, [&](cairo_t* cr, int, int) {
                arrow(cr, kSize / 2.0, kSize / 2.0, lane.angle, 62, idle);
                cairo_save(cr); // a hollow centre marks the receptor
                // arrow() has already restored the context, so the shift and turn are applied
                // again to lay the small dark arrow exactly on the receptor.
                cairo_translate(cr, kSize / 2.0, kSize / 2.0);
                cairo_rotate(cr, lane.angle * M_PI / 180);
                arrowPath(cr, 26);
                setColor(cr, darken(idle, 0.35));
                cairo_fill(cr);
                cairo_restore(cr);
            });
        for (const Lane& lane : kLanes) {
            const Color pressed = mix(rgb(0x9AA8C4), lane.fill, 0.45);
            atlas.animation(std::string(lane.lower) + " press", 4, kSize, kSize,
                            [&](cairo_t* cr, int i, int) {
                                // One factor per frame of the strip: the arrow drops to 0.82 of
                                // its size (radius 50.8) and eases back to 0.85. The table must be
                                // as long as the frame count passed above, since i indexes it
                                // directly.
                                const double scale[] = {0.86, 0.82, 0.84, 0.85};
                                arrow(cr, kSize / 2.0, kSize / 2.0, lane.angle, 62 * scale[i], pressed);
                            });
            atlas.animation(
                std::string(lane.lower) + " confirm", 4, kConfirm, kConfirm, [&](cairo_t* cr, int i, int) {
                    const double c = kConfirm / 2.0;
                    // Over the four frames the halo widens from 92 to 134 while its alpha falls
                    // from 0.9 to 0.45. The arrow drawn on top shrinks from radius 67 to 62.3,
                    // almost the plain note's 62, and loses most of its whitening.
                    glow(cr, c, c, 92 + 14 * i, lighten(lane.fill, 0.3), 0.9 - 0.15 * i);
                    arrow(cr, c, c, lane.angle, 62 * (1.08 - 0.025 * i), lighten(lane.fill, 0.55 - 0.14 * i));
                    // White sparks flying outwards.
                    for (int k = 0; k < 4; ++k) {
                        // The sparks sit on the four diagonals, between the arrow's points. Their
                        // distance grows from 78 to 114 and their outer radius shrinks from 12 to
                        // 4.5, so they seem to fly off and burn out.
                        const double a = k * M_PI / 2 + M_PI / 4, d = 78 + 12 * i;
                        star(cr, c + std::cos(a) * d, c + std::sin(a) * d, 12 - 2.5 * i, 5 - i, a);
                        setColor(cr, withAlpha(rgb(0xFFFFFF), 1 - 0.2 * i));
                        cairo_fill(cr);
                    }
                });
        }
        for (const Lane& lane : kLanes) {
            atlas.animation(std::string(lane.colour) + " alone", 4, kSize, kSize,
                            [&](cairo_t* cr, int i, int n) {
                                // The half step keeps the glint above 0, which arrow() would take
                                // as no shine: the four frames use 0.125, 0.375, 0.625 and 0.875.
                                arrow(cr, kSize / 2.0, kSize / 2.0, lane.angle, 62, lane.fill, (i + 0.5) / n);
                            });
            atlas.animation(std::string(lane.colour) + " hold", 1, kHoldW, kHoldH,
                            [&](cairo_t* cr, int, int) { sustainPiece(cr, lane.fill, kHoldH, false); });
            atlas.animation(std::string(lane.colour) + " tail", 1, kHoldW, kTailH,
                            [&](cairo_t* cr, int, int) { sustainPiece(cr, lane.fill, kTailH, true); });
        }
        atlas.write(pack);
    }
}

// ---- judgement and digits ----------------------------------------------------------------
Surface wordImage(const std::string& word, int w, int h, double size, Color fill, Color shade, double tilt) {
    Canvas c(w, h);
    cairo_t* cr = c.cr();
    // Moving the origin to the middle before tilting makes the word turn about its own centre, and
    // lets the shadow, the letters and the shading below use the same small coordinates.
    cairo_translate(cr, w / 2.0, h / 2.0);
    cairo_rotate(cr, tilt);
    TextStyle back{size, true, false, kInk, kInk, size * 0.22, Align::Center};
    text(cr, word, 6, size * 0.36 + 6, back); // drop shadow
    TextStyle front{size, true, false, fill, kInk, size * 0.16, Align::Center};
    text(cr, word, 0, size * 0.36, front);
    // Shade the lower half of the letters.
    cairo_push_group(cr);
    TextStyle plain{size, true, false, shade, kInk, 0, Align::Center};
    text(cr, word, 0, size * 0.36, plain);
    // The shaded letters were drawn into a group, off the image, and become the paint here.
    // Painting through a rectangle that begins just under the centre line puts them on the lower
    // half. They have no outline, so the ink rim stays dark, and the cut tilts with the word.
    cairo_pop_group_to_source(cr);
    cairo_rectangle(cr, -w, size * 0.02, 2 * w, h);
    cairo_save(cr);
    cairo_clip(cr);
    cairo_paint(cr);
    cairo_restore(cr);
    return Surface(c.release());
}

void judgements(Pack& pack) {
    struct Word {
        // The key names the image and text is what gets drawn on it; the two may differ, so the
        // lettering can change without touching what the game loads.
        const char* key;
        const char* text;
        std::uint32_t fill, shade;
        double tilt;
    };
    const Word words[] = {
        {"sick", "SICK!!", 0xFFE14D, 0xFF9F1C, -0.06}, {"good", "GOOD!", 0x7CF29C, 0x2EC27E, -0.04},
        {"bad", "BAD", 0x8AB6FF, 0x5B7BD5, 0.03},      {"shit", "SHOOT", 0xB9A2C8, 0x8E7A9E, 0.06},
        {"combo", "COMBO", 0xFFFFFF, 0xC8D2F0, -0.05},
    };
    for (const Word& w : words) {
        Surface s = wordImage(w.text, 420, 160, 96, rgb(w.fill), rgb(w.shade), w.tilt);
        writeImage(pack, "default", w.key, s.get());
        if (std::string(w.key) == "sick") writeImage(pack, "shared", w.key, s.get());
    }
    for (int d = 0; d < 10; ++d) {
        Surface s = wordImage(std::to_string(d), 92, 116, 100, rgb(0xFFFFFF), rgb(0xFFD36E), 0);
        writeImage(pack, "default", "num" + std::to_string(d), s.get());
    }
}

// ---- countdown ---------------------------------------------------------------------------
void countdown(Pack& pack) {
    struct Word {
        const char* key;
        const char* text;
        std::uint32_t fill, shade;
    };
    const Word words[] = {{"ready", "READY?", 0x6EE7FF, 0x3AA0E8},
                          {"set", "SET...", 0xFFE14D, 0xFFA62B},
                          {"go", "GO!", 0xFF6B8B, 0xE23E63}};
    for (const Word& w : words) {
        Surface s = wordImage(w.text, 600, 260, 150, rgb(w.fill), rgb(w.shade), -0.04);
        writeImage(pack, "default", w.key, s.get());
    }
}

// ---- health bar ------------------------------------------------------------------------
void healthBar(Pack& pack) {
    Canvas c(601, 19);
    cairo_t* cr = c.cr();
    setColor(cr, rgb(0x000000));
    cairo_paint(cr);
    setColor(cr, rgb(0x3A3D5C));
    // Leaves a black border of 2 pixels: 2 + 597 + 2 fills the width of 601, and 2 + 15 + 2 the
    // height of 19.
    cairo_rectangle(cr, 2, 2, 597, 15);
    cairo_fill(cr);
    Surface s(c.release());
    writeImage(pack, "default", "healthBar", s.get());
}

// ---- overlays --------------------------------------------------------------------------
void perfect(Pack& pack) {
    Atlas atlas("default", "expo/chance/Perfect");
    atlas.animation("Perfect", 10, 720, 300, [](cairo_t* cr, int i, int n) {
        const double t = static_cast<double>(i) / (n - 1);
        // The word grows from 0.6 to 1.15 during the first 30 % and then settles at 1.01. Both
        // branches give 1.15 at t = 0.3, so the size doesn't jump where they meet.
        const double pop = t < 0.3 ? 0.6 + t / 0.3 * 0.55 : 1.15 - (t - 0.3) * 0.2;
        cairo_translate(cr, 360, 150);
        for (int k = 0; k < 12; ++k) { // rays behind the word
            // Twelve rays 30 degrees apart, turning by 0.6 radians over the strip. They are drawn
            // before the scaling below, so they keep their reach of 340 by 150 while the word
            // pops.
            const double a = k * M_PI / 6 + t * 0.6;
            polygon(cr, {{0, 0},
                         {std::cos(a - 0.09) * 340, std::sin(a - 0.09) * 150},
                         {std::cos(a + 0.09) * 340, std::sin(a + 0.09) * 150}});
            setColor(cr, withAlpha(rgb(0xFFE9A8), 0.35 * (1 - t * 0.7)));
            cairo_fill(cr);
        }
        cairo_scale(cr, pop, pop);
        cairo_rotate(cr, -0.05);
        text(cr, "PERFECT!", 6, 44, {110, true, false, kInk, kInk, 22, Align::Center});
        text(cr, "PERFECT!", 0, 38,
             {110, true, false, mix(rgb(0xFFE14D), rgb(0xFFFFFF), 0.5 * (1 - t)), kInk, 16, Align::Center});
    });
    atlas.write(pack);
}

void songCards(Pack& pack) {
    Atlas atlas("default", "expo/Songs/songstart");
    // Titles and colours are parallel tables read by the same index, and the loop's 10 must match
    // both lengths.
    const char* const titles[] = {"Tutorial", "Vude",  "Zuvovidur", "Voca",   "Endless",
                                  "Veggie",   "Adore", "SIU",       "Vanish", "Secret"};
    const std::uint32_t colours[] = {0x59C3C3, 0xF25F5C, 0x7B5CF2, 0x3FA7F5, 0xF2A541,
                                     0x5CCB6B, 0xF26DB0, 0xE0C341, 0x8E8CA3, 0x444466};
    for (int k = 0; k < 10; ++k) {
        const std::string title = titles[k];
        const Color band = rgb(colours[k]);
        atlas.animation(title, 2, 620, 170, [&](cairo_t* cr, int i, int) {
            polygon(cr, {{10, 24}, {600, 14}, {584, 150}, {22, 158}});
            fillInk(cr, band, 6);
            polygon(cr, {{24, 36}, {588, 27}, {585, 48}, {26, 56}});
            setColor(cr, withAlpha(rgb(0xFFFFFF), 0.25));
            cairo_fill(cr);
            text(cr, "NOW PLAYING", 40, 58, {22, true, false, rgb(0xFFFFFF), kInk, 0, Align::Left});
            // Just the lettering is hidden; the animation keeps the prefix "Secret", so the card
            // can still be found by its title.
            text(cr, title == "Secret" ? "???" : title, 310, 128,
                 {64, true, false, rgb(0xFFFFFF), kInk, 9, Align::Center});
            // A twinkle that moves between the two frames.
            star(cr, i ? 560 : 520, i ? 44 : 56, 16, 6, i * 0.4);
            fillInk(cr, rgb(0xFFF3B0), 3);
        });
    }
    atlas.write(pack);
}

void playArt(Pack& pack) {
    noteAtlas(pack);
    judgements(pack);
    countdown(pack);
    healthBar(pack);
    perfect(pack);
    songCards(pack);
}

ASSETGEN_GENERATOR("art-play", playArt);

} // namespace
} // namespace assetgen::art
