// The PNG reader: every kind of honest PNG reads as libpng's simplified reader reads it (the
// one the game used before), and a
// file whose image data or chunks go far past what its header's rows need is refused, or read
// only as far as its rows, without the reader following it to its end.

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Error.h"
#include "tests/support/LyingPng.h"
#include "tests/support/PngWriter.h"

using namespace display;

namespace {

struct Encoding {
    const char* name;
    int colourType;
    int depth;
    bool interlaced = false;
    bool transparency = false; // a tRNS chunk
    double gamma = 0;          // a gAMA chunk when above 0
    bool sRGB = false;
    int significantBits = 0; // an sBIT chunk when above 0
};

// A width x height picture of the encoding, its samples a pattern that reaches every value of
// its depth, written by libpng's own writer.
std::vector<uint8_t> encode(const Encoding& e, png_uint_32 width, png_uint_32 height) {
    const int channels = e.colourType == 2 ? 3 : e.colourType == 4 ? 2 : e.colourType == 6 ? 4 : 1;
    const size_t rowBytes = (size_t(width) * channels * e.depth + 7) / 8;
    const auto extra = [&e](png_structp png, png_infop info) {
        if (e.colourType == PNG_COLOR_TYPE_PALETTE) {
            png_color palette[256];
            for (int i = 0; i < 256; ++i)
                palette[i] = {png_byte(i * 7), png_byte(255 - i), png_byte(i * 13)};
            png_set_PLTE(png, info, palette, 1 << e.depth);
            if (e.transparency) {
                png_byte alphas[5] = {0, 60, 128, 200, 255};
                png_set_tRNS(png, info, alphas, std::min(5, 1 << e.depth), nullptr);
            }
        } else if (e.transparency) {
            png_color_16 key{};
            key.gray = key.red = png_uint_16(1);
            key.green = key.blue = png_uint_16(2);
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
        if (e.gamma > 0) png_set_gAMA(png, info, e.gamma);
        if (e.sRGB) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        if (e.significantBits > 0) {
            png_color_8 bits{};
            bits.red = bits.green = bits.blue = bits.gray = bits.alpha = png_byte(e.significantBits);
            png_set_sBIT(png, info, &bits);
        }
    };
    return writePng(
        width, height, e.depth, e.colourType, e.interlaced, rowBytes,
        [](png_uint_32 y, std::vector<uint8_t>& row) {
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = uint8_t(i * 37 + y * 101 + (i * y) % 7);
        },
        extra);
}

// What libpng's simplified reader gives for the bytes, as BGRA words.
std::vector<uint32_t> simplifiedRead(const std::vector<uint8_t>& bytes, bool& hasAlpha) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    png_image_free(&image);
    return pixels;
}

} // namespace

TEST(BitmapDataPng, EveryKindOfPngReadsAsLibpngsSimplifiedReaderReadsIt) {
    const Encoding encodings[] = {
        {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1},
        {"grey 2-bit interlaced", PNG_COLOR_TYPE_GRAY, 2, true},
        {"grey 4-bit with a key", PNG_COLOR_TYPE_GRAY, 4, false, true},
        {"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8},
        {"grey 8-bit, gamma 1.0", PNG_COLOR_TYPE_GRAY, 8, false, false, 1.0},
        {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16},
        {"grey 16-bit sRGB", PNG_COLOR_TYPE_GRAY, 16, false, false, 0, true},
        {"grey 16-bit, 10 bits significant", PNG_COLOR_TYPE_GRAY, 16, false, false, 0, false, 10},
        {"grey and alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"grey and alpha 16-bit interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true},
        {"colour 8-bit", PNG_COLOR_TYPE_RGB, 8},
        {"colour 8-bit with a key, interlaced", PNG_COLOR_TYPE_RGB, 8, true, true},
        {"colour 8-bit, gamma 0.8", PNG_COLOR_TYPE_RGB, 8, false, false, 0.8},
        {"colour 16-bit", PNG_COLOR_TYPE_RGB, 16},
        {"colour 16-bit, gamma 0.45455", PNG_COLOR_TYPE_RGB, 16, false, false, 0.45455},
        {"colour and alpha 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"colour and alpha 8-bit interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true},
        {"colour and alpha 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"colour and alpha 16-bit sRGB, interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, false, 0, true},
        {"palette 1-bit", PNG_COLOR_TYPE_PALETTE, 1},
        {"palette 4-bit with alphas", PNG_COLOR_TYPE_PALETTE, 4, false, true},
        {"palette 8-bit with alphas, interlaced", PNG_COLOR_TYPE_PALETTE, 8, true, true},
    };
    // Sizes that leave interlace passes empty or partial.
    const std::pair<png_uint_32, png_uint_32> sizes[] = {{1, 1}, {3, 2}, {37, 29}};
    for (const Encoding& e : encodings)
        for (const auto& [width, height] : sizes) {
            const std::string what =
                std::string(e.name) + " " + std::to_string(width) + "x" + std::to_string(height);
            const std::vector<uint8_t> bytes = encode(e, width, height);
            // An interlaced file holds the same pixels as its twin written row by row, which is
            // what it is compared with: the simplified reader's own interlaced path gives other
            // pixels for 16-bit data with alpha than its row-by-row one.
            Encoding plain = e;
            plain.interlaced = false;
            bool hasAlpha = false;
            const std::vector<uint32_t> expected = simplifiedRead(encode(plain, width, height), hasAlpha);
            ASSERT_EQ(expected.size(), size_t(width) * height) << what;
            const Ref<BitmapData> read = BitmapData::fromPNGBytes(bytes);
            ASSERT_EQ(read->width, Int(width)) << what;
            ASSERT_EQ(read->height, Int(height)) << what;
            EXPECT_EQ(read->transparent, hasAlpha) << what;
            EXPECT_EQ(std::memcmp(read->pixels(), expected.data(), expected.size() * 4), 0) << what;
        }
}

// A 1x1 picture whose one row needs two bytes: a stream going on a little past them (as a
// sloppy encoder's might) reads, one going far past is refused from its chunk lengths; chunks
// after the image data are never read, and too many chunks before it are refused. Each in far
// less time than inflating the stream or walking the chunks would take.
TEST(BitmapDataPng, ImageDataOrChunksFarPastTheRowsAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool reads;
    } cases[] = {
        {"stream a few hundred bytes past its row", lying_png::zeroStreamPicture(400), true},
        {"stream 64 KiB past its row", lying_png::zeroStreamPicture(64 << 10), false},
        {"stream 4 MB past its row", lying_png::zeroStreamPicture(4'000'000), false},
        {"200 unknown chunks before the image data", lying_png::chunkyPicture(200, "juNk"), true},
        {"300,000 unknown chunks before the image data", lying_png::chunkyPicture(300'000, "juNk"), false},
        {"300,000 unknown chunks after the image data", lying_png::chunkyPicture(300'000, "juNk", true),
         true},
        {"1000 empty image data chunks", lying_png::chunkyPicture(1000, "IDAT"), true},
        {"300,000 empty image data chunks", lying_png::chunkyPicture(300'000, "IDAT"), false},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        if (c.reads) {
            const Ref<BitmapData> read = BitmapData::fromPNGBytes(c.bytes);
            EXPECT_EQ(read->getPixel32(0, 0), 0xff000000u) << c.name;
            EXPECT_EQ(BitmapData::pngSize(c.bytes), std::make_pair(Int(1), Int(1))) << c.name;
        } else {
            EXPECT_THROW(BitmapData::fromPNGBytes(c.bytes), Error) << c.name;
            EXPECT_THROW(BitmapData::pngSize(c.bytes), Error)
                << c.name << ": refused from the header read too";
        }
        // Generous for a sanitized build; following the 4 MB stream takes seconds even in release.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.5)
            << c.name;
    }
}
