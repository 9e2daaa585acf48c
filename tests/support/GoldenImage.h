#pragma once
// Golden-image comparison for rendering tests: how many pixels differ in any channel by more
// than a tolerance. Sizes must match; callers check them first.

#include <cstdint>
#include <cstdlib>

#include "platform/display/BitmapData.h"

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
