/*
 * Scans an ARGB image once into a compact index of its long opaque runs, then answers box queries
 * from that index without touching the pixels again. A query looks up each row's slice of the runs
 * and gives up at the first row that falls short.
 */
#include "platform/display/OpaqueRows.h"

#include <algorithm>

namespace display {

OpaqueRows OpaqueRows::of(const uint32_t* pixels, size_t width, size_t height) {
    OpaqueRows out;
    out.width_ = static_cast<int64_t>(width);
    out.height_ = static_cast<int64_t>(height);
    out.rowFirst_.reserve(height + 1);
    const auto opaque = [](uint32_t p) { return p >= 0xff000000u; };
    constexpr size_t kBlock = 8;
    for (size_t y = 0; y < height; ++y) {
        // Runs are stored as pairs, so halving the size gives a run index; a row without runs
        // repeats the next row's index.
        out.rowFirst_.push_back(static_cast<uint32_t>(out.runs_.size() / 2));
        const uint32_t* row = pixels + y * width;
        size_t x = 0;
        while (x < width) {
            while (x < width && !opaque(row[x]))
                ++x;
            const size_t start = x;
            // Whole blocks at a time while they are opaque: most runs are long.
            while (x + kBlock <= width) {
                // The AND keeps a top byte of 0xff only if all eight pixels have it, so one
                // comparison tests the block.
                uint32_t all = 0xffffffffu;
                for (size_t k = 0; k < kBlock; ++k)
                    all &= row[x + k];
                if (!opaque(all)) break;
                x += kBlock;
            }
            while (x < width && opaque(row[x]))
                ++x;
            if (x - start >= kMinRun) {
                out.runs_.push_back(static_cast<uint32_t>(start));
                out.runs_.push_back(static_cast<uint32_t>(x));
            }
        }
    }
    out.rowFirst_.push_back(static_cast<uint32_t>(out.runs_.size() / 2));
    return out;
}

bool OpaqueRows::covers(const PixelRect& box) const {
    if (box.empty() || box.x0 < 0 || box.y0 < 0 || box.x1 > width_ || box.y1 > height_) return false;
    for (int64_t y = box.y0; y < box.y1; ++y) {
        const uint32_t* first = runs_.data() + 2 * size_t(rowFirst_[size_t(y)]);
        const uint32_t* last = runs_.data() + 2 * size_t(rowFirst_[size_t(y) + 1]);
        // The last run starting at or before the box's left edge must reach its right edge.
        const uint32_t* it = first;
        while (it != last && int64_t(it[0]) <= box.x0)
            it += 2;
        // Runs in a row never touch, so one run must span the box: with runs 0-20 and 30-60, a box
        // from 10 to 40 stops at the second and fails on 20 < 40.
        if (it == first || int64_t(it[-1]) < box.x1) return false;
    }
    return true;
}

} // namespace display
