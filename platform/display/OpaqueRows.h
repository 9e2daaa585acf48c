#pragma once
// Where an image is fully opaque, row by row: its runs of pixels with alpha 255 that are at
// least kMinRun long. Enough to tell whether a box of pixels is fully opaque, which the
// renderer asks of the large quads that may hide what was drawn under them; shorter runs are
// left out, so the runs take at most a small share of the pixels' memory whatever the image.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display/PixelRect.h"

namespace display {

class OpaqueRows {
public:
    static constexpr size_t kMinRun = 16;

    // The runs of a width × height image of ARGB pixels.
    static OpaqueRows of(const uint32_t* pixels, size_t width, size_t height);

    // Whether every pixel of the box is opaque; false for an empty box, one reaching past the
    // image, or one narrower than kMinRun inside a shorter run.
    bool covers(const PixelRect& box) const;

private:
    int64_t width_ = 0, height_ = 0;
    std::vector<uint32_t> rowFirst_; // per row the index of its first run, then the total
    std::vector<uint32_t> runs_;     // start and end (excluded) of each run, row by row
};

} // namespace display
