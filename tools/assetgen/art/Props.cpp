// Stage props of the pixel and limousine weeks (their own libraries) and the alternative
// pause screen: its backdrop, the laughing player and the replay and cancel buttons.
//
// Sections: crowd dancers, pause screen.
#include "tools/assetgen/art/Atlas.h"
#include "tools/assetgen/art/Characters.h"

#include <cmath>

namespace assetgen::art {
namespace {

// ---- crowd dancers ---------------------------------------------------------------------------
// Both sway left over indices 0 to 14 and right over 15 to 29; each drawn pose serves two frames.
template <typename Draw>
void swayStrip(Atlas& atlas, const std::string& prefix, int width, int height, Draw draw, bool pixel) {
    // Holds a copy of the last drawn pose, already shrunk for pixel sheets. Even indices draw and
    // odd ones reuse it, so the strip of 30 costs 15 drawings; index 15 shows the pose of 14.
    Surface held;
    for (int i = 0; i < 30; ++i) {
        if (i % 2 == 1 && held) {
            atlas.add(Atlas::frameName(prefix, i), copySurface(held.get()));
            continue;
        }
        Canvas c(width, height);
        draw(c.cr(), dancerDance(i));
        Surface frame(c.release());
        // Shrinking comes before the copy below, so a held frame has the same size as the frame it
        // repeats and isn't shrunk a second time.
        if (pixel) frame = pixelArt(frame.get(), 1.0 / 6);
        // The copy has to be taken before the frame is moved into the atlas, which gives up
        // ownership of its surface.
        held = copySurface(frame.get());
        atlas.add(Atlas::frameName(prefix, i), std::move(frame));
    }
}

void crowds(Pack& pack) {
    // Three schoolgirls in a row, pixel-sized like the rest of their week.
    Look a = dancerLook(), b = dancerLook(), c = dancerLook();
    a.top = rgb(0xF2F2F7), a.accent = rgb(0x2F4F9A), a.hair = rgb(0x6B4A2B);
    b.top = rgb(0xF2F2F7), b.accent = rgb(0x2F4F9A), b.hair = rgb(0xE8C25A);
    c.top = rgb(0xF2F2F7), c.accent = rgb(0x2F4F9A), c.hair = rgb(0x2B2B3A);
    Atlas girls("week6", "weeb/bgFreaks");
    swayStrip(
        girls, "BG girls group", 660, 420,
        [&](cairo_t* cr, const Pose& p) {
            // The feet stand at the middles of three columns 220 wide, all in one pose, so the row
            // sways together. The canvas of 660 by 420 ends up as 110 by 70 after the shrink.
            drawDancer(cr, 110, 410, 0.6, p, false, a);
            drawDancer(cr, 330, 410, 0.6, p, false, b);
            drawDancer(cr, 550, 410, 0.6, p, false, c);
        },
        true);
    girls.write(pack);

    // Starts from the dancers' default look and recolours just the top, accent and hair. This
    // strip isn't a pixel sheet, so its frames stay at 330 by 420.
    Look pink = dancerLook();
    pink.top = rgb(0xFF7EB6), pink.topLight = rgb(0xFFC2DC), pink.accent = rgb(0xFF4F9A),
    pink.hair = rgb(0xFFE0F0);
    Atlas dancer("week4", "limo/limoDancer");
    swayStrip(
        dancer, "bg dancer sketch PINK", 330, 420,
        [&](cairo_t* cr, const Pose& p) { drawDancer(cr, 165, 410, 0.7, p, false, pink); }, false);
    dancer.write(pack);
}

// ---- pause screen ----------------------------------------------------------------------------
void pauseScreen(Pack& pack) {
    {
        Canvas bg(1280, 720);
        cairo_t* cr = bg.cr();
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 720);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.16, 0.12, 0.34);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.45, 0.2, 0.5);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
        // Stripes are 50 wide, 110 apart and lean 360 to the left on their way down. The range
        // runs past both sides of the screen: the bottom right corner, for instance, needs k = 14,
        // whose foot covers 1180 to 1230, although its top starts at 1540.
        for (int k = -6; k < 20; ++k) { // slanted stripes
            polygon(cr,
                    {{k * 110.0, 0}, {k * 110.0 + 50, 0}, {k * 110.0 - 310, 720}, {k * 110.0 - 360, 720}});
            setColor(cr, withAlpha(rgb(0xFFFFFF), 0.05));
            cairo_fill(cr);
        }
        text(cr, "TAKE A BREATHER", 640, 620, {64, true, false, rgb(0xFFE14D), kInk, 8, Align::Center});
        Surface s(bg.release());
        writeImage(pack, "default", "pauseAlt/pauseBG", s.get(), true);
    }
    {
        Atlas lol("default", "pauseAlt/bfLol");
        lol.animation("funnyThing", 6, 440, 430, [](cairo_t* cr, int i, int) {
            Pose p;
            // Six frames make one full sine cycle: 0, 0.87, 0.87, 0, -0.87, -0.87. The next value
            // would be 0 again, so the strip loops without a jump. The lean follows the sign,
            // while y uses the absolute value and so moves twice per cycle.
            const double shake = std::sin(M_PI * i / 3);
            p.face = Face::Happy, p.mouth = 0.7 + 0.3 * (i % 2), p.lean = 0.12 * shake,
            p.y = 6 * std::fabs(shake);
            p.armL = -1.2, p.elbowL = -1.8, p.armR = 1.2, p.elbowR = 1.8, p.hair = shake;
            drawPlayer(cr, 214, 416, 1, p);
        });
        lol.write(pack);
    }
    Atlas ui("default", "pauseAlt/pauseUI");
    struct Button {
        const char* prefix;
        const char* label;
        Color fill;
    };
    // The prefixes are the names the frames are stored under and don't follow one word order
    // ("bluecancel", "cancelyellow"), so they are spelled out here instead of being put together
    // from colour and label.
    const Button buttons[] = {{"bluereplay", "REPLAY", rgb(0x2FA8F5)},
                              {"yellowreplay", "REPLAY", rgb(0xFFD84A)},
                              {"bluecancel", "CANCEL", rgb(0x2FA8F5)},
                              {"cancelyellow", "CANCEL", rgb(0xFFD84A)}};
    for (const Button& b : buttons)
        ui.animation(b.prefix, 1, 320, 120, [&](cairo_t* cr, int, int) {
            roundRect(cr, 8, 8, 304, 104, 26);
            fillInk(cr, b.fill, 6);
            text(cr, b.label, 160, 80, {54, true, false, rgb(0xFFFFFF), kInk, 7, Align::Center});
        });
    ui.write(pack);
}

void props(Pack& pack) {
    crowds(pack);
    pauseScreen(pack);
}

ASSETGEN_GENERATOR("art-props", props);

} // namespace
} // namespace assetgen::art
