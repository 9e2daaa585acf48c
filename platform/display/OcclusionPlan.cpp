#include "platform/display/OcclusionPlan.h"

#include <algorithm>
#include <cmath>

#include "platform/display/BitmapData.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/GraphicsShader.h"
#include "platform/display/OcclusionPixels.h"
#include "platform/display/Stage.h"

// Sections: the walk, bounds, occluders.

namespace display {

using namespace occlusion;

namespace {

// Occluders smaller than this many pixels (or this share of a small stage) hide too little
// to pay for their checks.
constexpr int64_t kMinOccluderPixels = 128 * 128, kMinOccluderShare = 8;
// The largest occluders kept while walking back through the frame, and the largest covers
// (occluders and opaque bands) that draws are cut by.
constexpr size_t kMaxOccluders = 4, kMaxCovers = 16;
// Quads of one batch looked at for occluders: a batch of thousands of tiles holds none worth
// the time, and a cover is drawn with few others.
constexpr size_t kMaxOccluderQuads = 256;

// Blend modes that draw with the normal source-over equation (as the renderer's setBlend).
bool normalBlend(BlendMode mode) {
    return mode == BlendMode::NORMAL || mode == BlendMode::LAYER || mode == BlendMode::OVERLAY ||
           mode == BlendMode::HARDLIGHT || mode == BlendMode::DIFFERENCE;
}

} // namespace

// The walk -------------------------------------------------------------------------------

void OcclusionPlan::build(const Stage& stage, int width, int height, bool scissorClips) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
    scissorClips_ = scissorClips;
    draws_.clear();
    clips_.assign(1, Box{0, 0, width_, height_});
    hidden_.clear();
    hiddenCount_ = 0;
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    ColorTransform none;
    for (const auto& child : stage.children())
        walk(*child, identity, none, BlendMode::NORMAL, true);
    hidden_.assign(draws_.size(), false);
    cuts_.assign(draws_.size(), Pieces{});
    cutCount_ = 0;
    // Back from the last draw: each one inside an occluder drawn after it is hidden; one partly
    // under the covers drawn after it is cut to what they leave.
    occluders_.clear();
    covers_.clear();
    for (size_t i = draws_.size(); i-- > 0;) {
        const Draw& d = draws_[i];
        Box bounds;
        const bool bounded = d.certain && boundsOf(d, bounds);
        if (!occluders_.empty() && bounded &&
            std::any_of(occluders_.begin(), occluders_.end(),
                        [&](const Box& o) { return inside(bounds, o); })) {
            hidden_[i] = true;
            ++hiddenCount_;
            continue;
        }
        if (bounded && !covers_.empty()) cutDraw(i, bounds);
        if (hidden_[i]) continue;
        found_.clear();
        bands_.clear();
        occludersOf(d, found_);
        if (bounded && cuts_[i].count == 0 && found_.empty() && bands_.size() == 1 &&
            d.graphics->commands()[d.command].vertexCount == 4)
            splitAtBand(i, bounds, bands_[0]);
        for (const Box& o : found_) {
            keepLargest(occluders_, o, kMaxOccluders);
            keepLargest(covers_, o, kMaxCovers);
        }
        for (const Box& o : bands_)
            keepLargest(covers_, o, kMaxCovers);
    }
}

// As the renderer's renderObject: the same objects, in the same order, with the same
// transforms, colour transforms and blend modes.
void OcclusionPlan::walk(const DisplayObject& o, const double* parent, const ColorTransform& parentCt,
                         BlendMode inherited, bool certain) {
    if (!o.visible || o.alpha <= 0) return;
    const Matrix& local = o.localMatrix();
    // local then parent, as Matrix::concat
    const double world[6] = {local.a * parent[0] + local.b * parent[2],
                             local.a * parent[1] + local.b * parent[3],
                             local.c * parent[0] + local.d * parent[2],
                             local.c * parent[1] + local.d * parent[3],
                             local.tx * parent[0] + local.ty * parent[2] + parent[4],
                             local.tx * parent[1] + local.ty * parent[3] + parent[5]};
    ColorTransform ct;
    ct.copyFrom(parentCt);
    ct.concat(o.colorTransformValue());
    if (ct.alphaMultiplier <= 0 && ct.alphaOffset <= 0) return;
    const BlendMode blend = o.blendMode == BlendMode::NORMAL ? inherited : o.blendMode;
    certain = certain && o.filters.empty();
    double content[6];
    std::copy(world, world + 6, content);
    const Rectangle* sr = o.scrollRect.get();
    bool clipped = false;
    if (sr) {
        if (sr->width <= 0 || sr->height <= 0) return;
        content[4] = world[4] - sr->x * world[0] - sr->y * world[2];
        content[5] = world[5] - sr->x * world[1] - sr->y * world[3];
        // The renderer's scissor box where the rectangle stays axis-aligned; the stencil
        // otherwise, whose edges are not worked out here.
        const float w = static_cast<float>(sr->width), h = static_cast<float>(sr->height);
        const double x0 = world[4], x1 = world[4] + world[0] * w, y0 = world[5], y1 = world[5] + world[3] * h;
        if (scissorClips_ && world[1] == 0 && world[2] == 0 && std::isfinite(x0) && std::isfinite(x1) &&
            std::isfinite(y0) && std::isfinite(y1)) {
            const Box& outer = clips_.back();
            Box box{std::max(firstCentre(std::min(x0, x1), width_), outer[0]),
                    std::max(firstCentre(std::min(y0, y1), height_), outer[1]),
                    std::min(firstCentre(std::max(x0, x1), width_), outer[2]),
                    std::min(firstCentre(std::max(y0, y1), height_), outer[3])};
            clips_.push_back(box);
            clipped = true;
        } else {
            certain = false;
        }
    }
    Draw d;
    std::copy(content, content + 6, d.m);
    d.alphaMultiplier = ct.alphaMultiplier;
    d.alphaOffset = ct.alphaOffset;
    d.blend = blend;
    d.clip = clips_.back();
    d.certain = certain;
    Matrix placement;
    bool smooth = false;
    if (BitmapData* bd = o.contentBitmap(placement, smooth)) {
        Draw b = d;
        const double p[6] = {placement.a, placement.b, placement.c, placement.d, placement.tx, placement.ty};
        b.m[0] = p[0] * content[0] + p[1] * content[2];
        b.m[1] = p[0] * content[1] + p[1] * content[3];
        b.m[2] = p[2] * content[0] + p[3] * content[2];
        b.m[3] = p[2] * content[1] + p[3] * content[3];
        b.m[4] = p[4] * content[0] + p[5] * content[2] + content[4];
        b.m[5] = p[4] * content[1] + p[5] * content[3] + content[5];
        b.width = bd->width;
        b.height = bd->height;
        draws_.push_back(b);
    }
    if (const Graphics* g = o.contentGraphics()) {
        d.graphics = g;
        for (size_t k = 0, n = g->commands().size(); k < n; ++k) {
            d.command = k;
            draws_.push_back(d);
        }
    }
    if (o.isContainer())
        for (const auto& child : static_cast<const DisplayObjectContainer&>(o).children())
            walk(*child, content, ct, blend, certain);
    if (clipped) clips_.pop_back();
}

// Bounds ---------------------------------------------------------------------------------

// The pixels whose centres may fall inside the corners' box: every one a draw may touch.
bool OcclusionPlan::boundsOf(const Draw& d, Box& out) const {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    const auto add = [&](double x, double y) {
        const double sx = d.m[0] * x + d.m[2] * y + d.m[4], sy = d.m[1] * x + d.m[3] * y + d.m[5];
        x0 = std::min(x0, sx), x1 = std::max(x1, sx), y0 = std::min(y0, sy), y1 = std::max(y1, sy);
    };
    if (!d.graphics) {
        add(0, 0), add(d.width, 0), add(0, d.height), add(d.width, d.height);
    } else {
        const Graphics::Command& c = d.graphics->commands()[d.command];
        const size_t stride = c.kind == Graphics::CommandKind::Quads ? static_cast<size_t>(c.stride) : 4;
        const float* v = d.graphics->vertexData().data() + c.first;
        for (size_t k = 0; k < c.vertexCount; ++k, v += stride)
            add(v[0], v[1]);
    }
    if (!plain(d.m[4]) || !plain(d.m[5]) || !plain(x0) || !plain(x1) || !plain(y0) || !plain(y1))
        return false;
    out = {firstCentre(x0 - kSlack, width_), firstCentre(y0 - kSlack, height_),
           firstCentre(x1 + kSlack, width_) + 1, firstCentre(y1 + kSlack, height_) + 1};
    for (int k = 0; k < 2; ++k)
        out[2 + k] = std::min(out[2 + k], k == 0 ? width_ : height_);
    return true;
}

// Occluders ------------------------------------------------------------------------------

// The pixels whose centres lie surely inside the stage box (x0, y0)-(x1, y1), cut to the clip;
// false when that is too small to be worth keeping.
bool OcclusionPlan::pixelBox(double x0, double y0, double x1, double y1, const Box& clip, Box& out) const {
    if (!plain(x0) || !plain(x1) || !plain(y0) || !plain(y1)) return false;
    out = {std::max(firstCentre(x0 + kSlack, width_), clip[0]),
           std::max(firstCentre(y0 + kSlack, height_), clip[1]),
           std::min(firstCentre(x1 - kSlack, width_), clip[2]),
           std::min(firstCentre(y1 - kSlack, height_), clip[3])};
    return out[2] > out[0] && out[3] > out[1] &&
           area(out) >= std::min(kMinOccluderPixels, width_ * height_ / kMinOccluderShare);
}

void OcclusionPlan::occludersOf(const Draw& d, std::vector<Box>& out) {
    if (!d.graphics || !d.certain || !plain(d.m[4]) || !plain(d.m[5])) return;
    const Graphics::Command& c = d.graphics->commands()[d.command];
    if (!normalBlend(c.blend.value_or(d.blend))) return;
    if (c.kind == Graphics::CommandKind::Quads)
        quadOccluders(d, c, out);
    else
        fillOccluder(d, c, out);
}

// The texture a quad batch samples through the program's "bitmap" input, when the program is
// one that may keep opaque texels opaque; null otherwise.
const BitmapData* OcclusionPlan::quadTexture(const Graphics& g, const Graphics::Command& c, bool& smooth) {
    if (c.stride < 4) return nullptr;
    const Graphics::ShaderState& st = g.shaderState(c.shaderState);
    // Without a shader of its own, the framework's program: not known to keep opaque texels.
    const GraphicsShader* shader = st.shader.get();
    if (!shader || st.sourceVersion != shader->sourceVersion() || !shader->bitmap) return nullptr;
    const size_t input = static_cast<size_t>(shader->bitmap->index);
    if (input >= st.textures.size()) return nullptr;
    const Graphics::TextureBinding& texture = st.textures[input];
    const BitmapData* bitmap = texture.bitmap.get();
    if (!bitmap || bitmap->disposed() || texture.wrap != TextureWrap::CLAMP) return nullptr;
    smooth = texture.filter == TextureFilter::LINEAR;
    // Each parameter's value for a corner: its array in the vertex, its one value, or a
    // uniform's recorded values (as floats).
    recorded_.read(*shader, st);
    return bitmap;
}

// Whether each pixel the quad at v draws comes out opaque: the program keeps an opaque texel
// opaque at every corner, and every texel its samples read is opaque. quadTexture has set the
// parameters' values. read, when given, is set to the texels the samples read once the program
// is known to keep them opaque (it is left alone otherwise).
bool OcclusionPlan::quadOpaque(const Graphics& g, const Graphics::Command& c, const float* v,
                               const BitmapData& bitmap, bool smooth, const ShaderCorner& base,
                               PixelRect* read) {
    const size_t stride = static_cast<size_t>(c.stride);
    const float* k0 = v;
    const float* k3 = v + 3 * stride;
    // Corners in quad order: top left, top right, bottom left, bottom right of the source, whose
    // texture rectangle stays along the texture's axes.
    if (k0[3] != v[stride + 3] || v[2 * stride + 3] != k3[3] || k0[2] != v[2 * stride + 2] ||
        v[stride + 2] != k3[2])
        return false;
    const Graphics::ShaderState& st = g.shaderState(c.shaderState);
    const GraphicsShader& shader = *st.shader;
    const size_t count = shader.parameters().size();
    ShaderCorner corner = base;
    for (size_t k = 0; k < 4; ++k) {
        for (const auto& a : st.arrayAttributes)
            if (a.parameter >= 0 && static_cast<size_t>(a.parameter) < count)
                recorded_.values[static_cast<size_t>(a.parameter)] = v + k * stride + a.offset;
        corner.values = recorded_.values;
        if (!shader.keepsOpaque(corner)) return false;
    }
    // The texels the samples read: those the source rectangle touches, and with smoothing the
    // ring around it (the edge texels themselves where the clamp repeats them).
    const double tw = bitmap.width, th = bitmap.height;
    const double u0 = std::min(k0[2], k3[2]) * tw, u1 = std::max(k0[2], k3[2]) * tw;
    const double v0 = std::min(k0[3], k3[3]) * th, v1 = std::max(k0[3], k3[3]) * th;
    if (!std::isfinite(u0) || !std::isfinite(u1) || !std::isfinite(v0) || !std::isfinite(v1)) return false;
    const double grow = smooth ? 1 : 0;
    const PixelRect texels{static_cast<int64_t>(std::clamp(std::floor(u0 + kSlack) - grow, 0.0, tw)),
                           static_cast<int64_t>(std::clamp(std::floor(v0 + kSlack) - grow, 0.0, th)),
                           static_cast<int64_t>(std::clamp(std::ceil(u1 - kSlack) + grow, 0.0, tw)),
                           static_cast<int64_t>(std::clamp(std::ceil(v1 - kSlack) + grow, 0.0, th))};
    if (read) *read = texels;
    return bitmap.opaqueOver(texels);
}

// Each axis-aligned quad drawn opaque over texels all opaque.
void OcclusionPlan::quadOccluders(const Draw& d, const Graphics::Command& c, std::vector<Box>& out) {
    if (d.m[1] != 0 || d.m[2] != 0) return;
    bool smooth = false;
    const BitmapData* bitmap = quadTexture(*d.graphics, c, smooth);
    if (!bitmap) return;
    ShaderCorner corner;
    corner.alphaMultiplier = d.alphaMultiplier;
    corner.alphaOffset = d.alphaOffset;
    const size_t stride = static_cast<size_t>(c.stride);
    const float* v = d.graphics->vertexData().data() + c.first;
    const size_t corners = std::min(c.vertexCount, 4 * kMaxOccluderQuads);
    for (size_t q = 0; q + 4 <= corners; q += 4, v += 4 * stride) {
        const float* k0 = v;
        const float* k1 = v + stride;
        const float* k2 = v + 2 * stride;
        const float* k3 = v + 3 * stride;
        if (k0[1] != k1[1] || k2[1] != k3[1] || k0[0] != k2[0] || k1[0] != k3[0]) continue;
        Box box;
        const double xa = d.m[0] * k0[0] + d.m[4], xb = d.m[0] * k3[0] + d.m[4];
        const double ya = d.m[3] * k0[1] + d.m[5], yb = d.m[3] * k3[1] + d.m[5];
        if (!pixelBox(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb), d.clip, box))
            continue;
        PixelRect read{};
        if (quadOpaque(*d.graphics, c, v, *bitmap, smooth, corner, &read))
            out.push_back(box);
        else if (!read.empty())
            quadBand(d, v, stride, *bitmap, smooth, read, bands_);
    }
}

// A batch whose every pixel comes out opaque replaces what is under it under the normal blend,
// whatever the quads' turn: the renderer may then draw it without blending, which a software
// rasteriser does without reading the pixels below.
bool OcclusionPlan::drawsOpaque(const Graphics& g, const Graphics::Command& c, const ColorTransform& ct,
                                BlendMode blend) {
    if (c.kind != Graphics::CommandKind::Quads || c.vertexCount == 0 || c.vertexCount % 4 != 0 ||
        c.vertexCount > 4 * kMaxOccluderQuads || !normalBlend(c.blend.value_or(blend)))
        return false;
    bool smooth = false;
    const BitmapData* bitmap = quadTexture(g, c, smooth);
    if (!bitmap) return false;
    ShaderCorner corner;
    corner.alphaMultiplier = ct.alphaMultiplier;
    corner.alphaOffset = ct.alphaOffset;
    const size_t stride = static_cast<size_t>(c.stride);
    const float* v = g.vertexData().data() + c.first;
    for (size_t q = 0; q < c.vertexCount; q += 4, v += 4 * stride)
        if (!quadOpaque(g, c, v, *bitmap, smooth, corner)) return false;
    return true;
}

// An opaque solid rectangle: two triangles over the four corners of an axis-aligned box.
void OcclusionPlan::fillOccluder(const Draw& d, const Graphics::Command& c, std::vector<Box>& out) const {
    if (c.vertexCount != 6 || c.fill < 0) return;
    const Graphics::Fill& fill = d.graphics->fills()[static_cast<size_t>(c.fill)];
    if (fill.kind != Graphics::FillKind::Solid) return;
    // As the solid program works it out.
    const float a = std::clamp(fill.alpha * static_cast<float>(d.alphaMultiplier) +
                                   static_cast<float>(d.alphaOffset / 255),
                               0.0f, 1.0f);
    if (a != 1.0f) return;
    double xs[6], ys[6];
    const float* v = d.graphics->vertexData().data() + c.first;
    for (size_t k = 0; k < 6; ++k, v += 4) {
        xs[k] = d.m[0] * v[0] + d.m[2] * v[1] + d.m[4];
        ys[k] = d.m[1] * v[0] + d.m[3] * v[1] + d.m[5];
    }
    const double x0 = *std::min_element(xs, xs + 6), x1 = *std::max_element(xs, xs + 6);
    const double y0 = *std::min_element(ys, ys + 6), y1 = *std::max_element(ys, ys + 6);
    // Each triangle has three distinct corners of the box, and the corner each leaves out is
    // opposite the other's: then they meet along a diagonal and fill it.
    int missing[2] = {};
    for (int tri = 0; tri < 2; ++tri) {
        unsigned seen = 0;
        for (int k = 0; k < 3; ++k) {
            const double x = xs[tri * 3 + k], y = ys[tri * 3 + k];
            if ((x != x0 && x != x1) || (y != y0 && y != y1)) return;
            seen |= 1u << ((x == x1 ? 1 : 0) + (y == y1 ? 2 : 0));
        }
        if (__builtin_popcount(seen) != 3) return;
        missing[tri] = __builtin_ctz(~seen & 0xfu);
    }
    if ((missing[0] ^ missing[1]) != 3) return;
    Box box;
    if (pixelBox(x0, y0, x1, y1, d.clip, box)) out.push_back(box);
}

} // namespace display
