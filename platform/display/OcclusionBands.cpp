// Draws cut to the boxes the covers drawn after them leave, and the covers that quads opaque
// only in part give: their longest band of opaque rows.

#include <algorithm>
#include <cmath>

#include "platform/display/BitmapData.h"
#include "platform/display/OcclusionPixels.h"
#include "platform/display/OcclusionPlan.h"

namespace display {

using namespace occlusion;

namespace {

// A cut that leaves out fewer pixels than this (or this share of a small stage) is not worth a
// scissor box of its own.
constexpr int64_t kMinTrimPixels = 64 * 64, kMinTrimShare = 16;

bool worthACut(int64_t pixels, int64_t stageWidth, int64_t stageHeight) {
    return pixels >= std::min(kMinTrimPixels, stageWidth * stageHeight / kMinTrimShare);
}
// Runs of opaque rows kept from frame to frame (the stage's layers find the same ones each
// frame); past this many the oldest is worked out again when asked for.
constexpr size_t kMaxRowRuns = 64;

} // namespace

// Cuts the draw's pixels (bounds, cut to its clip) to the boxes the covers after it leave; a
// draw they leave nothing of is hidden. Rows are taken in slabs between the covers' edges; the
// columns no cover spans in a slab are its gaps, and slabs with the same gaps one under the
// other make one box per gap. Past kMaxPieces boxes, the one box around them all.
void OcclusionPlan::cutDraw(size_t draw, const Box& bounds) {
    const Box box = intersection(bounds, draws_[draw].clip);
    if (box[2] <= box[0] || box[3] <= box[1]) return;
    const auto overlaps = [&](const Box& c) {
        return c[0] < box[2] && c[2] > box[0] && c[1] < box[3] && c[3] > box[1];
    };
    edges_.assign({box[1], box[3]});
    for (const Box& c : covers_)
        if (overlaps(c))
            for (int64_t y : {c[1], c[3]})
                if (y > box[1] && y < box[3]) edges_.push_back(y);
    std::sort(edges_.begin(), edges_.end());
    edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());

    Pieces cut;
    bool tooMany = false;
    Box around{box[2], box[3], box[0], box[1]};
    int64_t left = 0;
    const auto close = [&](int64_t from, int64_t to) {
        for (const auto& [x0, x1] : openGaps_) {
            const Box piece{x0, from, x1, to};
            around = {std::min(around[0], x0), std::min(around[1], from), std::max(around[2], x1),
                      std::max(around[3], to)};
            left += area(piece);
            if (cut.count == kMaxPieces)
                tooMany = true;
            else
                cut.boxes[cut.count++] = piece;
        }
    };
    openGaps_.clear();
    int64_t openFrom = box[1];
    for (size_t k = 0; k + 1 < edges_.size(); ++k) {
        const int64_t y0 = edges_[k], y1 = edges_[k + 1];
        spans_.clear();
        for (const Box& c : covers_)
            if (c[1] <= y0 && c[3] >= y1 && c[0] < box[2] && c[2] > box[0]) spans_.emplace_back(c[0], c[2]);
        std::sort(spans_.begin(), spans_.end());
        gaps_.clear();
        int64_t x = box[0];
        for (const auto& [from, to] : spans_) {
            if (from > x) gaps_.emplace_back(x, std::min(from, box[2]));
            x = std::max(x, to);
            if (x >= box[2]) break;
        }
        if (x < box[2]) gaps_.emplace_back(x, box[2]);
        if (k > 0 && gaps_ == openGaps_) continue;
        close(openFrom, y0);
        openGaps_.swap(gaps_);
        openFrom = y0;
    }
    close(openFrom, box[3]);
    if (left == 0) {
        hidden_[draw] = true;
        ++hiddenCount_;
        return;
    }
    if (tooMany) {
        cut.count = 1;
        cut.boxes[0] = around;
        left = area(around);
    }
    if (!worthACut(area(box) - left, width_, height_)) return;
    cuts_[draw] = cut;
    ++cutCount_;
}

// Splits a lone quad's pixels (bounds, cut to its clip) at its band of opaque rows: the band,
// marked opaque, and the boxes around it.
void OcclusionPlan::splitAtBand(size_t draw, const Box& bounds, const Box& band) {
    const Box box = intersection(bounds, draws_[draw].clip);
    if (!inside(band, box) || !worthACut(area(band), width_, height_)) return;
    Pieces split;
    for (const Box& piece :
         {Box{box[0], box[1], box[2], band[1]}, Box{box[0], band[1], band[0], band[3]}, band,
          Box{band[2], band[1], box[2], band[3]}, Box{box[0], band[3], box[2], box[3]}}) {
        if (piece[2] <= piece[0] || piece[3] <= piece[1]) continue;
        if (split.count == kMaxPieces) return;
        if (piece == band) split.opaque |= 1u << split.count;
        split.boxes[split.count++] = piece;
    }
    cuts_[draw] = split;
    ++cutCount_;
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
    // A smoothed sample at texel coordinate t reads the rows at t - 0.5 and t + 0.5 (the edge
    // rows again past the texture's edges); a nearest one the row at t. Cut to the rows the quad
    // samples.
    const float* k0 = v;
    const float* k2 = v + 2 * stride;
    const double th = bitmap.height;
    const double va = k0[3] * th, vb = k2[3] * th;
    const double half = smooth ? 0.5 : 0;
    const double ta = std::max(first == 0 ? -INFINITY : double(first) + half, std::min(va, vb));
    const double tb = std::min(last == bitmap.height ? INFINITY : double(last) - half, std::max(va, vb));
    if (!(tb > ta) || va == vb) return;
    const double xa = d.m[0] * k0[0] + d.m[4], xb = d.m[0] * v[3 * stride] + d.m[4];
    const double ya = d.m[3] * k0[1] + d.m[5], yb = d.m[3] * k2[1] + d.m[5];
    const auto y = [&](double t) { return ya + (t - va) / (vb - va) * (yb - ya); };
    const double y0 = std::min(y(ta), y(tb)), y1 = std::max(y(ta), y(tb));
    Box box;
    if (pixelBox(std::min(xa, xb), y0, std::max(xa, xb), y1, d.clip, box)) out.push_back(box);
}

} // namespace display
