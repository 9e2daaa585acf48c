#pragma once
// Which square cells of an image hold a pixel a draw can show: per cell of kCell × kCell
// pixels, whether the cell widened by one pixel on each side holds a pixel with alpha above 0.
// A smoothed sample reads the pixels within one of its point, so a sample inside a cell marked
// clear reads clear pixels only, and a quad may leave such cells out without changing a pixel.
// One byte a cell: at most 512 × 512 for the largest bitmap.
//
// Finer, per band of kBand rows: the runs of columns where the band widened by one row and
// one column on each side holds such a pixel, so that art of thin slanted strokes (stripes)
// may leave out the clear gaps between them too. Kept only while there are at most kMaxRuns.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace display {

class ContentCells {
public:
    static constexpr int64_t kCell = 32;

    // The cells of a width × height image of ARGB pixels.
    static ContentCells of(const uint32_t* pixels, size_t width, size_t height);

    int64_t columns() const { return columns_; }
    int64_t rows() const { return rows_; }
    // Whether the cell may show a pixel; true outside the grid, where nothing is known.
    bool shows(int64_t column, int64_t row) const {
        if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return true;
        return cells_[static_cast<size_t>(row * columns_ + column)] != 0;
    }

    static constexpr int64_t kBand = 16;
    static constexpr size_t kMaxRuns = 1 << 16;

    // Whether the runs of bands were kept.
    bool hasBands() const { return !bandFirst_.empty(); }
    int64_t bands() const { return hasBands() ? static_cast<int64_t>(bandFirst_.size()) - 1 : 0; }
    // The band's runs, start and end (excluded) of each, left to right; empty for a band
    // outside the image.
    std::span<const uint32_t> bandRuns(int64_t band) const {
        if (band < 0 || band >= bands()) return {};
        const size_t at = bandFirst_[static_cast<size_t>(band)],
                     end = bandFirst_[static_cast<size_t>(band) + 1];
        return std::span<const uint32_t>(runs_.data() + at, end - at);
    }

private:
    int64_t columns_ = 0, rows_ = 0;
    std::vector<uint8_t> cells_;
    std::vector<uint32_t> bandFirst_; // per band the index of its first run's start, then the total
    std::vector<uint32_t> runs_;
};

} // namespace display
