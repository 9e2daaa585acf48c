// PNG images through BitmapData: any bytes decode or are refused with display::Error, what
// libpng allocates grows with the file's bytes and the image's width alone, the header read
// alone (and its first bytes alone) states the decoded size, and a decoded image encodes to a
// PNG that decodes to the same pixels. The corpus holds pictures whose image data goes on past
// their rows, a little (read) and far (refused), with many chunks before and after their
// image data, with image data in tiny chunks or coded with deflate's fixed codes.
//
// An input starting with 'G' grows a chunk past what the fuzzer's short inputs can hold: the
// next byte n makes the first chunk after the header (n + 1) * 32 KiB long, its body repeated
// (up to 8 MiB, so a run stays quick), and the rest is the PNG.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Error.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/LyingPng.h"

namespace {

std::vector<uint8_t> grown(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = display::BitmapData::PNG_HEADER_BYTES;
    if (size < 2 + kHeader + 8) return std::vector<uint8_t>(data, data + size);
    const size_t length = (size_t(data[1]) + 1) << 15;
    const uint8_t* png = data + 2;
    const size_t pngSize = size - 2;
    const size_t stated = size_t(png[kHeader]) << 24 | size_t(png[kHeader + 1]) << 16 |
                          size_t(png[kHeader + 2]) << 8 | png[kHeader + 3];
    const size_t bodyAt = kHeader + 8;
    const size_t body = std::min(stated, pngSize - bodyAt);
    std::vector<uint8_t> out(png, png + kHeader);
    std::vector<uint8_t> repeated(length);
    for (size_t i = 0; body > 0 && i < length; ++i) // an empty body grows as zeros
        repeated[i] = png[bodyAt + i % body];
    const char type[5] = {char(png[kHeader + 4]), char(png[kHeader + 5]), char(png[kHeader + 6]),
                          char(png[kHeader + 7]), 0};
    lying_png::chunk(out, type, repeated.data(), repeated.size());
    const size_t after = std::min(pngSize, bodyAt + body + 4);
    out.insert(out.end(), png + after, png + pngSize);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes =
        size > 0 && data[0] == 'G' ? grown(data, size) : std::vector<uint8_t>(data, data + size);
    Ref<display::BitmapData> image;
    const uint64_t allocatedBefore = display::BitmapData::pngAllocatedBytes();
    const auto allocationsInStep = [&] {
        // Row buffers, the inflater, gamma tables and one chunk at libpng's limit, beside the file.
        const uint64_t width = bytes.size() >= 24 ? uint64_t(bytes[16]) << 24 | uint64_t(bytes[17]) << 16 |
                                                        uint64_t(bytes[18]) << 8 | bytes[19]
                                                  : 0;
        const uint64_t most = (uint64_t(8) << 20) + bytes.size() + 64 * std::min<uint64_t>(width, 1 << 20);
        fuzz::check(display::BitmapData::pngAllocatedBytes() - allocatedBefore <= most,
                    "libpng allocates more than the file's bytes and its rows account for");
    };
    try {
        image = display::BitmapData::fromPNGBytes(bytes);
    } catch (const display::Error&) {
        allocationsInStep();
        return 0;
    }
    allocationsInStep();
    // The header read alone states the size the decode gave.
    const std::pair<Int, Int> stated = display::BitmapData::pngSize(bytes);
    fuzz::check(stated.first == image->width && stated.second == image->height,
                "a PNG's header read alone states another size than its decode");
    const std::vector<uint8_t> head(
        bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min<size_t>(
                                           bytes.size(), display::BitmapData::PNG_HEADER_BYTES)));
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
    const size_t pixelBytes = static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4;
    fuzz::check(std::memcmp(again->pixels(), image->pixels(), pixelBytes) == 0,
                "a PNG changes its pixels when encoded and decoded again");
    return 0;
}
