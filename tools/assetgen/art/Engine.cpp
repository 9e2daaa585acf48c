// The engine's own images under nexus/images: the default sprite image, the button strip,
// the pointer, the two transition images (diagonal gradient, diamond tile strip) and the
// preloader's glow and corner shade.
#include "tools/assetgen/art/Atlas.h"

#include <algorithm>
#include <cmath>

namespace assetgen::art {
namespace {

// The engine logo (five polygons in a 100 x 100 square), the picture a sprite shows before it
// is given a graphic.
void drawDefault(Pack& pack) {
    Canvas c(16, 16);
    cairo_t* cr = c.cr();
    cairo_scale(cr, 0.16, 0.16);
    struct Shape {
        std::uint32_t colour;
        std::vector<Pt> pts;
    };
    const Shape shapes[] = {
        {0x00B922, {{50, 13}, {51, 13}, {87, 50}, {87, 51}, {51, 87}, {50, 87}, {13, 51}, {13, 50}}},
        {0xFFC132, {{0, 0}, {25, 0}, {50, 13}, {13, 50}, {0, 25}}},
        {0xF5274E, {{100, 0}, {75, 0}, {51, 13}, {87, 50}, {100, 25}}},
        {0x3641FF, {{0, 100}, {25, 100}, {50, 87}, {13, 51}, {0, 75}}},
        {0x04CDFB, {{100, 100}, {75, 100}, {51, 87}, {87, 51}, {100, 75}}},
    };
    for (const Shape& s : shapes) {
        polygon(cr, s.pts);
        setColor(cr, rgb(s.colour));
        cairo_fill(cr);
    }
    Surface s(c.release());
    writeImageAt(pack, "default", "nexus/images/logo/default.png", s.get());
}

// 80 x 60: normal, highlight and pressed frames of 80 x 20, grey bevels with a black outline.
void drawButton(Pack& pack) {
    Canvas c(80, 60);
    cairo_t* cr = c.cr();
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const std::uint32_t faces[] = {0xC0C0C0, 0xD3D3D3, 0xA1A1A1};
    for (int i = 0; i < 3; ++i) {
        const double y = i * 20;
        setColor(cr, rgb(0x000000));
        cairo_rectangle(cr, 0, y, 80, 20);
        cairo_fill(cr);
        setColor(cr, rgb(faces[i]));
        cairo_rectangle(cr, 1, y + 1, 78, 18);
        cairo_fill(cr);
        const bool pressed = i == 2;
        const Color light = rgb(0xF4F4F4), dark = rgb(0x6E6E6E);
        setColor(cr, pressed ? dark : light); // top and left edge
        cairo_rectangle(cr, 1, y + 1, 78, 1);
        cairo_rectangle(cr, 1, y + 1, 1, 18);
        cairo_fill(cr);
        setColor(cr, pressed ? light : dark); // bottom and right edge
        cairo_rectangle(cr, 1, y + 18, 78, 1);
        cairo_rectangle(cr, 78, y + 1, 1, 18);
        cairo_fill(cr);
    }
    Surface s(c.release());
    writeImageAt(pack, "default", "nexus/images/ui/button.png", s.get());
}

void drawCursor(Pack& pack) {
    Canvas c(24, 28);
    cairo_t* cr = c.cr();
    polygon(cr, {{2, 2}, {2, 22}, {7.5, 17}, {11.5, 25.5}, {15, 24}, {11, 15.5}, {18, 15.5}});
    fillInk(cr, rgb(0xFFFFFF), 2, rgb(0x000000));
    Surface s(c.release());
    writeImageAt(pack, "default", "nexus/images/ui/cursor.png", s.get());
}

// 128 x 128 grey levels by x + y: white up to 84, black from 170, an eased ramp between.
void drawDiagonalGradient(Pack& pack) {
    Canvas c(128, 128);
    cairo_surface_t* s = c.surface();
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < 128; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 128; ++x) {
            const double t = std::clamp((x + y - 84) / 86.0, 0.0, 1.0);
            const double eased = t * t * (3 - 2 * t); // flat at both ends, steepest in the middle
            const auto v = static_cast<std::uint32_t>(std::lround(255 * (1 - eased)));
            row[x] = 0xFF000000u | (v << 16) | (v << 8) | v;
        }
    }
    cairo_surface_mark_dirty(s);
    Surface out(c.release());
    writeImageAt(pack, "default", "nexus/images/transitions/diagonal_gradient.png", out.get(), true);
}

// 544 x 32: 17 frames of 32 x 32, from empty through a growing diamond to fully opaque.
void drawDiamondStrip(Pack& pack) {
    Canvas c(544, 32);
    cairo_t* cr = c.cr();
    setColor(cr, rgb(0xFFFFFF));
    for (int i = 1; i < 17; ++i) {
        const double cx = i * 32 + 16, cy = 16;
        if (i == 16) {
            cairo_rectangle(cr, i * 32, 0, 32, 32);
        } else {
            const double r = 32.0 * i / 15; // reaches the corners (radius 32) on the last drawn step
            polygon(cr, {{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}});
            cairo_save(cr);
            cairo_rectangle(cr, i * 32, 0, 32, 32);
            cairo_clip(cr);
            cairo_fill(cr);
            cairo_restore(cr);
            continue;
        }
        cairo_fill(cr);
    }
    Surface s(c.release());
    writeImageAt(pack, "default", "nexus/images/transitions/diamond.png", s.get());
}

// A 64 x 64 image whose every pixel is one colour at an alpha (0..1) given by the distance of
// the pixel's centre from the image's centre; cairo keeps colours premultiplied.
template <class Alpha> void drawRadial(Pack& pack, const char* path, std::uint32_t colour, Alpha alpha) {
    Canvas c(64, 64);
    cairo_surface_t* s = c.surface();
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < 64; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 64; ++x) {
            const double a = std::clamp(alpha(std::hypot(x - 31.5, y - 31.5)), 0.0, 1.0);
            auto channel = [&](int shift) {
                return static_cast<std::uint32_t>(std::lround(((colour >> shift) & 0xFF) * a)) << shift;
            };
            row[x] = (static_cast<std::uint32_t>(std::lround(255 * a)) << 24) | channel(16) | channel(8) |
                     channel(0);
        }
    }
    cairo_surface_mark_dirty(s);
    Surface out(c.release());
    writeImageAt(pack, "default", path, out.get());
}

// The preloader's glow: opaque in the middle, gone at the edges.
void drawLogoLight(Pack& pack) {
    drawRadial(pack, "nexus/images/preloader/light.png", 0x006EA1, [](double d) {
        const double t = std::clamp(d / 32, 0.0, 1.0);
        return 1 - t * t * (3 - 2 * t);
    });
}

// The preloader's corner shade: clear in the middle, black at alpha 194 in the corner pixels.
void drawLogoCorners(Pack& pack) {
    const double corner = std::hypot(31.5, 31.5);
    drawRadial(pack, "nexus/images/preloader/corners.png", 0x000000, [corner](double d) {
        const double t = d / corner;
        return 194.0 / 255 * t * t;
    });
}

void engineImages(Pack& pack) {
    drawDefault(pack);
    drawButton(pack);
    drawCursor(pack);
    drawDiagonalGradient(pack);
    drawDiamondStrip(pack);
    drawLogoLight(pack);
    drawLogoCorners(pack);
}

ASSETGEN_GENERATOR("art-engine", engineImages);

} // namespace
} // namespace assetgen::art
