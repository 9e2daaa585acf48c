/*
 * Records drawing calls as fills, vertices and commands, and can play the record back into a
 * bitmap on the CPU. Path calls only gather points; flushPath later turns them into triangles, and
 * it runs before a change of fill or line style and before quads or triangles are drawn, so that
 * the drawing order holds. A vertex starts with x, y, u, v, and a command names its run of
 * vertices, its fill by index and, for quads, a shader state. Because of those indices fills are
 * appended and not removed until clear. The quad writers have an SSE2 and a plain form meant to
 * give the same values, and bounds, hitTest and rasterize call settle before they read the record.
 */
#include "platform/display/Graphics.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/display/PixelRect.h"

namespace display {

namespace {

// Twice the signed area of the triangle a, b, c. It is positive when the turn goes from +x towards
// +y: (0,0), (1,0), (0,1) gives 1 * 1 - 0 * 0 = 1. Triangulation, culling and the raster all rely
// on this sign.
float cross(float ax, float ay, float bx, float by, float cx, float cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

bool inTriangle(float px, float py, const float* a, const float* b, const float* c) {
    float d1 = cross(a[0], a[1], b[0], b[1], px, py);
    float d2 = cross(b[0], b[1], c[0], c[1], px, py);
    float d3 = cross(c[0], c[1], a[0], a[1], px, py);
    // The point is outside when it lies left of one edge and right of another. Mixed signs are the
    // test, so either winding works, and a point exactly on an edge counts as inside.
    bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// Ear clipping of one simple polygon (x, y pairs); appends index triples. Falls back to a
// fan when the polygon is not simple.
void triangulate(const std::vector<float>& pts, std::vector<int>& out) {
    int n = static_cast<int>(pts.size() / 2);
    if (n < 3) return;
    // The shoelace sum, twice the polygon's signed area. Its sign decides whether the points are
    // walked forwards or backwards, so that the ear test below can take a positive cross product
    // as a convex corner.
    float area = 0;
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        area += pts[2 * i] * pts[2 * j + 1] - pts[2 * j] * pts[2 * i + 1];
    }
    std::vector<int> idx(n);
    for (int i = 0; i < n; ++i)
        idx[i] = area >= 0 ? i : n - 1 - i;
    // Bounds the number of passes. A pass either clips one corner or ends the loop, so a polygon
    // of n points needs at most n - 3 of them.
    int guard = 0;
    while (idx.size() > 3 && guard < 4 * n * n) {
        bool clipped = false;
        int m = static_cast<int>(idx.size());
        for (int i = 0; i < m; ++i) {
            int ia = idx[(i + m - 1) % m], ib = idx[i], ic = idx[(i + 1) % m];
            const float *a = &pts[2 * ia], *b = &pts[2 * ib], *c = &pts[2 * ic];
            if (cross(a[0], a[1], b[0], b[1], c[0], c[1]) <= 0) continue; // reflex or flat
            bool inside = false;
            for (int k = 0; k < m && !inside; ++k) {
                int ik = idx[k];
                // The ear's own corners are skipped by index. Another point lying on the ear's
                // edge still counts as inside and rules the ear out.
                if (ik == ia || ik == ib || ik == ic) continue;
                inside = inTriangle(pts[2 * ik], pts[2 * ik + 1], a, b, c);
            }
            if (inside) continue;
            out.insert(out.end(), {ia, ib, ic});
            idx.erase(idx.begin() + i);
            clipped = true;
            // The erase shifted the indices after i, so the search starts again on the shorter
            // polygon.
            break;
        }
        ++guard;
        if (!clipped) break;
    }
    // With three points left this adds the last triangle, so a polygon of n points gives n - 2 in
    // all. When no ear was found it fans out whatever remains from its first point.
    for (size_t i = 1; i + 1 < idx.size(); ++i)
        out.insert(out.end(), {idx[0], idx[i], idx[i + 1]});
}

// A channel byte to linear light and back (the sRGB transfer curve).
Float toLinear(uint32_t byte) {
    // Near black the curve is a straight line, above that a power. Byte 128 becomes about 0.216,
    // far less than half the light of 255.
    const Float c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
uint32_t fromLinear(Float v) {
    // Clamped first, so the result is within 0 .. 255 and fits its byte when the channels are
    // packed.
    v = std::clamp(v, 0.0, 1.0);
    const Float c = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<uint32_t>(std::lround(c * 255));
}

// Builds a strip of 256 by 1 pixels whose pixel i holds the gradient's colour at ratio i. The
// stops must come in ascending ratio order, because the search stops at the first ratio that is
// not below i. Lists of unequal length are cut to the shortest, and with no stops the strip stays
// as it was created.
Ref<BitmapData> gradientRamp(const std::vector<uint32_t>& colors, const std::vector<Float>& alphas,
                             const std::vector<Float>& ratios, InterpolationMethod interpolation) {
    auto ramp = make<BitmapData>(256, 1, true, 0);
    size_t n = std::min({colors.size(), alphas.size(), ratios.size()});
    uint32_t* px = ramp->mutablePixels();
    for (int i = 0; i < 256; ++i) {
        if (n == 0) break;
        size_t k = 0;
        while (k < n && ratios[k] < i)
            ++k;
        // k is the first stop at or past i, and lo the one before it. With ratios 0, 128, 255 and
        // i = 64, k is 1, so lo = 0, hi = 1 and t = 0.5. Before the first stop and after the last,
        // lo and hi are the same stop and t stays 0, so the end colours run on.
        size_t lo = k == 0 ? 0 : k - 1, hi = std::min(k, n - 1);
        Float t = 0;
        if (hi != lo && ratios[hi] != ratios[lo]) t = (i - ratios[lo]) / (ratios[hi] - ratios[lo]);
        t = std::clamp(t, 0.0, 1.0);
        auto lerp = [&](uint32_t a, uint32_t b) {
            // Halfway between 0 and 255 this way gives 188, while the plain mix below gives 128.
            if (interpolation == InterpolationMethod::LINEAR_RGB)
                return fromLinear(toLinear(a) + (toLinear(b) - toLinear(a)) * t);
            // b goes to Float before the subtraction; as unsigned numbers a falling channel would
            // wrap round to a huge difference.
            return static_cast<uint32_t>(std::lround(a + (Float(b) - a) * t));
        };
        uint32_t c0 = colors[lo], c1 = colors[hi];
        Float a0 = std::clamp(alphas[lo], 0.0, 1.0), a1 = std::clamp(alphas[hi], 0.0, 1.0);
        // Alpha is mixed evenly in both interpolation modes, and it is not multiplied into the
        // colour channels.
        uint32_t a = static_cast<uint32_t>(std::lround((a0 + (a1 - a0) * t) * 255));
        px[i] = (a << 24) | (lerp((c0 >> 16) & 0xff, (c1 >> 16) & 0xff) << 16) |
                (lerp((c0 >> 8) & 0xff, (c1 >> 8) & 0xff) << 8) | lerp(c0 & 0xff, c1 & 0xff);
    }
    ramp->touch();
    return ramp;
}

} // namespace

void Graphics::changed() {
    // One counter serves all Graphics objects, so a version number is not handed out twice, not
    // even to two different objects. Relaxed order is enough, since only the uniqueness of the
    // number matters and no other data is published through it.
    static std::atomic<uint64_t> next{1};
    version_ = next.fetch_add(1, std::memory_order_relaxed);
}

void Graphics::clear() {
    path_.clear();
    pathClosed_.clear();
    line_ = LineStyle{};
    changed();
    fills_.clear();
    commands_.clear();
    vertices_.clear();
    // The state slots stay allocated for the next drawing, but their shader and bitmap references
    // are dropped, or a cleared drawing would keep those objects alive.
    for (size_t i = 0; i < statesUsed_; ++i) {
        states_[i].shader = nullptr;
        for (auto& t : states_[i].textures)
            t.bitmap = nullptr;
    }
    statesUsed_ = 0;
    penX_ = penY_ = 0;
    blendOverride_.reset();
    hasBounds_ = false;
}

void Graphics::setFill(Fill fill) {
    // Waiting paths must be turned into triangles first: fillPaths uses the last fill in the list,
    // which would otherwise already be the new one.
    flushPath();
    changed();
    fills_.push_back(std::move(fill));
}

void Graphics::beginFill(uint32_t color, Float alpha) {
    Fill f;
    f.kind = FillKind::Solid;
    f.color = color & 0xffffff;
    f.alpha = static_cast<float>(std::clamp(alpha, 0.0, 1.0));
    setFill(std::move(f));
}

void Graphics::beginGradientFill(GradientType type, const std::vector<uint32_t>& colors,
                                 const std::vector<Float>& alphas, const std::vector<Float>& ratios,
                                 const Matrix* matrix, SpreadMethod, InterpolationMethod interpolation) {
    Fill f;
    f.kind = FillKind::Gradient;
    f.gradientType = type;
    f.bitmap = gradientRamp(colors, alphas, ratios, interpolation);
    if (matrix)
        f.matrix.copyFrom(*matrix);
    else
        f.matrix.createGradientBox(100, 100); // the framework's default gradient box
    f.smooth = true;
    setFill(std::move(f));
}

void Graphics::beginBitmapFill(const Ref<BitmapData>& bitmap, const Matrix* matrix, bool repeat,
                               bool smooth) {
    Fill f;
    // Without a bitmap the fill is of kind None: paths and triangles then get no fill and
    // beginQuads refuses the batch, so later code need not check for a null bitmap in a Bitmap
    // fill.
    f.kind = bitmap ? FillKind::Bitmap : FillKind::None;
    f.bitmap = bitmap;
    if (matrix) f.matrix.copyFrom(*matrix);
    f.repeat = repeat;
    f.smooth = smooth;
    setFill(std::move(f));
}

void Graphics::beginShaderFill(const Ref<GraphicsShader>& shader, const Matrix* matrix) {
    Fill f;
    // As with bitmaps, a null shader becomes a None fill, so beginQuads can dereference the shader
    // of a Shader fill.
    f.kind = shader ? FillKind::Shader : FillKind::None;
    f.shader = shader;
    if (matrix) f.matrix.copyFrom(*matrix);
    setFill(std::move(f));
}

void Graphics::endFill() {
    flushPath();
    changed();
    // Ending a fill appends a default one and leaves the old one in place, since earlier commands
    // still refer to it by index.
    fills_.push_back(Fill{});
}

void Graphics::lineStyle(Float thickness, uint32_t color, Float alpha, bool pixelHinting, LineScaleMode,
                         CapsStyle caps) {
    // Paths drawn so far keep the style they were drawn with.
    flushPath();
    LineStyle style;
    // A NaN thickness switches the line off, whereas 0 keeps it on as a hairline. A NaN alpha,
    // further down, means opaque.
    style.on = !std::isnan(thickness);
    style.thickness = static_cast<float>(std::clamp(std::isnan(thickness) ? 0.0 : thickness, 0.0, 255.0));
    style.color = color & 0xffffff;
    style.alpha = static_cast<float>(std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0));
    style.pixelHinting = pixelHinting;
    style.caps = caps;
    line_ = style;
    // A path that goes on after the change starts again at the pen.
    if (line_.on) {
        // The new path holds just the pen's point. If no lineTo follows it draws nothing, since a
        // fill needs three points and a stroke two.
        path_.push_back({penX_, penY_});
        pathClosed_.push_back(0);
    }
}

void Graphics::addBounds(float x, float y) {
    // The first point sets both ends of the box; minX_ and the others mean nothing while
    // hasBounds_ is false.
    if (!hasBounds_) {
        minX_ = maxX_ = x;
        minY_ = maxY_ = y;
        hasBounds_ = true;
        return;
    }
    minX_ = std::min(minX_, x), maxX_ = std::max(maxX_, x);
    minY_ = std::min(minY_, y), maxY_ = std::max(maxY_, y);
}

// Appends a plain four-float vertex and grows the bounds with it. The result is an index into the
// float array, not a vertex number.
size_t Graphics::pushVertex(float x, float y, float u, float v) {
    size_t at = vertices_.size();
    vertices_.insert(vertices_.end(), {x, y, u, v});
    addBounds(x, y);
    return at;
}

void Graphics::moveTo(Float x, Float y) {
    penX_ = static_cast<float>(x);
    penY_ = static_cast<float>(y);
    // path_ and pathClosed_ grow together, one flag per path; lineTo and strokePaths depend on the
    // two staying in step.
    path_.push_back({penX_, penY_});
    pathClosed_.push_back(0);
}

void Graphics::lineTo(Float x, Float y) {
    // After a flush or a closed shape there is no open path to extend, so a new one begins at the
    // pen. Adding to the closed shape would change its outline.
    if (path_.empty() || pathClosed_.back()) {
        path_.push_back({penX_, penY_});
        pathClosed_.push_back(0);
    }
    penX_ = static_cast<float>(x);
    penY_ = static_cast<float>(y);
    path_.back().insert(path_.back().end(), {penX_, penY_});
}

void Graphics::drawRect(Float x, Float y, Float w, Float h) {
    float x0 = static_cast<float>(x), y0 = static_cast<float>(y);
    float x1 = static_cast<float>(x + w), y1 = static_cast<float>(y + h);
    path_.push_back({x0, y0, x1, y0, x1, y1, x0, y1});
    // Marked closed, so the stroke also joins the last corner to the first without that corner
    // being stored twice. The pen ends at the rectangle's first corner.
    pathClosed_.push_back(1);
    penX_ = x0;
    penY_ = y0;
}

void Graphics::drawEllipse(Float x, Float y, Float w, Float h) {
    Float rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    // Three points for every four units of the larger radius, within 12 .. 256: radius 100 gives
    // 75 segments, radius 10 gives 8 and is raised to 12. The abs keeps this working for negative
    // sizes.
    int segments =
        std::clamp(static_cast<int>(std::ceil(std::max(std::abs(rx), std::abs(ry)) * 0.75)), 12, 256);
    std::vector<float> pts;
    for (int i = 0; i < segments; ++i) {
        Float t = 2 * M_PI * i / segments;
        pts.push_back(static_cast<float>(cx + rx * std::cos(t)));
        pts.push_back(static_cast<float>(cy + ry * std::sin(t)));
    }
    path_.push_back(std::move(pts));
    // The last point is one step short of the first, and the closed flag supplies the joining
    // segment. The pen does not move.
    pathClosed_.push_back(1);
}

void Graphics::drawCircle(Float x, Float y, Float radius) {
    drawEllipse(x - radius, y - radius, 2 * radius, 2 * radius);
}

void Graphics::flushPath() {
    if (path_.empty()) return;
    // The paths are taken out before they are drawn, which leaves the members ready for new ones.
    // A moved-from vector has no promised content, hence the explicit clear.
    auto paths = std::move(path_);
    auto closed = std::move(pathClosed_);
    path_.clear();
    pathClosed_.clear();
    // The fill goes first so the stroke lies on top of it. With neither a fill nor a line the
    // paths are simply dropped.
    if (!fills_.empty() && fills_.back().kind != FillKind::None) fillPaths(paths);
    if (line_.on) strokePaths(paths, closed);
}

void Graphics::fillPaths(const std::vector<std::vector<float>>& paths) {
    Command cmd;
    cmd.kind = CommandKind::Triangles;
    cmd.fill = static_cast<int>(fills_.size()) - 1;
    cmd.blend = blendOverride_;
    cmd.first = vertices_.size();
    std::vector<int> tris;
    // Each path is triangulated by itself, so a path inside another is painted over it and does
    // not cut a hole. An open path is filled as if its last point were joined to its first. All
    // triangles share one command.
    for (const auto& pts : paths) {
        tris.clear();
        triangulate(pts, tris);
        for (int i : tris)
            pushVertex(pts[2 * i], pts[2 * i + 1], 0, 0);
    }
    // These vertices are four floats long, so the float count divided by 4 is the vertex count.
    // Paths too short to fill leave it at 0, and then no command is added.
    cmd.vertexCount = (vertices_.size() - cmd.first) / 4;
    if (cmd.vertexCount) {
        commands_.push_back(cmd);
        changed();
    }
}

void Graphics::strokePaths(const std::vector<std::vector<float>>& paths, const std::vector<char>& closed) {
    // The stroke's colour is a solid fill of its own; the current fill comes back after it.
    const Fill current = fills_.empty() ? Fill{} : fills_.back();
    Fill ink;
    ink.kind = FillKind::Solid;
    ink.color = line_.color;
    ink.alpha = line_.alpha;
    changed();
    fills_.push_back(ink);
    Command cmd;
    cmd.kind = CommandKind::Triangles;
    cmd.fill = static_cast<int>(fills_.size()) - 1;
    cmd.blend = blendOverride_;
    cmd.first = vertices_.size();

    const float width = line_.thickness > 0 ? line_.thickness : 1; // 0: a hairline
    const float half = width / 2;
    // With hinting, lines of odd width are centred on half pixels and even ones on whole pixels,
    // so their edges fall on pixel borders. For width 1, 10.2 becomes floor(10.2) + 0.5 = 10.5 and
    // the line covers 10 .. 11; for width 2 it becomes 10 and covers 9 .. 11.
    const float offset = line_.pixelHinting && (std::lround(width) % 2 == 1) ? 0.5f : 0.0f;
    auto hint = [&](float v) { return line_.pixelHinting ? std::floor(v - offset + 0.5f) + offset : v; };
    // Takes the corners in order around the quad and splits it along the diagonal from a to c.
    auto quad = [&](float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
        pushVertex(ax, ay, 0, 0), pushVertex(bx, by, 0, 0), pushVertex(cx, cy, 0, 0);
        pushVertex(ax, ay, 0, 0), pushVertex(cx, cy, 0, 0), pushVertex(dx, dy, 0, 0);
    };
    // A full circle of radius half as a fan of 12 triangles, 30 degrees each. The half that lies
    // over the segment is drawn too, so the cap needs no direction.
    auto disc = [&](float cx, float cy) {
        constexpr int kSteps = 12;
        for (int i = 0; i < kSteps; ++i) {
            const double t0 = 2 * M_PI * i / kSteps, t1 = 2 * M_PI * (i + 1) / kSteps;
            pushVertex(cx, cy, 0, 0);
            pushVertex(cx + half * static_cast<float>(std::cos(t0)),
                       cy + half * static_cast<float>(std::sin(t0)), 0, 0);
            pushVertex(cx + half * static_cast<float>(std::cos(t1)),
                       cy + half * static_cast<float>(std::sin(t1)), 0, 0);
        }
    };
    for (size_t p = 0; p < paths.size(); ++p) {
        const std::vector<float>& pts = paths[p];
        const size_t n = pts.size() / 2;
        const bool shape = p < closed.size() && closed[p];
        if (n < 2) continue;
        // A closed shape has one segment more, from its last point back to its first: four points
        // give 4 segments closed and 3 open. The modulo in j makes that step.
        const size_t segments = shape ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            const size_t j = (i + 1) % n;
            float ax = hint(pts[2 * i]), ay = hint(pts[2 * i + 1]);
            float bx = hint(pts[2 * j]), by = hint(pts[2 * j + 1]);
            const float dx = bx - ax, dy = by - ay;
            const float length = std::sqrt(dx * dx + dy * dy);
            // Written as a negation so that a NaN length is skipped along with zero; both would
            // spoil the division below.
            if (!(length > 0)) continue;
            const float ux = dx / length, uy = dy / length;
            // A shape's corners are covered by squaring every segment's ends; an open path
            // squares only where its caps ask for it (round caps get discs below).
            const bool squareStart = shape || i > 0 || line_.caps == CapsStyle::SQUARE;
            const bool squareEnd = shape || i + 1 < segments || line_.caps == CapsStyle::SQUARE;
            // Moving an end outward by half the width fills the notch at a right-angled corner. A
            // closed side from x 0 to 10 with width 2 is drawn from -1 to 11.
            if (squareStart) ax -= ux * half, ay -= uy * half;
            if (squareEnd) bx += ux * half, by += uy * half;
            // The segment's direction turned by a quarter and scaled to half the width. For a
            // segment along +x with width 2 it is (0, 1), so the quad reaches one unit to either
            // side.
            const float nx = -uy * half, ny = ux * half;
            quad(ax + nx, ay + ny, bx + nx, by + ny, bx - nx, by - ny, ax - nx, ay - ny);
        }
        if (!shape && line_.caps == CapsStyle::ROUND) {
            disc(hint(pts[0]), hint(pts[1]));
            disc(hint(pts[2 * n - 2]), hint(pts[2 * n - 1]));
        }
    }
    cmd.vertexCount = (vertices_.size() - cmd.first) / 4;
    if (cmd.vertexCount) {
        commands_.push_back(cmd);
        changed();
    }
    changed();
    // The copy taken at the start is appended under a new index, so the next path or draw call
    // finds the caller's fill at the back of the list and not the ink. It had to be a copy, since
    // appending to the list may move its elements.
    fills_.push_back(current);
}

// Hands out the next free state slot, adding one only when those left by earlier drawings are used
// up. The slot still holds its old uniform entries, which beginQuads overwrites and then trims to
// the number it used.
Graphics::ShaderState& Graphics::newState() {
    if (statesUsed_ == states_.size()) states_.emplace_back();
    ShaderState& s = states_[statesUsed_++];
    s.shader = nullptr;
    // Uniform entries are kept (with their vectors' capacity) for the next batch to refill.
    s.constAttributes.clear();
    s.arrayAttributes.clear();
    s.textures.clear();
    // A size of 1 makes the later division leave texture edges unchanged when no usable input
    // gives a real size.
    s.textureWidth = s.textureHeight = 1;
    return s;
}

namespace {

// What the quad writer reads: the rectangles, which of them each quad uses, the transforms,
// the texture size and the floats per vertex.
struct QuadSource {
    // Four values per rectangle: x, y, width, height.
    const Float* rects;
    size_t rectCount;
    const Int* indices; // null: quad q is rectangle q
    size_t quads;
    // Looked up by quad number, not by rectangle number, so two quads that use the same rectangle
    // can have different transforms.
    const Float* transforms;
    int transformStride; // 6, 2 or 0 (none)
    float textureWidth, textureHeight;
    size_t stride;
};

// A working copy of the drawing's bounds for the length of one batch. The four numbers are
// meaningful only when has is true.
struct QuadBounds {
    bool has;
    float minX, minY, maxX, maxY;
};

// Writes x, y, u, v of the four corners of a quad and grows the bounds by them. Every value
// comes from the same float operations in the same order as
//   x = a * cx + c * cy + tx, y = b * cx + d * cy + ty   (cx 0 or width, cy 0 or height)
//   u = rx / textureWidth, v = ry / textureHeight         (rx, ry: the rectangle's far edge for
//                                                          the far corners)
// with the missing transform values 1, 0, 0, 1, 0, 0, and the bounds are what adding the
// corners one at a time gives (a NaN coordinate is passed over unless it is the very first).
#if defined(__SSE2__)
class QuadCorners {
public:
    // The bounds are held as x, y, x, y, so two corners can be compared in one step; finish folds
    // the two halves together.
    QuadCorners(const QuadSource& in, const QuadBounds& bounds)
        : transforms_(in.transforms), stride_(in.stride),
          texture_(_mm_setr_ps(in.textureWidth, in.textureHeight, in.textureWidth, in.textureHeight)),
          lo_(_mm_setr_ps(bounds.minX, bounds.minY, bounds.minX, bounds.minY)),
          hi_(_mm_setr_ps(bounds.maxX, bounds.maxY, bounds.maxX, bounds.maxY)), has_(bounds.has) {}

    // The corners come out as near-near, far-near, near-far, far-far, the order hitTest and
    // rasterize split into triangles. Rectangle 16, 0, 16, 32 on a 64 by 64 texture with offset
    // 100, 50 gives positions (100, 50), (116, 50), (100, 82), (116, 82), with u from 0.25 to 0.5
    // and v from 0 to 0.5.
    template <int TransformStride> void write(float* out, const Float* rect, size_t q) {
        const __m128 zero = _mm_setzero_ps();
        const __m128 xy = _mm_cvtpd_ps(_mm_loadu_pd(rect));     // rx, ry, 0, 0
        const __m128 wh = _mm_cvtpd_ps(_mm_loadu_pd(rect + 2)); // rw, rh, 0, 0
        // The values of an identity transform, kept when the batch has no transforms; with stride
        // 2 only t is replaced.
        __m128 ab = _mm_setr_ps(1, 0, 1, 0), cd = _mm_setr_ps(0, 1, 0, 1), t = zero;
        if constexpr (TransformStride == 6) {
            const Float* m = transforms_ + 6 * q;
            ab = _mm_cvtpd_ps(_mm_loadu_pd(m));
            cd = _mm_cvtpd_ps(_mm_loadu_pd(m + 2));
            t = _mm_cvtpd_ps(_mm_loadu_pd(m + 4));
            // Doubles the pair into both halves of the register, so the lanes match x, y of two
            // corners side by side.
            ab = _mm_movelh_ps(ab, ab);
            cd = _mm_movelh_ps(cd, cd);
            t = _mm_movelh_ps(t, t);
        } else if constexpr (TransformStride == 2) {
            t = _mm_cvtpd_ps(_mm_loadu_pd(transforms_ + 2 * q));
            t = _mm_movelh_ps(t, t);
        }
        // Lanes x, y of two corners: corners 0 and 1 (cy 0), then 2 and 3 (cy height); cx is 0
        // in the first pair of lanes and the width in the second.
        const __m128 cx = _mm_shuffle_ps(zero, wh, _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 cy = _mm_shuffle_ps(wh, wh, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 abx = _mm_mul_ps(ab, cx);
        // The product with zero is kept on purpose: an infinite or NaN c or d then yields NaN here
        // just as the written formula does.
        const __m128 p01 = _mm_add_ps(_mm_add_ps(abx, _mm_mul_ps(cd, zero)), t);
        const __m128 p23 = _mm_add_ps(_mm_add_ps(abx, _mm_mul_ps(cd, cy)), t);
        // u0, v0, u1, v1; adding -0 keeps the near edge exactly (a -0 edge included).
        const __m128 edges = _mm_add_ps(_mm_movelh_ps(xy, xy), _mm_movelh_ps(_mm_set1_ps(-0.0f), wh));
        const __m128 uv = _mm_div_ps(edges, texture_);
        const __m128 uv01 = _mm_shuffle_ps(uv, uv, _MM_SHUFFLE(1, 2, 1, 0)); // u0, v0, u1, v0
        const __m128 uv23 = _mm_shuffle_ps(uv, uv, _MM_SHUFFLE(3, 2, 3, 0)); // u0, v1, u1, v1
        // Low halves of positions and coordinates make the first corner of the pair, high halves
        // the second. Exactly four floats are stored per corner, so the attribute values behind
        // them are not touched.
        _mm_storeu_ps(out, _mm_movelh_ps(p01, uv01));
        _mm_storeu_ps(out + stride_, _mm_movehl_ps(uv01, p01));
        _mm_storeu_ps(out + 2 * stride_, _mm_movelh_ps(p23, uv23));
        _mm_storeu_ps(out + 3 * stride_, _mm_movehl_ps(uv23, p23));
        if (!has_) {
            // Both halves start from corner 0, so no lane keeps the meaningless numbers of an
            // empty box.
            lo_ = hi_ = _mm_movelh_ps(p01, p01);
            has_ = true;
        }
        // Per lane "x < min ? x : min" and "max < x ? x : max", as std::min and std::max do.
        lo_ = _mm_min_ps(p23, _mm_min_ps(p01, lo_));
        // The running bound is the second operand, which these instructions return when either
        // side is NaN. Swapping the operands would let a NaN corner wipe out the bounds.
        hi_ = _mm_max_ps(p23, _mm_max_ps(p01, hi_));
    }

    // Grows the bounds by a quad's corners as written (x, y first, stride floats apart).
    void grow(const float* quad) {
        grow(_mm_setr_ps(quad[0], quad[1], quad[stride_], quad[stride_ + 1]),
             _mm_setr_ps(quad[2 * stride_], quad[2 * stride_ + 1], quad[3 * stride_], quad[3 * stride_ + 1]));
    }

    // The same, given x, y of corners 0 and 1, and of corners 2 and 3.
    void grow(__m128 p01, __m128 p23) {
        if (!has_) {
            lo_ = hi_ = _mm_movelh_ps(p01, p01);
            has_ = true;
        }
        lo_ = _mm_min_ps(p23, _mm_min_ps(p01, lo_));
        hi_ = _mm_max_ps(p23, _mm_max_ps(p01, hi_));
    }

    void finish(QuadBounds& bounds) const {
        // The aligned stores below need addresses that are multiples of 16.
        alignas(16) float lo[4], hi[4];
        _mm_store_ps(lo, lo_);
        _mm_store_ps(hi, hi_);
        bounds = {has_, std::min(lo[0], lo[2]), std::min(lo[1], lo[3]), std::max(hi[0], hi[2]),
                  std::max(hi[1], hi[3])};
    }

private:
    const Float* transforms_;
    size_t stride_;
    __m128 texture_, lo_, hi_;
    bool has_;
};
#else
class QuadCorners {
public:
    QuadCorners(const QuadSource& in, const QuadBounds& bounds) : in_(in), b_(bounds) {}

    // The plain counterpart, with the same corner order. Inputs are narrowed to float before the
    // arithmetic and not after it, since rounding at the end could give other values than the
    // vector form.
    template <int TransformStride> void write(float* out, const Float* rect, size_t q) {
        const float rx = static_cast<float>(rect[0]), ry = static_cast<float>(rect[1]);
        const float rw = static_cast<float>(rect[2]), rh = static_cast<float>(rect[3]);
        float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        if constexpr (TransformStride == 6) {
            const Float* m = in_.transforms + 6 * q;
            a = static_cast<float>(m[0]), b = static_cast<float>(m[1]), c = static_cast<float>(m[2]);
            d = static_cast<float>(m[3]), tx = static_cast<float>(m[4]), ty = static_cast<float>(m[5]);
        } else if constexpr (TransformStride == 2) {
            tx = static_cast<float>(in_.transforms[2 * q]),
            ty = static_cast<float>(in_.transforms[2 * q + 1]);
        }
        const float cx[4] = {0, rw, 0, rw}, cy[4] = {0, 0, rh, rh};
        const float tw = in_.textureWidth, th = in_.textureHeight;
        const float u0 = rx / tw, v0 = ry / th, u1 = (rx + rw) / tw, v1 = (ry + rh) / th;
        const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
        for (int k = 0; k < 4; ++k) {
            const float px = a * cx[k] + c * cy[k] + tx, py = b * cx[k] + d * cy[k] + ty;
            float* v = out + static_cast<size_t>(k) * in_.stride;
            v[0] = px, v[1] = py, v[2] = us[k], v[3] = vs[k];
            // The first corner of an empty box sets all four sides; comparing it with the stored
            // numbers would mix in meaningless ones.
            if (!b_.has) {
                b_ = {true, px, py, px, py};
                continue;
            }
            b_.minX = std::min(b_.minX, px), b_.maxX = std::max(b_.maxX, px);
            b_.minY = std::min(b_.minY, py), b_.maxY = std::max(b_.maxY, py);
        }
    }

    void grow(const float* quad) {
        for (size_t k = 0; k < 4; ++k) {
            const float px = quad[k * in_.stride], py = quad[k * in_.stride + 1];
            if (!b_.has) {
                b_ = {true, px, py, px, py};
                continue;
            }
            b_.minX = std::min(b_.minX, px), b_.maxX = std::max(b_.maxX, px);
            b_.minY = std::min(b_.minY, py), b_.maxY = std::max(b_.maxY, py);
        }
    }

    void finish(QuadBounds& bounds) const { bounds = b_; }

private:
    QuadSource in_;
    QuadBounds b_;
};
#endif

// Writes the corners of every quad whose rectangle exists from out on, each followed by what
// attributes(quad's first float, q) writes after its x, y, u, v; returns the end.
template <bool Indexed, int TransformStride, class Attributes>
float* writeQuadsOf(const QuadSource& in, float* out, QuadBounds& bounds, Attributes attributes) {
    QuadCorners corners(in, bounds);
    const size_t quadFloats = 4 * in.stride;
    for (size_t q = 0; q < in.quads; ++q) {
        size_t r = q;
        if constexpr (Indexed) {
            const Int i = in.indices[q];
            // A quad with an index out of range is left out without moving out, so the written
            // quads stay packed. q still counts it, so the transforms and attributes of the later
            // quads remain matched to them.
            if (i < 0 || static_cast<size_t>(i) >= in.rectCount) continue;
            r = static_cast<size_t>(i);
        }
        corners.template write<TransformStride>(out, in.rects + 4 * r, q);
        attributes(out, q);
        out += quadFloats;
    }
    corners.finish(bounds);
    return out;
}

template <int TransformStride, class Attributes>
float* writeQuadsWith(const QuadSource& in, float* out, QuadBounds& bounds, Attributes attributes) {
    // Whether there are indices, and which transform stride applies, is settled once per batch
    // through template arguments, so the loop over the quads does not test it again.
    if (in.indices) return writeQuadsOf<true, TransformStride>(in, out, bounds, attributes);
    return writeQuadsOf<false, TransformStride>(in, out, bounds, attributes);
}

template <class Attributes>
float* writeQuads(const QuadSource& in, float* out, QuadBounds& bounds, Attributes attributes) {
    switch (in.transformStride) {
    case 6:
        return writeQuadsWith<6>(in, out, bounds, attributes);
    case 2:
        return writeQuadsWith<2>(in, out, bounds, attributes);
    default:
        return writeQuadsWith<0>(in, out, bounds, attributes);
    }
}

// The four corners' values of a one-component attribute, to v, v + stride, ...
inline void writeScalars(float* v, const Float* src, size_t stride) {
#if defined(__SSE2__)
    // Two doubles are narrowed at a time; the shuffles bring the second of each pair into the lane
    // that the single store writes.
    const __m128 a01 = _mm_cvtpd_ps(_mm_loadu_pd(src)), a23 = _mm_cvtpd_ps(_mm_loadu_pd(src + 2));
    _mm_store_ss(v, a01);
    _mm_store_ss(v + stride, _mm_shuffle_ps(a01, a01, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_store_ss(v + 2 * stride, a23);
    _mm_store_ss(v + 3 * stride, _mm_shuffle_ps(a23, a23, _MM_SHUFFLE(1, 1, 1, 1)));
#else
    for (size_t k = 0; k < 4; ++k)
        v[k * stride] = static_cast<float>(src[k]);
#endif
}

// The four corners' values of a four-component attribute (16 values), to v, v + stride, ...
inline void writeFours(float* v, const Float* src, size_t stride) {
    // Source values are packed corner after corner, four each, while the targets lie a whole
    // vertex apart.
    for (size_t k = 0; k < 4; ++k, v += stride, src += 4) {
#if defined(__SSE2__)
        _mm_storeu_ps(v, _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(src)), _mm_cvtpd_ps(_mm_loadu_pd(src + 2))));
#else
        for (size_t e = 0; e < 4; ++e)
            v[e] = static_cast<float>(src[e]);
#endif
    }
}

#if defined(__SSE2__)
// Copies quads of Stride floats a corner whose layout the canvas keeps, dividing the texture
// edges into coordinates, and grows the bounds as QuadCorners::write does.
template <size_t Stride>
void copySameLayout(const float* in, float* out, size_t quads, __m128 divisor, QuadCorners& bounds) {
    for (size_t q = 0; q < quads; ++q, in += 4 * Stride, out += 4 * Stride) {
        __m128 corner[4];
        for (size_t k = 0; k < 4; ++k) {
            // The divisor is 1, 1, width, height, so one division leaves x and y as they are and
            // turns the texture edges into coordinates. Floats from the fifth on are copied
            // unchanged.
            corner[k] = _mm_div_ps(_mm_loadu_ps(in + k * Stride), divisor);
            _mm_storeu_ps(out + k * Stride, corner[k]);
            for (size_t e = 4; e < Stride; ++e)
                out[k * Stride + e] = in[k * Stride + e];
        }
        bounds.grow(_mm_movelh_ps(corner[0], corner[1]), _mm_movelh_ps(corner[2], corner[3]));
    }
}
#endif

} // namespace

// Prepares the state and command for a batch of quads on the current fill, and returns false for
// fills other than bitmap and shader. Attributes are laid out behind x, y, u, v in the order of
// the shader's parameters. It leaves two work lists for the caller: corners_ for values a
// parameter holds itself, supplied_ for those found in the caller's vertices. Callers flush the
// path first, since a flush can append fills and vertices.
bool Graphics::beginQuads(size_t quads, std::span<const CornerParameter> perCorner, Command& cmd) {
    if (fills_.empty()) return false;
    const Fill& fill = fills_.back();
    if (fill.kind != FillKind::Shader && fill.kind != FillKind::Bitmap) return false;
    // Read before newState, which raises statesUsed_; the command keeps this index.
    int stateIndex = static_cast<int>(statesUsed_);
    ShaderState& state = newState();
    int stride = 4;
    size_t uniformsUsed = 0;
    corners_.clear();
    supplied_.clear();
    // A parameter the caller wrote per corner is taken from its vertices.
    auto supplies = [&](const ShaderParameter& p) {
        for (const CornerParameter& c : perCorner) {
            // Matched by the parameter object itself and by component count. On a mismatch the
            // caller's entry is ignored and the parameter's own values are used instead.
            if (c.parameter != &p || c.components != p.components) continue;
            state.arrayAttributes.push_back({p.index, stride});
            supplied_.push_back({c.offset, stride, c.components});
            // Each attribute moves the next one along. One, four and four components land at
            // offsets 4, 5 and 9 and give a stride of 13.
            stride += p.components;
            return true;
        }
        return false;
    };
    if (fill.kind == FillKind::Bitmap) {
        state.textures.push_back({fill.bitmap, fill.smooth ? TextureFilter::LINEAR : TextureFilter::NEAREST,
                                  fill.repeat ? TextureWrap::REPEAT : TextureWrap::CLAMP});
        // At least 1, because texture edges are divided by these sizes.
        state.textureWidth = static_cast<float>(std::max(1, fill.bitmap->width));
        state.textureHeight = static_cast<float>(std::max(1, fill.bitmap->height));
    } else {
        GraphicsShader& sh = *fill.shader;
        state.shader = fill.shader;
        state.sourceVersion = sh.sourceVersion();
        for (const auto& in : sh.inputs())
            state.textures.push_back({in->input, in->filter, in->wrap});
        // Texture coordinates are scaled by one input: the shader's bitmap if it has one, else its
        // first input. If that is missing or disposed the size stays 1.
        const ShaderInput* main =
            sh.bitmap ? sh.bitmap.get() : (sh.inputs().empty() ? nullptr : sh.inputs().front().get());
        if (main && main->input && !main->input->disposed()) {
            state.textureWidth = static_cast<float>(main->input->width);
            state.textureHeight = static_cast<float>(main->input->height);
        }
        for (const auto& p : sh.parameters()) {
            const ShaderParameter::Kind kind = p->kind();
            if (p->isAttribute) {
                if (kind != ShaderParameter::Kind::FLOAT) continue;
                const auto& values = static_cast<const ShaderParameterFloat&>(*p).value;
                // Four corners per quad: 100 quads of a one-component attribute need 400 values.
                // With fewer than that, the first values serve as one constant for the whole
                // batch, and components without a value are 0.
                size_t need = quads * 4 * static_cast<size_t>(p->components);
                if (supplies(*p)) continue;
                if (values.size() >= need) {
                    state.arrayAttributes.push_back({p->index, stride});
                    // Only a pointer to the parameter's values is kept, so they must not change
                    // before the calling draw method has copied them.
                    corners_.push_back({values.data(), p->components, stride});
                    stride += p->components;
                } else {
                    ShaderState::ConstAttribute c{p->index, {0, 0, 0, 0}};
                    for (int k = 0; k < std::min(4, p->components); ++k)
                        if (static_cast<size_t>(k) < values.size())
                            c.value[k] = static_cast<float>(values[k]);
                    state.constAttributes.push_back(c);
                }
                continue;
            }
            // Entries from an earlier batch are refilled in place, and new ones are added only
            // when those run out.
            if (uniformsUsed == state.uniforms.size()) state.uniforms.emplace_back();
            ShaderState::Uniform& u = state.uniforms[uniformsUsed++];
            u.parameter = p->index;
            u.floats.clear();
            u.ints.clear();
            if (kind == ShaderParameter::Kind::FLOAT) {
                const auto& values = static_cast<const ShaderParameterFloat&>(*p).value;
                u.floats.assign(values.begin(), values.end());
            } else if (kind == ShaderParameter::Kind::BOOL) {
                for (bool b : static_cast<const ShaderParameterBool&>(*p).value)
                    u.ints.push_back(b ? 1 : 0);
            } else if (kind == ShaderParameter::Kind::INT) {
                const auto& values = static_cast<const ShaderParameterInt&>(*p).value;
                u.ints.assign(values.begin(), values.end());
            }
        }
    }
    // Cuts off entries that a previous, larger batch left in this slot, which would otherwise pass
    // as values of this one.
    state.uniforms.resize(uniformsUsed);

    cmd.kind = CommandKind::Quads;
    cmd.fill = static_cast<int>(fills_.size()) - 1;
    cmd.blend = blendOverride_;
    cmd.first = vertices_.size();
    cmd.stride = stride;
    cmd.hasUV = true;
    cmd.shaderState = stateIndex;

    return true;
}

void Graphics::drawQuads(const std::vector<Float>& rects, const std::vector<Int>* indices,
                         const std::vector<Float>* transforms) {
    flushPath();
    size_t rectCount = rects.size() / 4;
    // With indices there is one quad per index, so a rectangle may be drawn several times or not
    // at all.
    size_t quads = indices ? indices->size() : rectCount;
    if (quads == 0) return;
    Command cmd;
    if (!beginQuads(quads, {}, cmd)) return;
    const ShaderState& state = states_[static_cast<size_t>(cmd.shaderState)];
    const int stride = cmd.stride;

    QuadSource in{
        rects.data(),       rectCount,           indices ? indices->data() : nullptr, quads, nullptr, 0,
        state.textureWidth, state.textureHeight, static_cast<size_t>(stride)};
    if (transforms) {
        in.transforms = transforms->data();
        // The length decides the form: for 10 quads, 60 or more values are read as full matrices,
        // 20 to 59 as x, y offsets, and fewer are ignored. Six is tested first because such a list
        // would also pass the test for two.
        if (transforms->size() >= quads * 6)
            in.transformStride = 6;
        else if (transforms->size() >= quads * 2)
            in.transformStride = 2;
    }
    // Room for every quad, written in place; skipped quads are cut off the end afterwards.
    vertices_.resize(cmd.first + quads * 4 * in.stride);
    // Taken after the resize, which may move the vertices to new memory.
    float* const begin = vertices_.data() + cmd.first;
    // The batch continues from the bounds so far and hands them back at the end, so earlier
    // drawing stays included.
    QuadBounds bounds{hasBounds_, minX_, minY_, maxX_, maxY_};
    const size_t floats = in.stride;
    float* end;
    if (corners_.empty()) {
        end = writeQuads(in, begin, bounds, [](float*, size_t) {});
    } else if (corners_.size() == 1 && corners_[0].components == 1) {
        // The usual batch: one value (an alpha) per corner.
        const Float* values = corners_[0].values;
        end = writeQuads(in, begin, bounds, [values, floats](float* quad, size_t q) {
            writeScalars(quad + 4, values + 4 * q, floats);
        });
    } else if (corners_.size() == 3 && corners_[0].components == 1 && corners_[1].components == 4 &&
               corners_[2].components == 4) {
        // A coloured batch: an alpha, a colour multiplier and a colour offset per corner.
        const Float *alphas = corners_[0].values, *first = corners_[1].values, *second = corners_[2].values;
        end = writeQuads(in, begin, bounds, [alphas, first, second, floats](float* quad, size_t q) {
            writeScalars(quad + 4, alphas + 4 * q, floats);
            writeFours(quad + 5, first + 16 * q, floats);
            writeFours(quad + 9, second + 16 * q, floats);
        });
    } else {
        // The general case: attributes follow one another from float 4 on, in the order of
        // corners_. That matches the offsets beginQuads gave out, because no caller-supplied
        // attributes lie between them here.
        const CornerValues* first = corners_.data();
        const CornerValues* last = first + corners_.size();
        end = writeQuads(in, begin, bounds, [first, last, floats](float* quad, size_t q) {
            float* v = quad + 4;
            for (const CornerValues* p = first; p != last; ++p) {
                const size_t n = static_cast<size_t>(p->components);
                const Float* src = p->values + 4 * q * n;
                if (n == 1)
                    writeScalars(v, src, floats);
                else if (n == 4)
                    writeFours(v, src, floats);
                else
                    for (size_t k = 0; k < 4; ++k)
                        for (size_t e = 0; e < n; ++e)
                            v[k * floats + e] = static_cast<float>(src[k * n + e]);
                v += n;
            }
        });
    }
    hasBounds_ = bounds.has;
    minX_ = bounds.minX, minY_ = bounds.minY, maxX_ = bounds.maxX, maxY_ = bounds.maxY;
    // Skipped quads wrote nothing, so the unused room is cut off the end. If all were skipped the
    // count is 0 and no command is added.
    vertices_.resize(static_cast<size_t>(end - vertices_.data()));
    cmd.vertexCount = static_cast<size_t>(end - begin) / in.stride;
    if (cmd.vertexCount) {
        commands_.push_back(cmd);
        changed();
    }
}

// Writes a quad's four corners in the form drawQuadVertices takes. The texture edges stay in
// pixels, as that method divides them by the texture's size. Unlike the batch writers it needs a
// full matrix of six values in m, and stride must be at least 4.
void Graphics::quadCorners(float* out, size_t stride, const Float* rect, const Float* m) {
    // The operations of QuadCorners::write, in the same order, less the texture division.
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 xy = _mm_cvtpd_ps(_mm_loadu_pd(rect));
    const __m128 wh = _mm_cvtpd_ps(_mm_loadu_pd(rect + 2));
    __m128 ab = _mm_cvtpd_ps(_mm_loadu_pd(m));
    __m128 cd = _mm_cvtpd_ps(_mm_loadu_pd(m + 2));
    __m128 t = _mm_cvtpd_ps(_mm_loadu_pd(m + 4));
    ab = _mm_movelh_ps(ab, ab);
    cd = _mm_movelh_ps(cd, cd);
    t = _mm_movelh_ps(t, t);
    const __m128 cx = _mm_shuffle_ps(zero, wh, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 cy = _mm_shuffle_ps(wh, wh, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 abx = _mm_mul_ps(ab, cx);
    const __m128 p01 = _mm_add_ps(_mm_add_ps(abx, _mm_mul_ps(cd, zero)), t);
    const __m128 p23 = _mm_add_ps(_mm_add_ps(abx, _mm_mul_ps(cd, cy)), t);
    const __m128 edges = _mm_add_ps(_mm_movelh_ps(xy, xy), _mm_movelh_ps(_mm_set1_ps(-0.0f), wh));
    const __m128 uv01 = _mm_shuffle_ps(edges, edges, _MM_SHUFFLE(1, 2, 1, 0));
    const __m128 uv23 = _mm_shuffle_ps(edges, edges, _MM_SHUFFLE(3, 2, 3, 0));
    _mm_storeu_ps(out, _mm_movelh_ps(p01, uv01));
    _mm_storeu_ps(out + stride, _mm_movehl_ps(uv01, p01));
    _mm_storeu_ps(out + 2 * stride, _mm_movelh_ps(p23, uv23));
    _mm_storeu_ps(out + 3 * stride, _mm_movehl_ps(uv23, p23));
#else
    const float rx = static_cast<float>(rect[0]), ry = static_cast<float>(rect[1]);
    const float rw = static_cast<float>(rect[2]), rh = static_cast<float>(rect[3]);
    const float a = static_cast<float>(m[0]), b = static_cast<float>(m[1]), c = static_cast<float>(m[2]);
    const float d = static_cast<float>(m[3]), tx = static_cast<float>(m[4]), ty = static_cast<float>(m[5]);
    const float cx[4] = {0, rw, 0, rw}, cy[4] = {0, 0, rh, rh};
    const float us[4] = {rx, rx + rw, rx, rx + rw}, vs[4] = {ry, ry, ry + rh, ry + rh};
    for (size_t k = 0; k < 4; ++k) {
        float* v = out + k * stride;
        v[0] = a * cx[k] + c * cy[k] + tx, v[1] = b * cx[k] + d * cy[k] + ty, v[2] = us[k], v[3] = vs[k];
    }
#endif
}

// Takes ready corners from the caller: x, y, the texture edges in pixels, then further values that
// perCorner describes. The stride counts the caller's floats per corner and may differ from the
// one beginQuads works out for the shader, in which case the values are moved to their new places.
// Floats beyond the last whole quad are ignored.
void Graphics::drawQuadVertices(std::span<const float> vertices, size_t stride,
                                std::span<const CornerParameter> perCorner) {
    flushPath();
    if (stride < 4) return;
    const size_t quads = vertices.size() / (4 * stride);
    if (quads == 0) return;
    Command cmd;
    if (!beginQuads(quads, perCorner, cmd)) return;
    const ShaderState& state = states_[static_cast<size_t>(cmd.shaderState)];
    const size_t floats = static_cast<size_t>(cmd.stride);
    vertices_.resize(cmd.first + quads * 4 * floats);
    float* out = vertices_.data() + cmd.first;
    const float* in = vertices.data();
    const float textureWidth = state.textureWidth, textureHeight = state.textureHeight;
    const QuadSource source{nullptr, 0, nullptr, quads, nullptr, 0, textureWidth, textureHeight, floats};
    QuadCorners bounds(source, {hasBounds_, minX_, minY_, maxX_, maxY_});
    // The usual batch: the caller's corners are laid out as the canvas takes them.
    bool sameLayout = corners_.empty() && floats == stride;
    for (const Supplied& s : supplied_)
        sameLayout = sameLayout && s.from == s.to;
#if defined(__SSE2__)
    const __m128 divisor = _mm_setr_ps(1, 1, textureWidth, textureHeight); // x, y stay exact
    // The engine's plain and coloured batches.
    const bool copied = sameLayout && (stride == 5 || stride == 13);
    if (stride == 5 && copied)
        copySameLayout<5>(in, out, quads, divisor, bounds);
    else if (copied)
        copySameLayout<13>(in, out, quads, divisor, bounds);
#else
    const bool copied = false;
#endif
    // Does nothing when the batch was copied above. Here in advances corner by corner and out quad
    // by quad, since the two strides can differ.
    for (size_t q = 0; !copied && q < quads; ++q, out += 4 * floats) {
        for (size_t k = 0; k < 4; ++k, in += stride) {
            float* v = out + k * floats;
#if defined(__SSE2__)
            _mm_storeu_ps(v, _mm_div_ps(_mm_loadu_ps(in), divisor));
#else
            v[0] = in[0], v[1] = in[1], v[2] = in[2] / textureWidth, v[3] = in[3] / textureHeight;
#endif
            if (sameLayout) {
                std::copy(in + 4, in + stride, v + 4);
                continue;
            }
            for (const Supplied& s : supplied_)
                std::copy(in + s.from, in + s.from + s.components, v + s.to);
        }
        // Values a parameter holds itself, as drawQuads takes them.
        for (const CornerValues& c : corners_) {
            const size_t n = static_cast<size_t>(c.components);
            const Float* src = c.values + 4 * q * n;
            for (size_t k = 0; k < 4; ++k)
                for (size_t e = 0; e < n; ++e)
                    out[k * floats + static_cast<size_t>(c.offset) + e] = static_cast<float>(src[k * n + e]);
        }
        // Done once the quad is complete; it reads x and y back from the written corners.
        bounds.grow(out);
    }
    QuadBounds grown{};
    bounds.finish(grown);
    hasBounds_ = grown.has;
    minX_ = grown.minX, minY_ = grown.minY, maxX_ = grown.maxX, maxY_ = grown.maxY;
    // No quad is skipped here, unlike in drawQuads, so the count follows directly from the number
    // of quads.
    cmd.vertexCount = quads * 4;
    commands_.push_back(cmd);
    changed();
}

void Graphics::drawTriangles(const std::vector<Float>& verts, const std::vector<Int>* indices,
                             const std::vector<Float>* uvtData, TriangleCulling culling) {
    flushPath();
    if (fills_.empty() || fills_.back().kind == FillKind::None) return;
    size_t nv = verts.size() / 2;
    size_t uvStride = 0;
    // Three values per vertex are assumed only if the length is exactly three times the vertex
    // count, else two. For 4 vertices, 12 values mean stride 3 and 8 mean stride 2; fewer than 8
    // are dropped by the next check, and the triangles then have no coordinates.
    if (uvtData && nv)
        uvStride = uvtData->size() >= nv * 3 && uvtData->size() % 3 == 0 && uvtData->size() / 3 == nv ? 3 : 2;
    if (uvtData && uvtData->size() < nv * uvStride) uvStride = 0;
    Command cmd;
    cmd.kind = CommandKind::Triangles;
    cmd.fill = static_cast<int>(fills_.size()) - 1;
    cmd.blend = blendOverride_;
    cmd.first = vertices_.size();
    cmd.hasUV = uvStride != 0;
    // Rounded down to whole triangles: 8 indices give 6, so the last two are ignored.
    size_t count = indices ? indices->size() / 3 * 3 : nv / 3 * 3;
    for (size_t i = 0; i + 2 < count; i += 3) {
        size_t ix[3];
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            Int v = indices ? (*indices)[i + k] : static_cast<Int>(i + k);
            if (v < 0 || static_cast<size_t>(v) >= nv) ok = false;
            // A negative index is raised to 0 just to keep the conversion in range; ok is already
            // false and the triangle is skipped.
            ix[k] = static_cast<size_t>(std::max(0, v));
        }
        if (!ok) continue;
        if (culling != TriangleCulling::NONE) {
            // Culling looks at the winding of the points as given, before any matrix is applied.
            // Triangles with no area have z = 0 and pass both tests.
            float z = cross(static_cast<float>(verts[2 * ix[0]]), static_cast<float>(verts[2 * ix[0] + 1]),
                            static_cast<float>(verts[2 * ix[1]]), static_cast<float>(verts[2 * ix[1] + 1]),
                            static_cast<float>(verts[2 * ix[2]]), static_cast<float>(verts[2 * ix[2] + 1]));
            if (culling == TriangleCulling::POSITIVE && z > 0) continue;
            if (culling == TriangleCulling::NEGATIVE && z < 0) continue;
        }
        for (size_t k : ix) {
            float u = 0, v = 0;
            if (uvStride) {
                u = static_cast<float>((*uvtData)[uvStride * k]);
                v = static_cast<float>((*uvtData)[uvStride * k + 1]);
            }
            pushVertex(static_cast<float>(verts[2 * k]), static_cast<float>(verts[2 * k + 1]), u, v);
        }
    }
    cmd.vertexCount = (vertices_.size() - cmd.first) / 4;
    if (cmd.vertexCount) {
        commands_.push_back(cmd);
        changed();
    }
}

// Gives the box around all recorded vertices, which includes the width and caps of strokes. When
// nothing has been drawn it returns false and leaves out untouched.
bool Graphics::bounds(Rectangle& out) const {
    settle();
    if (!hasBounds_) return false;
    out.setTo(minX_, minY_, maxX_ - minX_, maxY_ - minY_);
    return true;
}

bool Graphics::hitTest(Float x, Float y, bool shapeFlag) const {
    settle();
    // The box is a cheap first test and, without shapeFlag, the whole answer. Its edges count as
    // hits.
    if (!hasBounds_ || x < minX_ || y < minY_ || x > maxX_ || y > maxY_) return false;
    if (!shapeFlag) return true;
    float px = static_cast<float>(x), py = static_cast<float>(y);
    for (const Command& c : commands_) {
        const float* v = vertices_.data() + c.first;
        size_t s = static_cast<size_t>(c.stride);
        if (c.kind == CommandKind::Triangles) {
            // Only the geometry counts: a triangle with a transparent fill is hit as well.
            for (size_t i = 0; i + 2 < c.vertexCount; i += 3)
                if (inTriangle(px, py, v + i * s, v + (i + 1) * s, v + (i + 2) * s)) return true;
        } else {
            // Corners 0, 1, 2 and 1, 3, 2 are the same two triangles that rasterize paints, so the
            // hit area matches the painted quad.
            for (size_t i = 0; i + 3 < c.vertexCount; i += 4)
                if (inTriangle(px, py, v + i * s, v + (i + 1) * s, v + (i + 2) * s) ||
                    inTriangle(px, py, v + (i + 1) * s, v + (i + 3) * s, v + (i + 2) * s))
                    return true;
        }
    }
    return false;
}

// Software raster ---------------------------------------------------------------------------

namespace {

struct RasterContext {
    BitmapData* target;
    uint32_t* out; // the target's pixels, made writable once for the whole raster
    const ColorTransform* ct;
    BlendMode blend;
    // x1 and y1 are exclusive.
    Int x0, y0, x1, y1; // pixel area allowed
};

// Wraps a texel coordinate of any size into 0 .. size - 1.
Int wrapTexel(double t, Int size) {
    // fmod keeps the sign of its first argument, so negative results are moved up by one size: for
    // size 4, texel -1 becomes 3 and -5 also becomes 3.
    const double m = std::fmod(std::floor(t), size);
    return static_cast<Int>(m < 0 ? m + size : m);
}

uint32_t sampleBitmap(const BitmapData& bd, float u, float v, bool repeat) {
    if (bd.disposed() || bd.width <= 0) return 0;
    const double fx = static_cast<double>(u) * bd.width, fy = static_cast<double>(v) * bd.height;
    // Tested before the coordinates are wrapped or clamped, since a NaN or an infinity has no
    // texel. The result is then transparent black.
    if (!std::isfinite(fx) || !std::isfinite(fy)) return 0;
    if (repeat) return bd.getPixel32(wrapTexel(fx, bd.width), wrapTexel(fy, bd.height));
    // Takes the nearest texel without blending neighbours. Outside the bitmap the edge texel is
    // repeated.
    return bd.getPixel32(rt::clampToInt(std::floor(fx), 0, bd.width - 1),
                         rt::clampToInt(std::floor(fy), 0, bd.height - 1));
}

// Calls shade(b0, b1, b2) with barycentric weights for every pixel centre inside the
// triangle (top-left rule, so shared edges are painted once).
template <class Shade>
void rasterTriangle(const RasterContext& rc, const float* p0, const float* p1, const float* p2, Shade shade) {
    float area = cross(p0[0], p0[1], p1[0], p1[1], p2[0], p2[1]);
    // A triangle without area has no inside, and the weights below would be divided by zero.
    if (area == 0 || !std::isfinite(area)) return;
    // Wound the other way: walk it as p0, p2, p1 and hand the weights back in the caller's order.
    bool flipped = area < 0;
    if (flipped) {
        std::swap(p1, p2);
        area = -area;
    }
    float minx = std::min({p0[0], p1[0], p2[0]}), maxx = std::max({p0[0], p1[0], p2[0]});
    float miny = std::min({p0[1], p1[1], p2[1]}), maxy = std::max({p0[1], p1[1], p2[1]});
    // The loops cover the triangle's box cut to the allowed area. From x 1.2 to 3.7 the columns 1,
    // 2 and 3 are tried, since x1 = 4 is exclusive.
    Int x0 = std::max(rc.x0, rt::clampToInt(std::floor(minx)));
    Int x1 = std::min(rc.x1, rt::clampToInt(std::ceil(maxx)));
    Int y0 = std::max(rc.y0, rt::clampToInt(std::floor(miny)));
    Int y1 = std::min(rc.y1, rt::clampToInt(std::ceil(maxy)));
    auto topLeft = [](const float* a, const float* b) {
        // With the winding made positive and y growing downwards, a top edge runs towards +x and a
        // left edge runs towards smaller y.
        float ex = b[0] - a[0], ey = b[1] - a[1];
        return (ey == 0 && ex > 0) || ey < 0;
    };
    bool tl0 = topLeft(p1, p2), tl1 = topLeft(p2, p0), tl2 = topLeft(p0, p1);
    for (Int y = y0; y < y1; ++y)
        for (Int x = x0; x < x1; ++x) {
            float cx = x + 0.5f, cy = y + 0.5f;
            // Each weight belongs to the corner opposite its edge and is twice the area of the
            // triangle between that edge and the pixel centre, so divided by area the three add up
            // to 1.
            float w0 = cross(p1[0], p1[1], p2[0], p2[1], cx, cy);
            float w1 = cross(p2[0], p2[1], p0[0], p0[1], cx, cy);
            float w2 = cross(p0[0], p0[1], p1[0], p1[1], cx, cy);
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            // A centre exactly on an edge is kept only for top and left edges. Two neighbours walk
            // their shared edge in opposite directions, so just one of them keeps it, and a
            // half-transparent fill is not blended twice there.
            if ((w0 == 0 && !tl0) || (w1 == 0 && !tl1) || (w2 == 0 && !tl2)) continue;
            uint32_t color =
                flipped ? shade(w0 / area, w2 / area, w1 / area) : shade(w0 / area, w1 / area, w2 / area);
            if (rc.ct) color = rc.ct->apply(color);
            BitmapData::blend(rc.out[static_cast<size_t>(y) * rc.target->width + x], color, rc.blend,
                              rc.target->transparent);
        }
}

} // namespace

// Plays the commands into target in drawing order. The matrix m takes the drawing's coordinates to
// target pixels, and both clip and the target's size limit what is touched. Shader programs are
// not run: a shader fill paints its image as a plain bitmap.
void Graphics::rasterize(BitmapData& target, const Matrix& m, const ColorTransform* ct, BlendMode blend,
                         const Rectangle* clip, bool) const {
    settle();
    if (target.disposed()) return;
    PixelRect area{0, 0, target.width, target.height};
    if (clip) area = area.intersect(PixelRect::of(*clip));
    if (area.empty()) area = {};
    // Inside the target, so the edges fit in an Int again.
    RasterContext rc{&target,
                     target.mutablePixels(),
                     ct && !ct->isIdentity() ? ct : nullptr,
                     blend,
                     static_cast<Int>(area.x0),
                     static_cast<Int>(area.y0),
                     static_cast<Int>(area.x1),
                     static_cast<Int>(area.y1)};
    for (const Command& c : commands_) {
        const Fill& fill = fills_[static_cast<size_t>(c.fill)];
        // A blend mode recorded with the command goes before the one passed in.
        BlendMode mode = c.blend.value_or(blend);
        RasterContext local = rc;
        local.blend = mode;
        Matrix fillInv = fill.matrix;
        // The fill's matrix leads from fill space to the drawing's space; shading needs the way
        // back, from a painted point to its place in the gradient or bitmap.
        fillInv.invert();
        const float* v = vertices_.data() + c.first;
        size_t s = static_cast<size_t>(c.stride);
        auto mapped = [&](size_t i, float out[4]) {
            const float* p = v + i * s;
            out[0] = static_cast<float>(m.mapX(p[0], p[1]));
            out[1] = static_cast<float>(m.mapY(p[0], p[1]));
            out[2] = p[0];
            out[3] = p[1];
        };
        auto shadeAt = [&](size_t i0, size_t i1, size_t i2) {
            const float *a = v + i0 * s, *b = v + i1 * s, *cc = v + i2 * s;
            // a, b and cc are captured by value because they are locals of shadeAt, which has
            // returned by the time the shading runs. The rest lives as long as this pass of the
            // command loop.
            return [&, a, b, cc](float w0, float w1, float w2) -> uint32_t {
                float lx = a[0] * w0 + b[0] * w1 + cc[0] * w2, ly = a[1] * w0 + b[1] * w1 + cc[1] * w2;
                float u = a[2] * w0 + b[2] * w1 + cc[2] * w2, vv = a[3] * w0 + b[3] * w1 + cc[3] * w2;
                switch (fill.kind) {
                case FillKind::Solid:
                    return (static_cast<uint32_t>(std::lround(fill.alpha * 255)) << 24) | fill.color;
                case FillKind::Gradient: {
                    Float gx = fillInv.mapX(lx, ly), gy = fillInv.mapY(lx, ly);
                    // The gradient's own space runs from -819.2 to 819.2. Linear: gx = 0 gives t =
                    // 0.5 and ramp pixel 0.5 * 255 + 0.5 = 128. Radial: the distance from the
                    // centre is used, reaching 1 at 819.2. Past the ends the clamp holds the first
                    // or last pixel.
                    Float t = fill.gradientType == GradientType::RADIAL ? std::sqrt(gx * gx + gy * gy) / 819.2
                                                                        : (gx + 819.2) / 1638.4;
                    Int i = rt::clampToInt(t * 255 + 0.5, 0, 255);
                    return fill.bitmap->getPixel32(i, 0);
                }
                default: {
                    const BitmapData* bd = fill.bitmap.get();
                    bool repeat = fill.repeat;
                    // Quads use the first texture recorded in their state when they were drawn,
                    // not the one the shader's inputs hold now.
                    if (c.kind == CommandKind::Quads) {
                        const ShaderState& st = states_[static_cast<size_t>(c.shaderState)];
                        if (st.textures.empty() || !st.textures.front().bitmap) return 0;
                        bd = st.textures.front().bitmap.get();
                        repeat = st.textures.front().wrap == TextureWrap::REPEAT;
                    } else if (!bd && fill.shader && fill.shader->bitmap) {
                        bd = fill.shader->bitmap->input.get();
                    }
                    if (!bd) return 0;
                    // Without coordinates the painted point is taken back into bitmap pixels
                    // through the inverse matrix, then divided by the size, because sampleBitmap
                    // expects 0 .. 1 across the image.
                    if (!c.hasUV) {
                        u = static_cast<float>(fillInv.mapX(lx, ly) / std::max(1, bd->width));
                        vv = static_cast<float>(fillInv.mapY(lx, ly) / std::max(1, bd->height));
                    }
                    return sampleBitmap(*bd, u, vv, repeat);
                }
                }
            };
        };
        if (c.kind == CommandKind::Triangles) {
            for (size_t i = 0; i + 2 < c.vertexCount; i += 3) {
                float p0[4], p1[4], p2[4];
                mapped(i, p0), mapped(i + 1, p1), mapped(i + 2, p2);
                rasterTriangle(local, p0, p1, p2, shadeAt(i, i + 1, i + 2));
            }
        } else {
            for (size_t i = 0; i + 3 < c.vertexCount; i += 4) {
                float p[4][4];
                for (size_t k = 0; k < 4; ++k)
                    mapped(i + k, p[k]);
                // The vertex numbers given to shadeAt must be in the same order as the corners,
                // since the weights are matched to them by position.
                rasterTriangle(local, p[0], p[1], p[2], shadeAt(i, i + 1, i + 2));
                rasterTriangle(local, p[1], p[3], p[2], shadeAt(i + 1, i + 3, i + 2));
            }
        }
    }
    target.touch();
}

// Lays out a state's recorded values by parameter number. An entry stays null when the state has
// no uniform or constant for it, as with per-corner attributes. Integer and boolean values are
// turned into floats.
void RecordedValues::read(const GraphicsShader& shader, const Graphics::ShaderState& state) {
    const size_t count = shader.parameters().size();
    values.assign(count, nullptr);
    floats_.clear();
    at_.clear();
    for (const auto& u : state.uniforms) {
        if (u.parameter < 0 || static_cast<size_t>(u.parameter) >= count) continue;
        // Only the offset is noted for now, because floats_ may move while it still grows.
        at_.emplace_back(static_cast<size_t>(u.parameter), floats_.size());
        if (!u.floats.empty())
            floats_.insert(floats_.end(), u.floats.begin(), u.floats.end());
        else
            for (int v : u.ints)
                floats_.push_back(static_cast<float>(v));
        // One extra 0 after each uniform, so a uniform without values still points at an element
        // of its own.
        floats_.push_back(0);
    }
    // Pointed at once every value is in: the vector no longer moves.
    for (const auto& [parameter, at] : at_)
        values[parameter] = floats_.data() + at;
    // These entries point into state itself, so state must stay alive and unchanged while values
    // is in use. The uniform pointers last until the next read.
    for (const auto& a : state.constAttributes)
        if (a.parameter >= 0 && static_cast<size_t>(a.parameter) < count)
            values[static_cast<size_t>(a.parameter)] = a.value;
}

} // namespace display
