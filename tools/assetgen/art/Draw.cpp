/*
 * Draws flat, ink-outlined shapes and text through cairo and filters finished surfaces pixel by
 * pixel. A canvas owns a surface and its context until it gives the surface away. Shape functions
 * only add to the context's current path, which a fill or stroke then consumes, so a path left
 * over from earlier gets painted along with the next one. The filters either change a surface's
 * pixels in place or return a new surface, and they undo cairo's premultiplied alpha before
 * working on colours.
 */
#include "tools/assetgen/art/Draw.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace assetgen::art {

// t is not clamped: 0 gives a, 1 gives b, and values outside that range overshoot.
Color mix(Color a, Color b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Color lighten(Color c, double t) {
    // White gets c's own alpha, so blending leaves the opacity alone.
    return mix(c, {1, 1, 1, c.a}, t);
}
Color darken(Color c, double t) {
    return mix(c, {0, 0, 0, c.a}, t);
}
Color withAlpha(Color c, double a) {
    return {c.r, c.g, c.b, a};
}

Canvas::Canvas(int width, int height) : width_(width), height_(height) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cairo surface failed");
    cr_ = cairo_create(surface_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
}

Canvas::~Canvas() {
    // Both pointers are null after release(), so a surface that was given away is not destroyed
    // again here.
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

cairo_surface_t* Canvas::release() {
    cairo_surface_flush(surface_);
    // Destroying the context drops its reference to the surface, leaving the caller with the
    // canvas's own.
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_t* s = surface_;
    surface_ = nullptr;
    return s;
}

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Keeps opposite corners from overlapping: a 20 x 10 box with r = 8 gets r = 5 and
    // semicircular ends.
    r = std::min({r, w / 2, h / 2});
    // Without a new sub-path, cairo would join the current point to the first arc with a line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // A zero scale cannot be inverted and would put the context into an error state, hence the
    // minimum.
    cairo_scale(cr, std::max(rx, 0.01), std::max(ry, 0.01));
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    // The path survives the restore but the scaling does not, so a later outline has even width
    // all round.
    cairo_restore(cr);
}

void polygon(cairo_t* cr, const std::vector<Pt>& pts) {
    if (pts.empty()) return;
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i)
        cairo_line_to(cr, pts[i].x, pts[i].y);
    cairo_close_path(cr);
}

void blob(cairo_t* cr, const std::vector<Pt>& p) {
    const size_t n = p.size();
    if (n < 3) return polygon(cr, p);
    cairo_move_to(cr, p[0].x, p[0].y);
    for (size_t i = 0; i < n; ++i) {
        // Indices wrap round to close the curve. Adding n before subtracting 1 avoids unsigned
        // underflow at i = 0.
        const Pt& p0 = p[(i + n - 1) % n];
        const Pt& p1 = p[i];
        const Pt& p2 = p[(i + 1) % n];
        const Pt& p3 = p[(i + 2) % n];
        // Control points lie a sixth of the neighbours' distance away: for p0 (0,0), p1 (6,0), p2
        // (12,6) the first is (8,1). Adjoining segments share that direction, so no corner shows.
        cairo_curve_to(cr, p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6, p2.x - (p3.x - p1.x) / 6,
                       p2.y - (p3.y - p1.y) / 6, p2.x, p2.y);
    }
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, Color c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void fillInk(cairo_t* cr, Color fill, double line, Color ink) {
    setColor(cr, fill);
    if (line > 0) {
        // The outline is centred on the path and drawn last, so its inner half covers the edge of
        // the fill.
        cairo_fill_preserve(cr);
        setColor(cr, ink);
        cairo_set_line_width(cr, line);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
}

static void polyline(cairo_t* cr, const std::vector<Pt>& pts) {
    if (pts.empty()) return;
    cairo_move_to(cr, pts[0].x, pts[0].y);
    // A lone point gets a tiny segment, so that round caps turn it into a dot.
    if (pts.size() == 1) cairo_line_to(cr, pts[0].x + 0.01, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i)
        cairo_line_to(cr, pts[i].x, pts[i].y);
}

void limb(cairo_t* cr, const std::vector<Pt>& pts, double width, Color fill, double line, Color ink) {
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (line > 0) {
        polyline(cr, pts);
        setColor(cr, ink);
        cairo_set_line_width(cr, width + 2 * line);
        cairo_stroke(cr);
    }
    polyline(cr, pts);
    setColor(cr, fill);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void stroke(cairo_t* cr, const std::vector<Pt>& pts, double width, Color c) {
    cairo_save(cr);
    polyline(cr, pts);
    setColor(cr, c);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void star(cairo_t* cr, double cx, double cy, double outer, double inner, double rotation) {
    std::vector<Pt> pts;
    for (int i = 0; i < 10; ++i) {
        // Steps of 36 degrees, starting straight up because y grows downwards; even points are the
        // tips.
        const double a = rotation - M_PI / 2 + i * M_PI / 5;
        const double r = (i % 2 == 0) ? outer : inner;
        pts.push_back({cx + std::cos(a) * r, cy + std::sin(a) * r});
    }
    polygon(cr, pts);
}

static void selectFont(cairo_t* cr, const TextStyle& style) {
    cairo_select_font_face(cr, style.mono ? "DejaVu Sans Mono" : "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, style.size);
    // Outlines, not hinted glyphs: the same shapes whatever the machine's font settings say.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

Pt textSize(cairo_t* cr, const std::string& s, const TextStyle& style) {
    cairo_save(cr);
    selectFont(cr, style);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_restore(cr);
    // The advance counts trailing spaces, while the height covers only the ink of these particular
    // letters.
    return {e.x_advance, e.height};
}

void text(cairo_t* cr, const std::string& s, double x, double y, const TextStyle& style) {
    cairo_save(cr);
    selectFont(cr, style);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    double left = x;
    if (style.align == Align::Center) left = x - e.x_advance / 2;
    if (style.align == Align::Right) left = x - e.x_advance;
    cairo_move_to(cr, left, y);
    cairo_text_path(cr, s.c_str());
    if (style.line > 0) {
        setColor(cr, style.ink);
        cairo_set_line_width(cr, style.line);
        // The fill below hides the inner half of this stroke, so a line of 6 shows as 3 outside
        // the letters.
        cairo_stroke_preserve(cr);
    }
    setColor(cr, style.fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Pixel filters work on premultiplied ARGB32 words.
template <typename F> static void eachPixel(cairo_surface_t* s, F f) {
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            const double a = (p >> 24) / 255.0;
            // Clear pixels carry no colour, and dividing by their alpha would be a division by
            // zero.
            if (a == 0) continue;
            double r = ((p >> 16) & 0xFF) / 255.0 / a, g = ((p >> 8) & 0xFF) / 255.0 / a,
                   b = (p & 0xFF) / 255.0 / a;
            f(r, g, b);
            auto q = [a](double v) {
                // Clamping to 1 before multiplying by alpha keeps each channel no larger than
                // alpha, as premultiplied pixels require.
                return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * a * 255));
            };
            row[x] = (p & 0xFF000000u) | (q(r) << 16) | (q(g) << 8) | q(b);
        }
    }
    cairo_surface_mark_dirty(s);
}

void desaturate(cairo_surface_t* s, double amount, Color tint, double tintAmount) {
    eachPixel(s, [&](double& r, double& g, double& b) {
        // The weights add up to 1, so a pixel that is already grey keeps its brightness.
        const double grey = 0.3 * r + 0.59 * g + 0.11 * b;
        r += (grey - r) * amount;
        g += (grey - g) * amount;
        b += (grey - b) * amount;
        // The tint is scaled by the pixel's grey level, so shading survives: grey 0.5 aims at 0.8
        // of the tint.
        r += (tint.r * grey * 1.6 - r) * tintAmount;
        g += (tint.g * grey * 1.6 - g) * tintAmount;
        b += (tint.b * grey * 1.6 - b) * tintAmount;
    });
}

void wash(cairo_surface_t* s, Color c, double amount) {
    eachPixel(s, [&](double& r, double& g, double& b) {
        r += (c.r - r) * amount;
        g += (c.g - g) * amount;
        b += (c.b - b) * amount;
    });
}

Surface scaled(cairo_surface_t* s, double factor) {
    // Rounded, and at least 1 because a tiny factor could otherwise give an empty surface: 15 at
    // 0.5 becomes 8.
    const int w = std::max(1, static_cast<int>(std::lround(cairo_image_surface_get_width(s) * factor)));
    const int h = std::max(1, static_cast<int>(std::lround(cairo_image_surface_get_height(s) * factor)));
    Canvas c(w, h);
    // Must come before the source is set, since cairo fixes a source's position under the matrix
    // in force at that moment.
    cairo_scale(c.cr(), factor, factor);
    cairo_set_source_surface(c.cr(), s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(c.cr()), CAIRO_FILTER_GOOD);
    cairo_paint(c.cr());
    return Surface(c.release());
}

Surface copySurface(cairo_surface_t* s) {
    return scaled(s, 1.0);
}

Surface pixelArt(cairo_surface_t* s, double factor) {
    Surface small = scaled(s, factor);
    cairo_surface_t* t = small.get();
    cairo_surface_flush(t);
    const int w = cairo_image_surface_get_width(t), h = cairo_image_surface_get_height(t);
    const int stride = cairo_image_surface_get_stride(t);
    unsigned char* data = cairo_image_surface_get_data(t);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            // Soft edges are decided here: alpha below 110 turns clear, the rest fully solid.
            if (a < 110) {
                row[x] = 0;
                continue;
            }
            // Undoes the premultiplying with rounding: 64 at alpha 128 becomes 128. Alpha is at
            // least 110 here, so the division is defined.
            const auto un = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
            row[x] = 0xFF000000u | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(t);
    return small;
}

} // namespace assetgen::art
