#pragma once
// Which square cells of an image hold a pixel a draw can show: per cell of kCell × kCell
// pixels, whether the cell widened by one pixel on each side holds a pixel with alpha above 0.
// A smoothed sample reads the pixels within one of its point, so a sample inside a cell marked
// clear reads clear pixels only, and a quad may leave such cells out without changing a pixel.
// One byte a cell: at most 512 × 512 for the largest bitmap.

#include <cstddef>
#include <cstdint>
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

private:
    int64_t columns_ = 0, rows_ = 0;
    std::vector<uint8_t> cells_;
};

} // namespace display
