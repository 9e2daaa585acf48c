#pragma once
// Linear colour gradients drawn into bitmaps through the display framework's gradient fill.
// A chunk size above 1 renders the gradient at 1/chunkSize of the height and stretches it,
// giving bands chunkSize pixels high.

#include <cstdint>
#include <vector>

#include "nexus/util/NxColor.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Matrix.h"

class NxGradient {
public:
    struct GradientMatrix {
        Ref<display::Matrix> matrix;
        std::vector<Float> alpha; // per colour: its alpha byte / 255
        std::vector<Int> ratio;   // per stop, 0 .. 255
    };

    // rotation in degrees, turning the left-to-right gradient clockwise: 90 runs top to bottom.
    static GradientMatrix createGradientMatrix(Int width, Int height, const std::vector<NxColor>& colors,
                                               std::uint32_t chunkSize = 1, Int rotation = 90);
    // A width or height of 0 is 1; a chunk size of 0 or above the height is 1.
    static Ref<display::BitmapData> createGradientBitmapData(std::uint32_t width, std::uint32_t height,
                                                             const std::vector<NxColor>& colors,
                                                             std::uint32_t chunkSize = 1, Int rotation = 90,
                                                             Bool interpolate = true);
    // Blends the gradient over dest at (destX, destY), clipped to dest's size; returns dest.
    static Ref<display::BitmapData>
    overlayGradientOnBitmapData(const Ref<display::BitmapData>& dest, Int width, Int height,
                                const std::vector<NxColor>& colors, Int destX = 0, Int destY = 0,
                                std::uint32_t chunkSize = 1, Int rotation = 90, Bool interpolate = true);
};
