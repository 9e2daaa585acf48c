// Draws cut to what the covers drawn after them leave, and the covers that quads opaque only in
// part give: their longest band of opaque rows.

#include <algorithm>
#include <cmath>

#include "platform/display/BitmapData.h"
#include "platform/display/OcclusionPixels.h"
#include "platform/display/OcclusionPlan.h"

namespace display {

using namespace occlusion;

namespace {

// A cut that leaves out fewer pixels than this is not worth a scissor box of its own.
constexpr int64_t kMinTrimPixels = 64 * 64;
// Runs of opaque rows kept from frame to frame (the stage's layers find the same ones each
// frame); past this many the oldest is worked out again when asked for.
constexpr size_t kMaxRowRuns = 64;

} // namespace

bool OcclusionPlan::trimmed(size_t draw, Box& box) const {
    if (draw >= trimmed_.size() || !trimmed_[draw]) return false;
    box = trims_[draw];
    return true;
}

// Cuts the draw's pixels (bounds, cut to its clip) to what the covers after it leave; a draw
// they leave nothing of is hidden.
void OcclusionPlan::trimDraw(size_t draw, const Box& bounds) {
    const Box& clip = draws_[draw].clip;
    Box box{std::max(bounds[0], clip[0]), std::max(bounds[1], clip[1]), std::min(bounds[2], clip[2]),
            std::min(bounds[3], clip[3])};
    if (box[2] <= box[0] || box[3] <= box[1]) return;
    const int64_t before = area(box);
    // Cutting a side may let the covers reach past the sides next to it: a few rounds.
    for (int round = 0; round < 4; ++round) {
        bool cut = false;
        for (int axis = 0; axis < 2; ++axis)
            for (bool fromEnd : {false, true})
                cut = cutEdge(box, axis, fromEnd) || cut;
        if (!cut || box[2] <= box[0] || box[3] <= box[1]) break;
    }
    if (box[2] <= box[0] || box[3] <= box[1]) {
        hidden_[draw] = true;
        ++hiddenCount_;
        return;
    }
    if (before - area(box) < kMinTrimPixels) return;
    trims_[draw] = box;
    trimmed_[draw] = true;
    ++trimmedCount_;
}

// Cuts off the box's rows (axis 0) or columns (axis 1) at its start or end while the covers
// together paint every pixel of them; whether any went.
bool OcclusionPlan::cutEdge(Box& box, int axis, bool fromEnd) {
    // Along the line cut: span indices s0, s1; across it: e0, e1.
    const size_t s0 = axis == 0 ? 0 : 1, s1 = s0 + 2, e0 = axis == 0 ? 1 : 0, e1 = e0 + 2;
    bool cut = false;
    while (box[e0] < box[e1]) {
        const int64_t line = fromEnd ? box[e1] - 1 : box[e0];
        // The covers on the line, and how far all of them reach from it.
        int64_t reach = fromEnd ? box[e0] : box[e1];
        spans_.clear();
        for (const Box& c : covers_) {
            if (c[e0] > line || c[e1] <= line || c[s1] <= box[s0] || c[s0] >= box[s1]) continue;
            spans_.emplace_back(c[s0], c[s1]);
            reach = fromEnd ? std::max(reach, c[e0]) : std::min(reach, c[e1]);
        }
        std::sort(spans_.begin(), spans_.end());
        int64_t covered = box[s0];
        for (const auto& [from, to] : spans_) {
            if (from > covered) break;
            covered = std::max(covered, to);
        }
        if (covered < box[s1]) break;
        (fromEnd ? box[e1] : box[e0]) = reach;
        cut = true;
    }
    return cut;
}

// The longest run of rows first <= y < last of the texel box whose every texel is opaque.
bool OcclusionPlan::opaqueRows(const BitmapData& bitmap, const PixelRect& texels, int64_t& first,
                               int64_t& last) {
    const auto same = [&](const RowRun& r) {
        return r.serial == bitmap.serial() && r.version == bitmap.version() && r.texels.x0 == texels.x0 &&
               r.texels.y0 == texels.y0 && r.texels.x1 == texels.x1 && r.texels.y1 == texels.y1;
    };
    auto known = std::find_if(rowRuns_.begin(), rowRuns_.end(), same);
    if (known == rowRuns_.end()) {
        RowRun run{bitmap.serial(), bitmap.version(), texels, texels.y0, texels.y0};
        int64_t start = texels.y0;
        for (int64_t y = texels.y0; y <= texels.y1; ++y) {
            if (y < texels.y1 && bitmap.opaqueOver(PixelRect{texels.x0, y, texels.x1, y + 1})) continue;
            if (y - start > run.last - run.first) run.first = start, run.last = y;
            start = y + 1;
        }
        if (rowRuns_.size() >= kMaxRowRuns) rowRuns_.erase(rowRuns_.begin());
        rowRuns_.push_back(run);
        known = rowRuns_.end() - 1;
    }
    first = known->first;
    last = known->last;
    return first < last;
}

// The pixels of an axis-aligned quad whose samples read only its longest band of opaque rows:
// a cover like any other. The program keeps opaque texels opaque; read is every texel its
// samples read (quadOpaque), columns and rows.
void OcclusionPlan::quadBand(const Draw& d, const float* v, size_t stride, const BitmapData& bitmap,
                             bool smooth, const PixelRect& read, std::vector<Box>& out) {
    int64_t first = 0, last = 0;
    if (!opaqueRows(bitmap, read, first, last)) return;
    // A smoothed sample at texel coordinate t reads the rows at t - 0.5 and t + 0.5; a nearest
    // one the row at t. Cut to the rows the quad samples.
    const float* k0 = v;
    const float* k2 = v + 2 * stride;
    const double th = bitmap.height;
    const double va = k0[3] * th, vb = k2[3] * th;
    const double half = smooth ? 0.5 : 0;
    const double ta = std::max(double(first) + half, std::min(va, vb));
    const double tb = std::min(double(last) - half, std::max(va, vb));
    if (!(tb > ta) || va == vb) return;
    const double xa = d.m[0] * k0[0] + d.m[4], xb = d.m[0] * v[3 * stride] + d.m[4];
    const double ya = d.m[3] * k0[1] + d.m[5], yb = d.m[3] * k2[1] + d.m[5];
    const auto y = [&](double t) { return ya + (t - va) / (vb - va) * (yb - ya); };
    const double y0 = std::min(y(ta), y(tb)), y1 = std::max(y(ta), y(tb));
    Box box;
    if (pixelBox(std::min(xa, xb), y0, std::max(xa, xb), y1, d.clip, box)) out.push_back(box);
}

} // namespace display
