// Menu art: the shared menu background layers, the menu wipes, the title screen, the engine
// logo of the caching screen, the main menu, free play, the story menu, the options bricks, the settings info
// box and the replay menu backdrop.
//
// Sections: helpers, menu background, wipes, title and engine logo, main menu, free play,
// story menu, options.
#include "tools/assetgen/art/Atlas.h"
#include "tools/assetgen/art/Characters.h"

#include <algorithm>
#include <cmath>

namespace assetgen::art {

namespace {

// ---- helpers -----------------------------------------------------------------------------
const Color kPink = rgb(0xFF6FB5), kCyan = rgb(0x6EE7FF), kYellow = rgb(0xFFE14D), kViolet = rgb(0x8D7CFF),
            kNight = rgb(0x2B2350);

void gradient(cairo_t* cr, double w, double h, Color top, Color bottom) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgba(g, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(g, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

// A slanted label plate, the shape of every menu button.
void plate(cairo_t* cr, double x, double y, double w, double h, Color fill, double line = 6) {
    polygon(cr, {{x + h * 0.3, y}, {x + w, y}, {x + w - h * 0.3, y + h}, {x, y + h}});
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    fillInk(cr, fill, line);
    polygon(
        cr,
        {{x + h * 0.3 + 8, y + 8}, {x + w - 10, y + 8}, {x + w - 12, y + h * 0.42}, {x + 6, y + h * 0.42}});
    setColor(cr, withAlpha(rgb(0xFFFFFF), 0.22));
    cairo_fill(cr);
}

// A full-screen overlay with bands at the top and bottom, the shape of the menus' bar images.
void barsImage(Pack& pack, const std::string& key, Color band, Color trim, const std::string& caption) {
    Canvas c(1280, 720);
    cairo_t* cr = c.cr();
    for (double y : {0.0, 640.0}) {
        polygon(cr, {{0, y}, {1280, y}, {1280, y + 80}, {0, y + 80}});
        setColor(cr, band);
        cairo_fill(cr);
    }
    stroke(cr, {{0, 80}, {1280, 80}}, 6, trim);
    stroke(cr, {{0, 640}, {1280, 640}}, 6, trim);
    for (int k = 0; k < 16; ++k) { // chevrons along the bands
        const double x = 20 + k * 82;
        if (caption.empty() || x < 900) stroke(cr, {{x, 28}, {x + 18, 40}, {x, 52}}, 5, withAlpha(trim, 0.6));
        stroke(cr, {{x + 30, 668}, {x + 48, 680}, {x + 30, 692}}, 5, withAlpha(trim, 0.6));
    }
    if (!caption.empty())
        text(cr, caption, 1250, 58, {40, true, false, rgb(0xFFFFFF), kInk, 7, Align::Right});
    Surface s(c.release());
    writeImage(pack, "default", key, s.get());
}

// ---- menu background ---------------------------------------------------------------------
void menuBackground(Pack& pack) {
    const int w = 960, h = 540;
    {
        Canvas c(w, h);
        gradient(c.cr(), w, h, rgb(0x3A2A7A), rgb(0xB84D9E));
        Surface s(c.release());
        writeImage(pack, "default", "menuBG/back", s.get(), true);
    }
    {
        Canvas c(w, h); // soft diagonal stripes
        cairo_t* cr = c.cr();
        for (int k = -6; k < 16; ++k) {
            polygon(
                cr,
                {{k * 90.0, 0}, {k * 90.0 + 40, 0}, {k * 90.0 + 40 - h * 0.6, h}, {k * 90.0 - h * 0.6, h}});
            setColor(cr, withAlpha(rgb(0xFFFFFF), 0.06));
            cairo_fill(cr);
        }
        Surface s(c.release());
        writeImage(pack, "default", "menuBG/back2", s.get());
    }
    {
        Canvas c(w, h); // big faint crosses that sway
        cairo_t* cr = c.cr();
        for (int k = 0; k < 9; ++k) {
            const double x = 60 + (k % 3) * 380 + (k / 3) * 60, y = 80 + (k / 3) * 180, r = 34;
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_rotate(cr, 0.4);
            roundRect(cr, -r, -r * 0.3, 2 * r, r * 0.6, 6);
            roundRect(cr, -r * 0.3, -r, r * 0.6, 2 * r, 6);
            setColor(cr, withAlpha(kCyan, 0.16));
            cairo_fill(cr);
            cairo_restore(cr);
        }
        Surface s(c.release());
        writeImage(pack, "default", "menuBG/backx", s.get());
    }
    {
        Canvas c(640, 640); // concentric dotted rings, turned slowly by the menu
        cairo_t* cr = c.cr();
        for (int ring = 1; ring <= 5; ++ring) {
            const double r = ring * 58.0;
            const int dots = ring * 10;
            for (int k = 0; k < dots; ++k) {
                const double a = 2 * M_PI * k / dots;
                ellipse(cr, 320 + std::cos(a) * r, 320 + std::sin(a) * r, 6, 6);
                setColor(cr, withAlpha(ring % 2 ? kPink : kYellow, 0.35));
                cairo_fill(cr);
            }
        }
        Surface s(c.release());
        writeImage(pack, "default", "menuBG/circles", s.get());
    }
    for (int i = 0; i < 10; ++i) { // thin scrolling strips, each at its own height
        Canvas c(512, 720);
        cairo_t* cr = c.cr();
        const double y = 40 + i * 68;
        const Color col = withAlpha(i % 3 == 0 ? kCyan : (i % 3 == 1 ? kPink : kYellow), 0.35);
        for (int k = 0; k < 4; ++k) {
            roundRect(cr, k * 128 + (i % 2) * 40, y, 70 + (i * 13 % 40), 5 + i % 3, 3);
            setColor(cr, col);
            cairo_fill(cr);
        }
        Surface s(c.release());
        writeImage(pack, "default", "menuBG/line" + std::to_string(i), s.get());
    }
    {
        Canvas c(512, 720);
        cairo_t* cr = c.cr();
        for (int k = 0; k < 8; ++k) {
            polygon(cr, {{k * 64.0, 720}, {k * 64.0 + 32, 680}, {k * 64.0 + 64, 720}});
            setColor(cr, withAlpha(kViolet, 0.5));
            cairo_fill(cr);
        }
        Surface s(c.release());
        writeImage(pack, "default", "menuBG/triangles", s.get());
    }
}

// ---- wipes -------------------------------------------------------------------------------
// Diagonal bands sweep across the screen: "out" covers it, "in" uncovers it the same way on.
// The bands are flat colour with straight edges, so the frames are drawn at half the screen's
// size and the wipe sprite is scaled up to it: a quarter of the pixels to decode on every menu
// visit, and the same look.
constexpr int kWipeScale = 2;

void wipes(Pack& pack) {
    constexpr int frames = 12;
    for (bool covering : {false, true}) {
        Atlas atlas("default", covering ? "menuBG/transOut" : "menuBG/transIn");
        atlas.animation(
            "loading anim", frames, 1280 / kWipeScale, 720 / kWipeScale, [&](cairo_t* cr, int i, int n) {
                cairo_scale(cr, 1.0 / kWipeScale, 1.0 / kWipeScale);
                const double t =
                    covering ? static_cast<double>(i + 1) / n : 1 - static_cast<double>(i) / (n - 1);
                if (t <= 0) return;
                const Color bands[] = {kNight, rgb(0x4B3A8E), kPink};
                for (int b = 0; b < 3; ++b) {
                    // Band b leads the one behind it; the last band fills everything at t = 1.
                    const double reach = std::min(1.0, t * (1 + 0.18 * (2 - b))) * (1280 + 720 + 200);
                    const double x = covering ? reach : 1280 + 720 + 200 - reach;
                    polygon(cr, covering
                                    ? std::vector<Pt>{{-800, 0}, {x, 0}, {x - 720, 720}, {-800, 720}}
                                    : std::vector<Pt>{{x - 720, 0}, {2200, 0}, {2200, 720}, {x - 1440, 720}});
                    setColor(cr, bands[2 - b]);
                    cairo_fill(cr);
                }
                if (t >= 1) {
                    setColor(cr, kNight);
                    cairo_paint(cr);
                }
            });
        atlas.extrudeEdges();
        atlas.write(pack);
    }
}

// ---- title -------------------------------------------------------------------------------
void logo(cairo_t* cr, double cx, double cy, double scale) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    cairo_rotate(cr, -0.08);
    // A scoop of ice cream behind the letters, then three stacked words.
    ellipse(cr, 0, -10, 230, 150);
    fillInk(cr, rgb(0xFFB6D9), 8);
    for (int k = 0; k < 7; ++k) {
        const double a = -2.6 + k * 0.42;
        roundRect(cr, std::cos(a) * 170 - 10, std::sin(a) * 100 - 30, 22, 9, 4);
        setColor(cr, k % 2 ? kCyan : kYellow);
        cairo_fill(cr);
    }
    text(cr, "SUNDAE", 0, -55, {74, true, false, kYellow, kInk, 12, Align::Center});
    text(cr, "GLOW", 0, 30, {96, true, false, kCyan, kInk, 14, Align::Center});
    text(cr, "TUVOLO", 0, 112, {80, true, false, kPink, kInk, 12, Align::Center});
    star(cr, 190, -120, 34, 14, 0.2);
    fillInk(cr, kYellow, 6);
    cairo_restore(cr);
}

void title(Pack& pack) {
    {
        Atlas atlas("default", "logoBumpin");
        atlas.animation("logo bumpin", 8, 720, 520, [](cairo_t* cr, int i, int) {
            const double bump[] = {1.08, 1.05, 1.02, 1.0, 0.99, 0.985, 0.99, 1.0};
            logo(cr, 360, 262, bump[i]);
        });
        atlas.write(pack);
    }
    {
        Atlas atlas("default", "gfDanceTitle");
        atlas.animation("gfDance", 31, 460, 560, [](cairo_t* cr, int i, int) {
            drawDancer(cr, 230, 545, 1.05, dancerDance(i), false);
        });
        atlas.write(pack);
    }
    {
        Atlas atlas("default", "title/start");
        // The title puts this at x 500, so only the first 780 pixels of the frame are on
        // screen: the line and its two stars keep within 760 of them.
        atlas.animation("enter", 8, 820, 130, [](cairo_t* cr, int i, int n) {
            const double glowAmt = 0.5 + 0.5 * std::cos(2 * M_PI * i / n);
            text(cr, "PRESS ENTER TO BEGIN", 380, 82,
                 {46, true, false, mix(rgb(0xFFFFFF), kCyan, glowAmt), kInk, 9, Align::Center});
            star(cr, 28, 64, 16 + 4 * glowAmt, 7, i * 0.3);
            fillInk(cr, kYellow, 4);
            star(cr, 732, 64, 16 + 4 * (1 - glowAmt), 7, -i * 0.3);
            fillInk(cr, kYellow, 4);
        });
        atlas.write(pack);
    }
    {
        Canvas c(920, 520); // sparkles around the edge, open in the middle
        cairo_t* cr = c.cr();
        for (int k = 0; k < 40; ++k) {
            const double a = k * 2 * M_PI / 40;
            const double x = 460 + std::cos(a) * 430, y = 260 + std::sin(a) * 240;
            star(cr, x, y, 8 + (k % 3) * 5, 3 + (k % 3) * 2, a);
            setColor(cr, withAlpha(k % 2 ? kYellow : rgb(0xFFFFFF), 0.7));
            cairo_fill(cr);
        }
        Surface s(c.release());
        writeImage(pack, "default", "title/transparency", s.get());
    }
    {
        Canvas c(560, 300); // the studio mark shown during the intro
        cairo_t* cr = c.cr();
        for (int k = 0; k < 3; ++k) {
            ellipse(cr, 200 + k * 80, 110, 60, 60);
            fillInk(cr, k == 0 ? kPink : (k == 1 ? kYellow : kCyan), 7);
        }
        text(cr, "VOVIREZUDE", 280, 240, {64, true, false, rgb(0xFFFFFF), kInk, 9, Align::Center});
        text(cr, "presents", 280, 284, {30, false, false, rgb(0xFFFFFF), kInk, 0, Align::Center});
        Surface s(c.release());
        writeImage(pack, "default", "vovirezude_logo", s.get());
    }
}

// The engine's mark on the caching screen: a gear-toothed ring around a "V", over the name.
void engineLogo(Pack& pack) {
    Canvas c(640, 400);
    cairo_t* cr = c.cr();
    const double cx = 320, cy = 150;
    cairo_new_path(cr);
    for (int k = 0; k < 24; ++k) { // twelve teeth: alternate outer and inner radius
        const double a0 = 2 * M_PI * k / 24, a1 = 2 * M_PI * (k + 1) / 24;
        const double r = k % 2 ? 104 : 124;
        cairo_arc(cr, cx, cy, r, a0, a1);
    }
    cairo_close_path(cr);
    fillInk(cr, kViolet, 8);
    ellipse(cr, cx, cy, 84, 84);
    fillInk(cr, kNight, 6);
    polygon(cr, {{cx - 58, cy - 50},
                 {cx - 26, cy - 50},
                 {cx, cy + 18},
                 {cx + 26, cy - 50},
                 {cx + 58, cy - 50},
                 {cx + 16, cy + 56},
                 {cx - 16, cy + 56}});
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    fillInk(cr, kCyan, 6);
    text(cr, "VESK ENGINE", cx, 360, {70, true, false, rgb(0xFFFFFF), kInk, 10, Align::Center});
    Surface s(c.release());
    writeImage(pack, "default", "VeskEngineLogo", s.get());
}

// ---- main menu ---------------------------------------------------------------------------
struct MenuKey {
    const char* key;
    const char* label;
    Color colour;
};
const MenuKey kKeys[] = {{"storymode", "STORY MODE", kPink},
                         {"freeplay", "FREEPLAY", kCyan},
                         {"settings", "SETTINGS", kYellow},
                         {"credits", "CREDITS", kViolet}};

void mainMenu(Pack& pack) {
    {
        Atlas atlas("default", "menu_shit");
        for (const MenuKey& k : kKeys) {
            atlas.animation(std::string(k.key) + " block", 2, 560, 150, [&](cairo_t* cr, int i, int) {
                plate(cr, 30, 30 + i, 480, 96, darken(k.colour, 0.35));
                text(cr, k.label, 270, 95 + i, {52, true, false, rgb(0xE8E8F4), kInk, 8, Align::Center});
            });
            atlas.animation(std::string(k.key) + " select", 3, 560, 150, [&](cairo_t* cr, int i, int) {
                const double grow = 1.0 + 0.03 * (i == 1) - 0.015 * (i == 2);
                cairo_translate(cr, 280, 78);
                cairo_scale(cr, grow, grow);
                cairo_translate(cr, -280, -78);
                plate(cr, 18, 18, 520, 116, lighten(k.colour, 0.1 * i), 7);
                text(cr, k.label, 278, 96, {60, true, false, rgb(0xFFFFFF), kInk, 9, Align::Center});
                star(cr, 520, 30, 18, 8, i * 0.5);
                fillInk(cr, kYellow, 4);
            });
        }
        atlas.write(pack);
    }
    // The character art beside the buttons: one pair of frames per button, a slow bob. The
    // menu puts the frame's corner at (40, 10) on screen once it has slid in (x -600, y -350
    // under a camera centred on the origin), so the circle and its figures stand right of
    // the buttons, between the top and bottom bars (screen y 86 .. 634).
    for (bool alt : {false, true}) {
        Atlas atlas("default", alt ? "menuBG/mainmenuCharactersAlt" : "menuBG/mainmenuCharacters");
        const double fx = 920, fy = 594, fit = 0.82;
        for (const MenuKey& k : kKeys) {
            const std::string key = k.key;
            atlas.animation(key, 2, 1280, 1200, [&](cairo_t* cr, int i, int) {
                ellipse(cr, fx, fy - 300 * fit, 330 * fit, 330 * fit);
                setColor(cr, withAlpha(k.colour, 0.35));
                cairo_fill(cr);
                cairo_translate(cr, fx, fy);
                cairo_scale(cr, fit, fit);
                cairo_translate(cr, -fx, -fy);
                Pose p = i ? playerIdle(0.5) : playerIdle(0);
                if (key == "storymode") {
                    drawDancer(cr, fx + 150, fy, 1.25, dancerDance(i ? 7 : 30), false);
                    Pose hey;
                    hey.armL = -2.55, hey.armR = 2.55, hey.face = Face::Happy, hey.mouth = 1,
                    hey.y = i ? -10 : 0;
                    drawPlayer(cr, fx - 120, fy, 1.45, alt ? p : hey);
                } else if (key == "freeplay") {
                    drawPlayer(cr, fx, fy, 1.7, alt ? playerIdle(i ? 0.25 : 0.75) : p);
                } else if (key == "settings") {
                    drawDancer(cr, fx, fy, 1.45, dancerDance(alt ? (i ? 22 : 30) : (i ? 7 : 30)), false);
                } else {
                    drawRival(cr, fx, fy, 1.2, rivalIdle(i ? 0.5 : 0));
                }
            });
        }
        atlas.write(pack);
    }
    barsImage(pack, "menuBG/mainmenubars", withAlpha(kNight, 0.92), kPink, "MAIN MENU");
}

// ---- free play ---------------------------------------------------------------------------
void record(cairo_t* cr, double cx, double cy, double r, Color label) {
    ellipse(cr, cx, cy, r, r);
    fillInk(cr, rgb(0x1E1B2E), 6);
    for (int k = 1; k < 6; ++k) {
        cairo_new_path(cr);
        cairo_arc(cr, cx, cy, r * (0.45 + k * 0.09), 0, 2 * M_PI);
        setColor(cr, rgb(0x34304D));
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r * 0.86, -2.2, -1.4); // a shine
    setColor(cr, withAlpha(rgb(0xFFFFFF), 0.25));
    cairo_set_line_width(cr, r * 0.06);
    cairo_stroke(cr);
    ellipse(cr, cx, cy, r * 0.36, r * 0.36);
    fillInk(cr, label, 5);
    ellipse(cr, cx, cy, r * 0.05, r * 0.05);
    fillInk(cr, rgb(0xFFFFFF), 3);
}

void brick(cairo_t* cr, double x, double y, Color fill) {
    plate(cr, x, y, 800, 200, fill, 7);
    for (int k = 0; k < 3; ++k) { // mortar lines of the brick
        stroke(cr, {{x + 80 + k * 220.0, y + 150}, {x + 160 + k * 220.0, y + 150}}, 5, withAlpha(kInk, 0.25));
    }
}

void freePlay(Pack& pack) {
    {
        Atlas atlas("default", "menuBG/freeplaybricks");
        // The select frames put the brick 82 and 73 pixels into a bigger frame, which with the
        // menu's two draw offsets keeps the brick where the normal frame shows it.
        atlas.animation("freeplay brick", 2, 800, 200, [](cairo_t* cr, int i, int) {
            cairo_translate(cr, 0, i);
            brick(cr, 0, 0, darken(kViolet, 0.3));
        });
        atlas.animation("freeplaybrick select", 3, 964, 346, [](cairo_t* cr, int i, int) {
            cairo_pattern_t* g = cairo_pattern_create_radial(482, 173, 60, 482, 173, 470);
            cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.43, 0.71, 0.5 - 0.1 * i);
            cairo_pattern_add_color_stop_rgba(g, 1, 1, 0.43, 0.71, 0);
            cairo_set_source(cr, g);
            cairo_paint(cr);
            cairo_pattern_destroy(g);
            brick(cr, 82, 73, lighten(kPink, 0.05 * i));
        });
        atlas.write(pack);
    }
    {
        Atlas atlas("default", "songs/Thumbnails");
        // Free play shows a picture at 0.9 scale with its corner at (200, 50) on screen, above
        // the highlighted row, whose title sits at screen y 289: the card keeps to frame rows
        // 40 .. 244 (screen 86 .. 270), below the top bar and clear of the row and its glow.
        // The first picture is the first song's, the list's "Tutorial".
        struct Picture {
            const char* prefix;
            const char* label;
            std::uint32_t sky, ground;
        };
        const Picture pictures[] = {
            {"Random", "Tutorial", 0x4B6FD8, 0x22305E},     {"Vude", "Vude", 0xF25F5C, 0x7A2038},
            {"Zuvovidur", "Zuvovidur", 0x7B5CF2, 0x2E2470}, {"Voca", "Voca", 0x3FA7F5, 0x1D4C7A},
            {"Endless", "Endless", 0xF2A541, 0x7A4A12},     {"Veggie", "Veggie", 0x5CCB6B, 0x1F6B2E},
            {"Adore", "Adore", 0xF26DB0, 0x7A2A58},         {"SIU", "SIU", 0xE0C341, 0x6B5A12},
            {"Vanish", "Vanish", 0x8E8CA3, 0x34334A}};
        constexpr double kTop = 40, kHeight = 204;
        for (const Picture& p : pictures) {
            atlas.animation(p.prefix, 2, 560, 320, [&](cairo_t* cr, int i, int) {
                roundRect(cr, 6, kTop, 548, kHeight, 18);
                cairo_save(cr);
                cairo_clip_preserve(cr);
                cairo_translate(cr, 0, kTop);
                gradient(cr, 560, kHeight, rgb(p.sky), rgb(p.ground));
                for (int k = 0; k < 5; ++k) { // equaliser bars
                    const double h = 40 + ((k * 37 + i * 53) % 90);
                    roundRect(cr, 60 + k * 90, kHeight - h, 60, h + 20, 10);
                    setColor(cr, withAlpha(rgb(0xFFFFFF), 0.25));
                    cairo_fill(cr);
                }
                cairo_restore(cr);
                roundRect(cr, 6, kTop, 548, kHeight, 18); // the frame, drawn over the picture
                setColor(cr, kInk);
                cairo_set_line_width(cr, 7);
                cairo_stroke(cr);
                text(cr, p.label, 280, kTop + kHeight / 2 + 24,
                     {64, true, false, rgb(0xFFFFFF), kInk, 10, Align::Center});
            });
        }
        atlas.write(pack);
    }
    {
        Canvas c(420, 420);
        record(c.cr(), 210, 210, 200, kPink);
        Surface s(c.release());
        writeImage(pack, "default", "menuBG/recordsmall", s.get());
    }
    {
        Atlas atlas("default", "menuBG/difficultybar");
        struct Level {
            const char* name;
            const char* label;
            Color colour;
        };
        const Level levels[] = {
            {"easy", "EASY", rgb(0x5CCB6B)}, {"normal", "NORMAL", kYellow}, {"hard", "HARD", rgb(0xF25F5C)}};
        for (const Level& l : levels) {
            atlas.animation(
                std::string("difficulty slider ") + l.name, 2, 340, 110, [&](cairo_t* cr, int i, int) {
                    plate(cr, 40, 18, 260, 74, l.colour);
                    text(cr, l.label, 170, 70, {40, true, false, rgb(0xFFFFFF), kInk, 7, Align::Center});
                    const double nudge = i * 4; // the arrows breathe in and out
                    polygon(cr, {{30 - nudge, 55}, {8 - nudge, 40}, {8 - nudge, 70}});
                    fillInk(cr, rgb(0xFFFFFF), 4);
                    polygon(cr, {{310 + nudge, 55}, {332 + nudge, 40}, {332 + nudge, 70}});
                    fillInk(cr, rgb(0xFFFFFF), 4);
                });
        }
        atlas.write(pack);
    }
    barsImage(pack, "menuBG/freeplaybars", withAlpha(kNight, 0.92), kCyan, "FREEPLAY");
}

// ---- story menu --------------------------------------------------------------------------
void storyMenu(Pack& pack) {
    const char* const weeks[] = {"LEARNING", "CONCERT CONUNDRUM"};
    for (int k = 0; k < 2; ++k) {
        Canvas c(760, 120);
        // A long title shrinks to keep its outline inside the image.
        TextStyle style{64, true, false, k ? kPink : kCyan, kInk, 10, Align::Center};
        style.size *= std::min(1.0, 720 / textSize(c.cr(), weeks[k], style).x);
        text(c.cr(), weeks[k], 380, 84, style);
        Surface s(c.release());
        writeImage(pack, "default", "storymenu/week" + std::to_string(k), s.get());
    }
    {
        Atlas atlas("default", "campaign_menu_UI_assets");
        atlas.animation("lock", 2, 80, 100, [](cairo_t* cr, int i, int) {
            cairo_new_path(cr);
            cairo_arc(cr, 40, 42 - i, 22, M_PI, 2 * M_PI);
            setColor(cr, kInk);
            cairo_set_line_width(cr, 16);
            cairo_stroke(cr);
            cairo_arc(cr, 40, 42 - i, 22, M_PI, 2 * M_PI);
            setColor(cr, rgb(0xC9C9D6));
            cairo_set_line_width(cr, 8);
            cairo_stroke(cr);
            roundRect(cr, 10, 42, 60, 50, 10);
            fillInk(cr, kYellow, 6);
            ellipse(cr, 40, 64, 7, 8);
            setColor(cr, kInk);
            cairo_fill(cr);
        });
        atlas.write(pack);
    }
    {
        // Menu figures: the three singers as light or dark-lined cut-outs, the other names as
        // tinted stand-ins of the same puppets.
        Atlas atlas("default", "campaign_menu_UI_characters");
        const int w = 360, h = 420;
        auto figure = [&](const std::string& prefix, int frames,
                          const std::function<void(cairo_t*, int)>& draw, Color tint, double amount) {
            atlas.animation(
                prefix, frames, w, h, [&](cairo_t* cr, int i, int) { draw(cr, i); },
                [&](cairo_surface_t* s, int, int) {
                    if (amount > 0) wash(s, tint, amount);
                });
        };
        figure(
            "BF idle dance white", 6,
            [](cairo_t* cr, int i) { drawPlayer(cr, 180, 410, 0.9, playerIdle(i / 6.0)); }, rgb(0xFFFFFF),
            0.55);
        figure(
            "BF HEY!!", 6,
            [](cairo_t* cr, int i) {
                Pose p;
                p.armL = -2.55, p.armR = 2.55, p.face = Face::Happy, p.mouth = 1,
                p.y = -10 * std::sin(M_PI * i / 5);
                drawPlayer(cr, 180, 410, 0.9, p);
            },
            rgb(0xFFFFFF), 0);
        figure(
            "GF Dancing Beat WHITE", 8,
            [](cairo_t* cr, int i) { drawDancer(cr, 180, 410, 0.68, dancerDance(i * 4 % 31), false); },
            rgb(0xFFFFFF), 0.55);
        figure(
            "Dad idle dance BLACK LINE", 6,
            [](cairo_t* cr, int i) { drawRival(cr, 180, 412, 0.7, rivalIdle(i / 6.0)); }, rgb(0x1C1A2E),
            0.45);
        figure(
            "spooky dance idle BLACK LINES", 4,
            [](cairo_t* cr, int i) { drawPlayer(cr, 180, 410, 0.8, playerIdle(i / 4.0)); }, rgb(0xF2A541),
            0.6);
        figure(
            "Zeno Idle Dance", 4,
            [](cairo_t* cr, int i) { drawRival(cr, 180, 412, 0.7, rivalIdle(i / 4.0)); }, rgb(0x5CCB6B), 0.6);
        figure(
            "Mom Idle BLACK LINES", 4,
            [](cairo_t* cr, int i) { drawDancer(cr, 180, 410, 0.68, dancerDance(i * 7 % 31), false); },
            rgb(0xF26DB0), 0.6);
        figure(
            "Parent Christmas Idle", 4,
            [](cairo_t* cr, int i) { drawRival(cr, 180, 412, 0.7, rivalIdle(i / 4.0)); }, rgb(0xE05A47), 0.6);
        figure(
            "RIVAL idle Black Lines", 4,
            [](cairo_t* cr, int i) { drawPlayer(cr, 180, 410, 0.8, playerIdle(i / 4.0)); }, rgb(0xFFB36B),
            0.6);
        atlas.write(pack);
    }
    {
        Canvas c(800, 800);
        record(c.cr(), 400, 400, 390, kCyan);
        Surface s(c.release());
        writeImage(pack, "default", "menuBG/record", s.get());
    }
    {
        Atlas atlas("default", "menuBG/startbutton");
        atlas.animation("startbutton", 4, 440, 160, [](cairo_t* cr, int i, int n) {
            const double pulse = 0.5 + 0.5 * std::cos(2 * M_PI * i / n);
            plate(cr, 24, 24, 392, 112, mix(kPink, lighten(kPink, 0.3), pulse), 7);
            text(cr, "START", 220, 104, {66, true, false, rgb(0xFFFFFF), kInk, 9, Align::Center});
        });
        atlas.write(pack);
    }
    barsImage(pack, "menuBG/storymodebars", withAlpha(kNight, 0.92), kYellow, "STORY MODE");
}

// ---- options and replay ------------------------------------------------------------------
void options(Pack& pack) {
    {
        Atlas atlas("default", "menuBG/options_bricks");
        struct Brick {
            const char* normal;
            const char* select;
            Color colour;
        };
        const Brick bricks[] = {{"settings_brick0", "settings_brick select0", rgb(0xDADDF0)},
                                {"keybindbrick0", "keybindbrick select0", rgb(0xD8F0E4)}};
        // The screen writes the label in dark grey from (37, 20) and the value in white from
        // (452, 20) of the brick, so the brick is pale under the label and dark under the value.
        // A selected brick is drawn 44 pixels left of and 40 above the normal one: its frame has
        // that margin (room for a glow), so the brick itself only grows a little where it is.
        constexpr double kSelectX = 44, kSelectY = 40;
        // The value slot ends short of where the screen's logo (top right) and info box (bottom
        // right) stand over the bricks: at 728 on the screen, for a value from 516.
        auto valueSlot = [](cairo_t* cr, double x, double y, double h) {
            roundRect(cr, x + 430, y + 10, 220, h - 20, 14);
            setColor(cr, withAlpha(kInk, 0.82));
            cairo_fill(cr);
        };
        for (const Brick& b : bricks) {
            // Frame names end in "0" + three more digits, the number the prefixes expect.
            atlas.animation(std::string(b.normal).substr(0, std::string(b.normal).size() - 1), 2, 920, 100,
                            [&](cairo_t* cr, int i, int) {
                                plate(cr, 10, 10 + i, 880, 78, b.colour);
                                valueSlot(cr, 10, 10 + i, 78);
                            });
            atlas.animation(std::string(b.select).substr(0, std::string(b.select).size() - 1), 2,
                            920 + 2 * kSelectX, 100 + 2 * kSelectY, [&](cairo_t* cr, int i, int) {
                                cairo_pattern_t* g = cairo_pattern_create_radial(
                                    kSelectX + 460, kSelectY + 50, 60, kSelectX + 460, kSelectY + 50, 520);
                                cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.43, 0.71, 0.45 - 0.1 * i);
                                cairo_pattern_add_color_stop_rgba(g, 1, 1, 0.43, 0.71, 0);
                                cairo_set_source(cr, g);
                                cairo_paint(cr);
                                cairo_pattern_destroy(g);
                                plate(cr, kSelectX + 4, kSelectY + 6, 892, 86,
                                      i ? lighten(kPink, 0.15) : kPink, 7);
                                valueSlot(cr, kSelectX + 10, kSelectY + 10, 78);
                            });
        }
        atlas.write(pack);
    }
    barsImage(pack, "menuBG/settingsbars", withAlpha(kNight, 0.92), kViolet, "SETTINGS");
    {
        // The compact settings screen types dark grey text into this box from (24, 20), so it
        // is pale and its top-left corner is clear of the frame.
        Canvas c(500, 190);
        cairo_t* cr = c.cr();
        roundRect(cr, 5, 5, 490, 180, 18);
        fillInk(cr, rgb(0xF4F1FF), 6);
        roundRect(cr, 14, 150, 472, 26, 10);
        setColor(cr, withAlpha(kViolet, 0.25));
        cairo_fill(cr);
        Surface s(c.release());
        writeImage(pack, "default", "menuBG/textbox", s.get());
    }
    {
        Canvas c(1180, 664); // the replay menu tints this grey picture
        cairo_t* cr = c.cr();
        gradient(cr, 1180, 664, rgb(0xD0D0D8), rgb(0x8A8A96));
        for (int k = 0; k < 12; ++k) {
            ellipse(cr, 100 + k * 90, 332 + std::sin(k) * 140, 60, 60);
            setColor(cr, withAlpha(rgb(0xFFFFFF), 0.18));
            cairo_fill(cr);
        }
        Surface s(c.release());
        writeImage(pack, "default", "menuDesat", s.get(), true);
    }
}

void menus(Pack& pack) {
    menuBackground(pack);
    wipes(pack);
    title(pack);
    engineLogo(pack);
    mainMenu(pack);
    freePlay(pack);
    storyMenu(pack);
    options(pack);
}

ASSETGEN_GENERATOR("art-menus", menus);

} // namespace
} // namespace assetgen::art
