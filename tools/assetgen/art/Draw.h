#pragma once
// Drawing kit shared by the art generators: one flat-colour, dark-outline style.
//
// Sections: colours, canvas (owned cairo surface), path shapes, styled fills and limbs,
// text, whole-surface filters.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace assetgen::art {

// ---- colours -----------------------------------------------------------------------------
struct Color {
    double r = 0, g = 0, b = 0, a = 1;
};
constexpr Color rgb(std::uint32_t hex, double alpha = 1) {
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha};
}
Color mix(Color a, Color b, double t);
Color lighten(Color c, double t); // towards white
Color darken(Color c, double t);  // towards black
Color withAlpha(Color c, double a);

// The outline colour and width every drawing uses, so that the whole pack reads as one style.
inline constexpr Color kInk = rgb(0x1C1A2E);
inline constexpr double kLine = 5.0;

// ---- canvas ------------------------------------------------------------------------------
// A transparent ARGB32 surface with its context. The surface outlives the context through
// its own reference count, so release() hands out a surface the caller must destroy.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Flushes and gives the surface away (one reference); the canvas is unusable afterwards.
    cairo_surface_t* release();

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    int width_, height_;
};

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// ---- path shapes (they only build the path) -----------------------------------------------
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r);
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);
struct Pt {
    double x, y;
};
void polygon(cairo_t* cr, const std::vector<Pt>& pts);
// A smooth closed blob through the points (Catmull-Rom turned into Bezier curves).
void blob(cairo_t* cr, const std::vector<Pt>& pts);

// ---- styled drawing ----------------------------------------------------------------------
void setColor(cairo_t* cr, Color c);
// Fills the current path, then outlines it in ink; the path is consumed.
void fillInk(cairo_t* cr, Color fill, double line = kLine, Color ink = kInk);
// A thick stroked polyline with round ends and an ink outline around it (arms, legs, hair).
void limb(cairo_t* cr, const std::vector<Pt>& pts, double width, Color fill, double line = kLine,
          Color ink = kInk);
// A plain stroked polyline (mouths, brows, motion lines).
void stroke(cairo_t* cr, const std::vector<Pt>& pts, double width, Color c);
// A five-pointed star path.
void star(cairo_t* cr, double cx, double cy, double outer, double inner, double rotation = 0);

// ---- text --------------------------------------------------------------------------------
enum class Align { Left, Center, Right };
struct TextStyle {
    double size = 48;
    bool bold = true;
    bool mono = false;
    Color fill = rgb(0xFFFFFF);
    Color ink = kInk;
    double line = 6; // 0: no outline
    Align align = Align::Center;
};
// Draws one line whose baseline starts (or is centred, or ends) at (x, y).
void text(cairo_t* cr, const std::string& s, double x, double y, const TextStyle& style);
// Width and height (ascent + descent of the ink) of a line in that style.
Pt textSize(cairo_t* cr, const std::string& s, const TextStyle& style);

// ---- whole-surface filters ---------------------------------------------------------------
// Moves every pixel's colour towards its grey level by amount, then towards tint by tintAmount.
void desaturate(cairo_surface_t* s, double amount, Color tint = rgb(0x6A5ACD), double tintAmount = 0);
// Blends every pixel's colour towards c by amount, keeping its alpha.
void wash(cairo_surface_t* s, Color c, double amount);
// A copy of the surface scaled by factor, smoothly, into a new surface.
Surface scaled(cairo_surface_t* s, double factor);
Surface copySurface(cairo_surface_t* s);
// Pixel art from a finished drawing: scaled down by factor, then every pixel made solid or clear.
Surface pixelArt(cairo_surface_t* s, double factor);

} // namespace assetgen::art
