#pragma once
// Golden-image comparison for rendering tests: how many pixels differ in any channel by more
// than a tolerance. Sizes must match; callers check them first.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/display/BitmapData.h"
#include "tests/support/Evidence.h"

inline int pixelsDiffering(const display::BitmapData& actual, const display::BitmapData& expected,
                           int tolerance) {
    int off = 0;
    for (Int y = 0; y < actual.height; ++y)
        for (Int x = 0; x < actual.width; ++x) {
            const uint32_t a = actual.getPixel32(x, y), b = expected.getPixel32(x, y);
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) {
                    ++off;
                    break;
                }
        }
    return off;
}

// Checks a render against the golden PNG at tests/fixtures/<fixture> (writes it instead while
// TUVOLO_UPDATE_GOLDEN is set): at most perMille pixels in a thousand (one by default) may
// differ by more than tolerance (2) in a channel. A render that differs is saved in this run's
// evidence folder for a look.
inline void expectMatchesGolden(const display::BitmapData& shot, const std::string& fixture,
                                int tolerance = 2, int perMille = 1) {
    const std::filesystem::path golden = std::filesystem::path(TUVOLO_FIXTURES) / fixture;
    if (std::getenv("TUVOLO_UPDATE_GOLDEN")) shot.savePNG(golden.string());
    ASSERT_TRUE(std::filesystem::exists(golden)) << "run with TUVOLO_UPDATE_GOLDEN=1 to create " << golden;
    auto expected = display::BitmapData::fromPNGFile(golden.string());
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->width, shot.width);
    ASSERT_EQ(expected->height, shot.height);
    const int off = pixelsDiffering(shot, *expected, tolerance);
    const bool within = off <= shot.width * shot.height / 1000 * perMille;
    if (within) return;
    const std::filesystem::path actual = testsupport::evidencePath(golden.stem().string() + "_actual.png");
    shot.savePNG(actual.string());
    ADD_FAILURE() << off << " pixels differ from " << golden << ", "
                  << shot.width * shot.height / 1000 * perMille << " allowed; see " << actual;
}
