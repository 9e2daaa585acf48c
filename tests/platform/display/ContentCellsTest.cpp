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

namespace {

// The runs of each band of a 100 × 40 image (bands of 16: 3) with the given pixels set.
std::vector<std::vector<uint32_t>> bandRunsOf(const std::vector<std::pair<size_t, size_t>>& set) {
    std::vector<uint32_t> pixels(100 * 40, 0x00ffffffu);
    for (auto [x, y] : set)
        pixels[y * 100 + x] = 0x01000000u;
    const ContentCells cells = ContentCells::of(pixels.data(), 100, 40);
    EXPECT_TRUE(cells.hasBands());
    EXPECT_EQ(cells.bands(), 3);
    std::vector<std::vector<uint32_t>> out;
    for (int64_t b = 0; b < cells.bands(); ++b) {
        const auto runs = cells.bandRuns(b);
        out.emplace_back(runs.begin(), runs.end());
    }
    return out;
}

} // namespace

// A band's runs hold each column a smoothed sample in the band may read a pixel from: the
// pixel's column and its neighbours, in the band of its row and, on a band's first or last
// row, in the band across the edge.
TEST(ContentCellsTest, BandRunsHoldTheColumnsWhoseSamplesReadAPixel) {
    using Runs = std::vector<std::vector<uint32_t>>;
    const struct {
        const char* what;
        std::vector<std::pair<size_t, size_t>> set;
        Runs runs;
    } cases[] = {
        {"inside a band", {{40, 20}}, {{}, {39, 42}, {}}},
        {"on a band's last row", {{40, 15}}, {{39, 42}, {39, 42}, {}}},
        {"on a band's first row", {{40, 16}}, {{39, 42}, {39, 42}, {}}},
        {"at the image's edges", {{0, 0}, {99, 39}}, {{0, 2}, {}, {98, 100}}},
        {"two apart: one run", {{10, 5}, {12, 5}}, {{9, 14}, {}, {}}},
        {"three apart: still one", {{10, 5}, {13, 5}}, {{9, 15}, {}, {}}},
        {"four apart: two runs", {{10, 5}, {14, 5}}, {{9, 12, 13, 16}, {}, {}}},
        {"clear", {}, {{}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bandRunsOf(c.set), c.runs);
    }
}

// Runs past the cap are not kept, whatever the image: a caller then uses the cells.
TEST(ContentCellsTest, TooManyRunsKeepNone) {
    const size_t width = 2048, height = 2048;
    std::vector<uint32_t> pixels(width * height, 0);
    for (size_t y = 0; y < height; y += 16)
        for (size_t x = 0; x < width; x += 4)
            pixels[y * width + x] = 0xff000000u;
    const ContentCells cells = ContentCells::of(pixels.data(), width, height);
    EXPECT_FALSE(cells.hasBands());
    EXPECT_EQ(cells.bands(), 0);
    EXPECT_TRUE(cells.bandRuns(0).empty());
    EXPECT_TRUE(cells.shows(0, 0));
}
