#include "platform/display/ContentCells.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using display::ContentCells;

namespace {

// The shown cells of a 100 × 70 image (cells of 32: 4 × 3) with the given pixels set.
std::vector<std::pair<int64_t, int64_t>> shownCells(const std::vector<std::pair<size_t, size_t>>& set,
                                                    uint32_t value) {
    std::vector<uint32_t> pixels(100 * 70, 0x00ffffffu); // clear, whatever the colour
    for (auto [x, y] : set)
        pixels[y * 100 + x] = value;
    const ContentCells cells = ContentCells::of(pixels.data(), 100, 70);
    EXPECT_EQ(cells.columns(), 4);
    EXPECT_EQ(cells.rows(), 3);
    std::vector<std::pair<int64_t, int64_t>> out;
    for (int64_t r = 0; r < cells.rows(); ++r)
        for (int64_t c = 0; c < cells.columns(); ++c)
            if (cells.shows(c, r)) out.emplace_back(c, r);
    return out;
}

} // namespace

// A pixel marks its own cell and, within one pixel of a cell's edge, the cell across it: a
// smoothed sample there reads it.
TEST(ContentCellsTest, APixelMarksTheCellsWhoseSamplesReadIt) {
    using Cells = std::vector<std::pair<int64_t, int64_t>>;
    const struct {
        const char* what;
        size_t x, y;
        Cells shown;
    } cases[] = {
        {"inside a cell", 40, 40, {{1, 1}}},
        {"on a cell's last column", 31, 40, {{0, 1}, {1, 1}}},
        {"on a cell's first column", 32, 40, {{0, 1}, {1, 1}}},
        {"on a cell's first row", 40, 32, {{1, 0}, {1, 1}}},
        {"at a cell's corner", 63, 63, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        {"at the image's corner", 0, 0, {{0, 0}}},
        {"in the last, partial cell", 99, 69, {{3, 2}}},
        {"two pixels in", 34, 40, {{1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownCells({{c.x, c.y}}, 0x01000000u), c.shown);
    }
}

TEST(ContentCellsTest, ClearImagesAndUnknownCells) {
    EXPECT_TRUE(shownCells({}, 0).empty()) << "a clear image shows no cell";
    const std::vector<uint32_t> pixels(100 * 70, 0xff000000u);
    const ContentCells cells = ContentCells::of(pixels.data(), 100, 70);
    EXPECT_TRUE(cells.shows(3, 2));
    // Outside the grid nothing is known: a caller may not leave it out.
    const ContentCells none;
    EXPECT_TRUE(none.shows(0, 0));
    EXPECT_TRUE(cells.shows(4, 0));
    EXPECT_TRUE(cells.shows(-1, 0));
}
