// The default stage: six layers from sky to stage floor, drawn as one night-time open-air
// concert, plus the three layers of the HUD-placement screen's mock stage (library "shared").
#include "tools/assetgen/art/Atlas.h"
#include "tools/assetgen/art/Characters.h"

#include <cmath>

namespace assetgen::art {
namespace {

constexpr int kW = 1900, kH = 1000;

// The play screen places every layer at y -100 and scales it by 1.1 around its own centre, so a
// layer drawn at the common size kW x kH maps its point (x, y) to (left - 95 + 1.1 x, -150 +
// 1.1 y), at its own scroll factor. A layer that must reach further (the camera looks further
// right and lower on the player's turns than the common size reaches) is drawn on a larger
// canvas, shifted so that its drawing stays where the common size has it.
struct LargeLayer {
    Canvas canvas;
    double left, top, right, bottom; // the canvas's edges in common-size coordinates
    LargeLayer(int w, int h) : canvas(w, h) {
        const double dx = 0.05 * (w - kW) / 1.1, dy = 0.05 * (h - kH) / 1.1;
        cairo_translate(canvas.cr(), dx, dy);
        left = -dx, top = -dy, right = w - dx, bottom = h - dy;
    }
};

// A fixed sequence of pseudo-random numbers, so the stars land on the same spots every run.
struct Sequence {
    std::uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
};

Surface nightSky() {
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kH);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.06, 0.05, 0.18);
    cairo_pattern_add_color_stop_rgb(g, 0.6, 0.20, 0.12, 0.38);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.45, 0.22, 0.45);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    Sequence rnd{7};
    for (int i = 0; i < 140; ++i) {
        const double x = rnd.next() * kW, y = rnd.next() * kH * 0.65, r = 1.5 + rnd.next() * 3;
        if (i % 9 == 0) {
            star(cr, x, y, r * 3, r * 1.2, rnd.next());
            setColor(cr, rgb(0xFFF3B0));
        } else {
            ellipse(cr, x, y, r, r);
            setColor(cr, withAlpha(rgb(0xFFFFFF), 0.5 + rnd.next() * 0.5));
        }
        cairo_fill(cr);
    }
    ellipse(cr, kW * 0.78, kH * 0.2, 70, 70); // moon with a bite
    fillInk(cr, rgb(0xFFF1C9), 0);
    ellipse(cr, kW * 0.78 + 34, kH * 0.2 - 20, 62, 62);
    setColor(cr, rgb(0x16123A));
    cairo_fill(cr);
    return Surface(c.release());
}

Surface backLight() {
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    const std::uint32_t colours[] = {0x6EE7FF, 0xFF6FB5, 0xFFE14D, 0x8D7CFF};
    for (int k = 0; k < 6; ++k) { // searchlight beams from below the stage
        const double x = kW * (0.12 + 0.15 * k), spread = 0.16;
        const double a = -M_PI / 2 + (k - 2.5) * 0.14;
        polygon(cr, {{x, kH * 0.85},
                     {x + std::cos(a - spread) * 1200, kH * 0.85 + std::sin(a - spread) * 1200},
                     {x + std::cos(a + spread) * 1200, kH * 0.85 + std::sin(a + spread) * 1200}});
        cairo_pattern_t* g = cairo_pattern_create_linear(x, kH * 0.85, x, 0);
        const Color col = rgb(colours[k % 4]);
        cairo_pattern_add_color_stop_rgba(g, 0, col.r, col.g, col.b, 0.45);
        cairo_pattern_add_color_stop_rgba(g, 1, col.r, col.g, col.b, 0);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    }
    return Surface(c.release());
}

Surface concertTop() {
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    // A lighting truss across the top with lamps.
    roundRect(cr, 60, 60, kW - 120, 46, 12);
    fillInk(cr, rgb(0x4A4E6E), 6);
    for (int k = 0; k < 22; ++k) {
        const double x = 110 + k * (kW - 220) / 21.0;
        stroke(cr, {{x - 30, 66}, {x + 30, 100}}, 5, rgb(0x2E3150));
    }
    for (int k = 0; k < 9; ++k) {
        const double x = 200 + k * (kW - 400) / 8.0;
        roundRect(cr, x - 26, 100, 52, 54, 10);
        fillInk(cr, rgb(0x2E3150), 5);
        ellipse(cr, x, 146, 20, 10);
        fillInk(cr, k % 2 ? rgb(0xFFE14D) : rgb(0x6EE7FF), 4);
    }
    return Surface(c.release());
}

// Wider than the common size: its rows run from edge to edge, and the player's turns on the
// expo and concert stages look past the common size's right edge.
Surface stadiumBack() {
    LargeLayer layer(2100, kH);
    cairo_t* cr = layer.canvas.cr();
    // Rows of crowd silhouettes on tiers, with phone lights.
    Sequence rnd{11};
    for (int row = 0; row < 3; ++row) {
        const double y = kH * (0.5 + row * 0.1);
        cairo_rectangle(cr, layer.left, y, layer.right - layer.left, kH * 0.12);
        setColor(cr, darken(rgb(0x3B2D6B), 0.2 * row));
        cairo_fill(cr);
        for (double x = layer.left + 20 + row * 17; x < layer.right; x += 44) {
            const double h = 30 + rnd.next() * 14;
            ellipse(cr, x, y - h * 0.2, 16, 18);
            roundRect(cr, x - 22, y - h * 0.2 + 8, 44, h, 16);
            setColor(cr, darken(rgb(0x2A2050), 0.15 * row));
            cairo_fill(cr);
            if (rnd.next() < 0.15) {
                ellipse(cr, x + 14, y - h * 0.6, 4, 6);
                setColor(cr, rgb(0xFFF3B0));
                cairo_fill(cr);
            }
        }
    }
    return Surface(layer.canvas.release());
}

Surface speakers() {
    Canvas c(kW, kH);
    cairo_t* cr = c.cr();
    for (double x : {40.0, kW - 300.0}) { // two stacks at the sides
        for (int k = 0; k < 3; ++k) {
            const double y = kH * 0.32 + k * 170;
            roundRect(cr, x, y, 260, 160, 14);
            fillInk(cr, rgb(0x2B2840), 6);
            ellipse(cr, x + 130, y + 80, 58, 58);
            fillInk(cr, rgb(0x45406A), 5);
            ellipse(cr, x + 130, y + 80, 22, 22);
            fillInk(cr, rgb(0x6EE7FF), 4);
        }
    }
    return Surface(c.release());
}

// The player's riser at the back of the floor on the player's side. The plain and endless
// stages stand the player higher than the others: his feet land on its top, a little behind its
// front edge (see kPlayerLift); on the other stages he stands on the floor in front of it.
void riser(cairo_t* cr) {
    constexpr double left = 1140, right = 1600;
    // The player's feet on those stages, in common-size coordinates: his frame's top is at
    // y 110 there.
    const double feet = (110 - kPlayerLift + kPlayerFrame.footY + 6 + 150) / 1.1;
    const double back = feet - 24, front = feet + 10, base = front + 54;
    const double rise = (base - front) / 3;
    for (int k = 1; k <= 3; ++k) { // steps up its left side, the lowest first
        const double x = left - 44.0 * (4 - k), y = base - rise * k;
        cairo_rectangle(cr, x, y, left - x + 8, rise);
        fillInk(cr, rgb(0x4A3B7A), 5);
        cairo_rectangle(cr, x, y, left - x + 8, 6);
        fillInk(cr, rgb(0x8D7CFF), 4);
    }
    polygon(cr, {{left + 14, back}, {right - 14, back}, {right, front}, {left, front}});
    fillInk(cr, rgb(0x7A68B8), 6);
    cairo_rectangle(cr, left, front, right - left, base - front);
    fillInk(cr, rgb(0x3E3168), 6);
    for (int k = 1; k < 4; ++k) { // front panels
        const double x = left + (right - left) * k / 4.0;
        stroke(cr, {{x, front + 20}, {x, base - 6}}, 4, rgb(0x2E2452));
    }
    for (int k = 0; k < 4; ++k) { // a star on each panel
        star(cr, left + (right - left) * (k + 0.5) / 4.0, (front + base) / 2 + 8, 14, 6, k * 0.3);
        fillInk(cr, k % 2 ? rgb(0xFF6FB5) : rgb(0x6EE7FF), 4);
    }
    cairo_rectangle(cr, left, front, right - left, 14); // lit front edge
    fillInk(cr, rgb(0x8D7CFF), 5);
    for (int k = 0; k < 8; ++k) {
        ellipse(cr, left + 24 + k * (right - left - 48) / 7.0, front + 7, 4, 4);
        setColor(cr, k % 2 ? rgb(0xFFE14D) : rgb(0xFF6FB5));
        cairo_fill(cr);
    }
}

// Wider and taller than the other layers: on the player's turns the camera, centred on him,
// looks further right and lower than they reach.
Surface mainStage() {
    LargeLayer layer(2100, 1200);
    cairo_t* cr = layer.canvas.cr();
    const double left = layer.left, right = layer.right, bottom = layer.bottom;
    // The floor's back edge, behind the opponent's feet.
    const double top = kH * 0.56;
    polygon(cr, {{left, top}, {right, top}, {right, bottom}, {left, bottom}});
    fillInk(cr, rgb(0x5B4A8B), 6);
    for (double y = top + (kH - top) / 6.0; y < bottom; y += (kH - top) / 6.0) // floor boards
        stroke(cr, {{left, y}, {right, y}}, 3, rgb(0x4A3B75));
    cairo_rectangle(cr, left, top - 14, right - left, 20); // lit front edge
    fillInk(cr, rgb(0x8D7CFF), 5);
    for (int k = 0; 40 + k * (kW - 80) / 23.0 < right; ++k) {
        ellipse(cr, 40 + k * (kW - 80) / 23.0, top - 4, 6, 6);
        setColor(cr, k % 2 ? rgb(0xFFE14D) : rgb(0xFF6FB5));
        cairo_fill(cr);
    }
    riser(cr);
    return Surface(layer.canvas.release());
}

// The HUD-placement screen's three shared layers: back wall, floor, and side curtains.
void mockStage(Pack& pack) {
    {
        Canvas c(2000, 1100);
        cairo_t* cr = c.cr();
        setColor(cr, rgb(0x2A2346));
        cairo_paint(cr);
        for (int k = 0; k < 20; ++k) {
            cairo_rectangle(cr, k * 100, 0, 50, 1100);
            setColor(cr, rgb(0x302850));
            cairo_fill(cr);
        }
        Surface s(c.release());
        writeImage(pack, "shared", "stageback", s.get(), true);
    }
    {
        Canvas c(2300, 400);
        cairo_t* cr = c.cr();
        polygon(cr, {{120, 0}, {2180, 0}, {2300, 400}, {0, 400}});
        fillInk(cr, rgb(0x5B4A8B), 6);
        for (int k = 1; k < 5; ++k)
            stroke(cr, {{120 - 24.0 * k, 80.0 * k}, {2180 + 24.0 * k, 80.0 * k}}, 3, rgb(0x4A3B75));
        Surface s(c.release());
        writeImage(pack, "shared", "stagefront", s.get());
    }
    {
        Canvas c(2200, 1100);
        cairo_t* cr = c.cr();
        for (double side : {0.0, 1.0}) {
            const double x0 = side ? 2200 - 380 : 0;
            cairo_rectangle(cr, x0, 0, 380, 1100);
            fillInk(cr, rgb(0xB23A5E), 6);
            for (int k = 1; k < 6; ++k)
                stroke(cr, {{x0 + k * 63.0, 0}, {x0 + k * 63.0, 1100}}, 6, rgb(0x8E2B4A));
        }
        cairo_rectangle(cr, 0, 0, 2200, 110); // valance
        fillInk(cr, rgb(0xB23A5E), 6);
        Surface s(c.release());
        writeImage(pack, "shared", "stagecurtains", s.get());
    }
}

// ---- the expo stages' extras ---------------------------------------------------------------
// A row of cheering silhouettes, heads near the line y, bodies down to the frame's bottom h;
// how the arms and heads move is the animation. Raised arms reach about 80 above the line.
void crowd(cairo_t* cr, double w, double h, double line, double bob, double arms, Color body, double slump) {
    Sequence rnd{23};
    for (double x = 40; x < w; x += 70) {
        const double jitter = rnd.next(), lift = bob * (0.5 + jitter) * 14;
        const double top = line + jitter * 30 - lift + slump * 30;
        if (arms > 0) {
            const double a = arms * (0.8 + 0.4 * jitter);
            limb(cr, {{x - 20, top + 40}, {x - 34 - 10 * a, top + 10 - 60 * a}}, 16, body, 4);
            limb(cr, {{x + 20, top + 40}, {x + 34 + 10 * a, top + 10 - 60 * a}}, 16, body, 4);
        }
        roundRect(cr, x - 32, top + 30, 64, h - top, 26);
        fillInk(cr, body, 4);
        ellipse(cr, x + slump * 6, top + slump * 8, 26, 28);
        fillInk(cr, lighten(body, 0.1), 4);
    }
}

// The expo stages' crowd stands in front of the singers, at the screen's bottom edge: low in its
// frame, so that even raised arms stay below the singers' feet in the player's turns, and deep
// enough that its bottom edge stays below the view.
void crowdAtlas(Pack& pack, const std::string& key, Color body) {
    Atlas atlas("default", key);
    const int w = 1400, h = 340;
    const double line = 170;
    atlas.animation("crowdbump", 4, w, h, [&](cairo_t* cr, int i, int) {
        crowd(cr, w, h, line, std::sin(M_PI * i / 3.0), 0, body, 0);
    });
    atlas.animation("crowdcheer", 4, w, h, [&](cairo_t* cr, int i, int) {
        crowd(cr, w, h, line, 0.6 + 0.4 * std::sin(M_PI * i / 3.0), 0.6 + 0.4 * (i % 2), body, 0);
    });
    atlas.animation(
        "crowdmiss", 4, w, h,
        [&](cairo_t* cr, int i, int) { crowd(cr, w, h, line, 0, 0, body, std::min(1.0, i / 2.0)); },
        [](cairo_surface_t* s, int, int) { desaturate(s, 0.6, rgb(0x8E7CFF), 0.3); });
    atlas.write(pack);
}

Surface lightCone(Color c, double alpha) {
    Canvas canvas(900, 700);
    cairo_t* cr = canvas.cr();
    polygon(cr, {{390, 0}, {510, 0}, {860, 700}, {40, 700}});
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 700);
    cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, alpha);
    cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, alpha * 0.15);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    return Surface(canvas.release());
}

// A w x h picture of colour c all over but for a soft round hole of the given size at (cx, cy).
Surface softHole(int w, int h, double cx, double cy, Color c, double hole) {
    Canvas canvas(w, h);
    cairo_t* cr = canvas.cr();
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, hole * 0.6, cx, cy, hole * 1.6);
    cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, 0);
    cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0.85);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    return Surface(canvas.release());
}

// Black all over but for a soft round hole, for the spotlight moments and the closing fade.
// The play screen stands it at (10, 0) with a scroll factor of 0.8 and scales it by 1.6 around
// its centre, so its size decides how much of the view it darkens: it covers the whole view for
// every camera centre from (300, 200) to (1300, 900) at zooms from 0.7 up. The hole stays on the
// world point (460, 280), where a 900 x 560 picture had its centre.
Surface vignette(Color c, double hole) {
    constexpr int w = 1860, h = 1010;
    return softHole(w, h, w / 2.0 + (450 - w / 2.0) / 1.6, h / 2.0 + (280 - h / 2.0) / 1.6, c, hole);
}

// The red glow over the whole of "Voca": on the HUD camera, centred on the screen and scaled by
// 1.6, so a picture of 900 x 560 covers the screen at the HUD's zoom of 1 and above.
Surface glow(Color c, double hole) {
    return softHole(900, 560, 450, 280, c, hole);
}

void expoExtras(Pack& pack) {
    crowdAtlas(pack, "expo/crowdbump", rgb(0x3B2D6B));
    crowdAtlas(pack, "expo/voca/crowd", rgb(0x6B2D3B));
    {
        Surface s = lightCone(rgb(0xFFF3B0), 0.55);
        writeImage(pack, "default", "expo/chance/focus_light", s.get());
    }
    {
        Surface s = vignette(rgb(0x000000), 150);
        writeImage(pack, "default", "expo/chance/blacksocool", s.get());
    }
    {
        Surface s = glow(rgb(0x8E1B2E), 220);
        writeImage(pack, "default", "expo/voca/hell", s.get());
    }
    {
        // Two spotlights sweeping: frames 0..13 left to right, 14..26 back again.
        Atlas atlas("default", "expo/spotlightdance");
        atlas.animation("spotlightdance1", 27, 620, 520, [](cairo_t* cr, int i, int) {
            const double t = i < 14 ? i / 13.0 : 1 - (i - 14) / 12.0;
            for (int k = 0; k < 2; ++k) {
                const double base = k ? 470 : 150, a = (t - 0.5) * (k ? -0.9 : 0.9);
                const Pt tip{base, 520}, far{base + std::sin(a) * 520, 520 - std::cos(a) * 520};
                const Pt side{std::cos(a) * 70, std::sin(a) * 70};
                polygon(cr, {tip, {far.x - side.x, far.y - side.y}, {far.x + side.x, far.y + side.y}});
                setColor(cr, withAlpha(k ? rgb(0x6EE7FF) : rgb(0xFF6FB5), 0.35));
                cairo_fill(cr);
            }
        });
        atlas.write(pack);
    }
    {
        // The endless stage's banner for a run without a miss. The stage shows the first frame
        // from the start of the song, so that one is empty: the banner pops up when the
        // animation plays and stays on its last frame.
        Atlas atlas("default", "expo/chance/endless");
        atlas.animation("golf chance time", 8, 820, 300, [](cairo_t* cr, int i, int n) {
            static constexpr double kPop[] = {0, 0.4, 0.7, 0.95, 1.06, 1.02, 0.99, 1};
            if (kPop[i] == 0) return;
            cairo_translate(cr, 410, 150);
            cairo_scale(cr, kPop[i], kPop[i]);
            cairo_translate(cr, -410, -150);
            const double pulse = 0.5 + 0.5 * std::cos(2 * M_PI * i / n);
            roundRect(cr, 30, 40, 760, 220, 40);
            fillInk(cr, mix(rgb(0xFF6FB5), rgb(0xFFE14D), pulse), 8);
            text(cr, "CHANCE TIME!", 410, 185, {92, true, false, rgb(0xFFFFFF), kInk, 12, Align::Center});
            for (int k = 0; k < 6; ++k) {
                star(cr, 60 + k * 140, i % 2 ? 40 : 260, 18, 8, k + i * 0.4);
                fillInk(cr, rgb(0xFFFFFF), 4);
            }
        });
        atlas.write(pack);
    }
    {
        // The concert's crowd stands behind the singers; wide and deep enough that the player's
        // turns see neither its right end nor its bottom edge.
        Atlas atlas("default", "concert/bunch_of_simps");
        atlas.animation("Downer Crowd Bob", 4, 1760, 420, [](cairo_t* cr, int i, int) {
            crowd(cr, 1760, 420, 151, std::sin(M_PI * i / 3.0), 0.3, rgb(0x2E3F7A), 0);
        });
        atlas.write(pack);
    }
}

void stage(Pack& pack) {
    struct Layer {
        const char* name;
        Surface (*draw)();
        bool opaque;
    };
    const Layer layers[] = {{"nightsky", nightSky, true},      {"backlight", backLight, false},
                            {"concerttop", concertTop, false}, {"stadiumback", stadiumBack, false},
                            {"speakers", speakers, false},     {"mainstage", mainStage, false}};
    for (const Layer& l : layers) {
        Surface s = l.draw();
        writeImage(pack, "default", std::string("expo/") + l.name, s.get(), l.opaque);
        // The second expo stage is the same place in a red glow.
        wash(s.get(), rgb(0xB8283F), 0.35);
        writeImage(pack, "default", std::string("expo/voca/") + l.name, s.get(), l.opaque);
    }
    expoExtras(pack);
    mockStage(pack);
}

ASSETGEN_GENERATOR("art-stage", stage);

} // namespace
} // namespace assetgen::art
