// PNG images through BitmapData: any bytes decode or are refused with display::Error, the
// header read alone (and its first bytes alone) states the decoded size, and a decoded image
// encodes to a PNG that decodes to the same pixels. The corpus holds pictures whose image data
// goes on past their rows, a little (read) and far (refused), and with many chunks before and
// after their image data.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Error.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ref<display::BitmapData> image;
    try {
        image = display::BitmapData::fromPNGBytes(std::vector<uint8_t>(data, data + size));
    } catch (const display::Error&) {
        return 0;
    }
    // The header read alone states the size the decode gave.
    const std::pair<Int, Int> stated = display::BitmapData::pngSize(std::vector<uint8_t>(data, data + size));
    fuzz::check(stated.first == image->width && stated.second == image->height,
                "a PNG's header read alone states another size than its decode");
    const std::vector<uint8_t> head(data,
                                    data + std::min<size_t>(size, display::BitmapData::PNG_HEADER_BYTES));
    fuzz::check(display::BitmapData::pngHeaderSize(head) == stated,
                "a PNG's first bytes state another size than its header read whole");
    // Large images (a small file may claim many pixels) are only decoded: encoding them
    // again would spend the run's time on compression rather than on the reader.
    constexpr int64_t kRoundTripPixels = 512 * 512;
    if (int64_t{image->width} * image->height > kRoundTripPixels) return 0;
    // Every shown pixel's cell is marked as one that may show, and a clear image marks none: a
    // cell left out of a draw must never hold a shown pixel.
    const display::ContentCells& cells = image->contentCells();
    const uint32_t* pixels = image->pixels();
    bool anyShown = false;
    for (int64_t y = 0; y < image->height; ++y)
        for (int64_t x = 0; x < image->width; ++x)
            if ((pixels[y * image->width + x] >> 24) != 0) {
                anyShown = true;
                fuzz::check(cells.shows(x / display::ContentCells::kCell, y / display::ContentCells::kCell),
                            "a shown pixel's cell is marked clear");
            }
    if (!anyShown)
        for (int64_t r = 0; r < cells.rows(); ++r)
            for (int64_t c = 0; c < cells.columns(); ++c)
                fuzz::check(!cells.shows(c, r), "a clear image marks a cell as showing");
    Ref<display::BitmapData> again;
    try {
        again = display::BitmapData::fromPNGBytes(image->encodePNG());
    } catch (const display::Error& e) {
        fuzz::fail("a decoded PNG does not encode and decode again: " + e.message());
    }
    fuzz::check(again->width == image->width && again->height == image->height,
                "a PNG changes its size when encoded and decoded again");
    const size_t bytes = static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4;
    fuzz::check(std::memcmp(again->pixels(), image->pixels(), bytes) == 0,
                "a PNG changes its pixels when encoded and decoded again");
    return 0;
}
