/*
 * Builds two maps of where an image has pixels with alpha above 0: runs of columns per band of
 * rows, then one flag per square cell. Both are widened by one pixel on each side, so content on
 * an edge also marks the neighbour. The runs are given up when there are too many, while the cell
 * flags are always filled.
 */
#include "platform/display/ContentCells.h"

#include <algorithm>

namespace display {

ContentCells ContentCells::of(const uint32_t* pixels, size_t width, size_t height) {
    ContentCells out;
    const auto cell = static_cast<size_t>(kCell);
    // Rounded up so a partial cell at the right or bottom edge counts: a width of 33 gives 2
    // columns.
    const size_t columns = (width + cell - 1) / cell, rows = (height + cell - 1) / cell;
    out.columns_ = static_cast<int64_t>(columns);
    out.rows_ = static_cast<int64_t>(rows);
    out.cells_.assign(columns * rows, 0);
    std::vector<uint8_t> rowShows(columns);
    // Per band, the columns holding a pixel in its rows or the row on either side.
    const auto band = static_cast<size_t>(kBand);
    const size_t bands = (height + band - 1) / band;
    std::vector<uint8_t> bandColumns(bands * width, 0);
    for (size_t y = 0; y < height; ++y) {
        const uint32_t* row = pixels + y * width;
        const size_t own = y / band;
        // A band's first or last row also marks the band it touches: with 16 rows a band, rows 15
        // and 16 both mark bands 0 and 1. This is the widening by rows; shows() below adds the one
        // by columns.
        const size_t firstBand = y % band == 0 && own > 0 ? own - 1 : own;
        const size_t lastBand = y % band == band - 1 && own + 1 < bands ? own + 1 : own;
        for (size_t b = firstBand; b <= lastBand; ++b) {
            uint8_t* columnsShown = bandColumns.data() + b * width;
            for (size_t x = 0; x < width; ++x)
                columnsShown[x] |= static_cast<uint8_t>((row[x] >> 24) != 0);
        }
    }
    out.bandFirst_.reserve(bands + 1);
    // The limit is looked at only between bands, so the last band may overshoot it; the check
    // after the loop then drops everything.
    for (size_t b = 0; b < bands && out.runs_.size() <= kMaxRuns; ++b) {
        out.bandFirst_.push_back(static_cast<uint32_t>(out.runs_.size()));
        const uint8_t* columnsShown = bandColumns.data() + b * width;
        // A column shows when it or a neighbour holds a pixel.
        const auto shows = [&](size_t x) {
            return columnsShown[x] || (x > 0 && columnsShown[x - 1]) ||
                   (x + 1 < width && columnsShown[x + 1]);
        };
        for (size_t x = 0; x < width;) {
            while (x < width && !shows(x))
                ++x;
            if (x == width) break;
            const size_t start = x;
            while (x < width && shows(x))
                ++x;
            out.runs_.push_back(static_cast<uint32_t>(start));
            out.runs_.push_back(static_cast<uint32_t>(x));
        }
    }
    if (out.runs_.size() > kMaxRuns) {
        // An empty bandFirst_ is what hasBands() tests, so both lists are emptied together.
        out.bandFirst_.clear();
        out.runs_.clear();
    } else {
        // The closing total lets bandRuns() read the last band's end at band + 1, like the others.
        out.bandFirst_.push_back(static_cast<uint32_t>(out.runs_.size()));
    }
    for (size_t y = 0; y < height; ++y) {
        const uint32_t* row = pixels + y * width;
        bool any = false;
        for (size_t c = 0; c < columns; ++c) {
            // The cell's pixels and one on each side.
            const size_t from = c * cell == 0 ? 0 : c * cell - 1, to = std::min(width, (c + 1) * cell + 1);
            // The top byte of the combined words is non-zero exactly when some pixel's alpha is,
            // so one test serves the whole span.
            uint32_t all = 0;
            for (size_t x = from; x < to; ++x)
                all |= row[x];
            rowShows[c] = (all >> 24) != 0;
            any = any || rowShows[c];
        }
        if (!any) continue;
        // This row belongs to its own cell row and, on a cell's first or last row, to the
        // neighbouring one as well.
        const size_t own = y / cell;
        const size_t first = y % cell == 0 && own > 0 ? own - 1 : own;
        const size_t last = y % cell == cell - 1 && own + 1 < rows ? own + 1 : own;
        for (size_t r = first; r <= last; ++r) {
            uint8_t* cells = out.cells_.data() + r * columns;
            for (size_t c = 0; c < columns; ++c)
                cells[c] |= rowShows[c];
        }
    }
    return out;
}

} // namespace display
