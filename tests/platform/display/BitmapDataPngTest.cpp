// The PNG reader: every kind of honest PNG reads as libpng's simplified reader reads it (the
// one the game used before), also where an encoder writes it oddly (many chunks, tiny image
// data chunks, a stream larger than its rows); a file whose image data or chunks go far past
// what its header's rows need is refused, or read only as far as its rows, without the reader
// following it to its end; and a huge chunk before the image costs work in step with its size.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Error.h"
#include "tests/support/LyingPng.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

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

// A width x height picture of noise: its rows as a PNG holds them (8-bit colour and alpha, each
// row after its filter byte, 0 for none), and the pixels they make.
struct Noise {
    png_uint_32 width, height;
    std::vector<uint8_t> rows;
    std::vector<uint32_t> pixels;
};

Noise noise(png_uint_32 width, png_uint_32 height) {
    Noise n{width, height, {}, {}};
    uint32_t seed = 7;
    for (png_uint_32 y = 0; y < height; ++y) {
        n.rows.push_back(0);
        for (png_uint_32 x = 0; x < width; ++x) {
            uint8_t rgba[4];
            for (uint8_t& b : rgba) {
                seed = seed * 1664525u + 1013904223u;
                b = uint8_t(seed >> 24);
            }
            n.rows.insert(n.rows.end(), rgba, rgba + 4);
            n.pixels.push_back(uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 |
                               rgba[2]);
        }
    }
    return n;
}

// The noise through libpng's writer; extra sets the writer's settings.
std::vector<uint8_t> written(const Noise& n, const std::function<void(png_structp, png_infop)>& extra = {}) {
    const size_t rowBytes = size_t(n.width) * 4;
    return writePng(
        n.width, n.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, false, rowBytes,
        [&](png_uint_32 y, std::vector<uint8_t>& row) {
            std::copy_n(n.rows.begin() + std::ptrdiff_t(y * (rowBytes + 1) + 1), rowBytes, row.begin());
        },
        extra);
}

// The noise as a simple encoder writes it: every byte a literal of deflate's fixed codes (8 bits
// for 0-143, 9 for 144-255), one block; so the stream is about 5.5 % larger than the rows.
std::vector<uint8_t> fixedCodes(const Noise& n) {
    lying_png::Bits bits;
    bits.bytes = {0x78, 0x01};
    bits.put(1, 1); // final block
    bits.put(1, 2); // fixed codes
    uint32_t a = 1, b = 0;
    for (const uint8_t byte : n.rows) {
        if (byte < 144)
            bits.code(0x30u + byte, 8);
        else
            bits.code(0x190u + byte - 144, 9);
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    bits.code(0, 7); // end of block
    bits.flush();
    lying_png::put32(bits.bytes, b << 16 | a);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    lying_png::put32(header, n.width);
    lying_png::put32(header, n.height);
    header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB_ALPHA, 0, 0, 0});
    lying_png::chunk(out, "IHDR", header.data(), header.size());
    lying_png::chunk(out, "IDAT", bits.bytes.data(), bits.bytes.size());
    lying_png::chunk(out, "IEND", nullptr, 0);
    return out;
}

// The file with `count` text and private chunks put after its header.
std::vector<uint8_t> withChunks(std::vector<uint8_t> file, int count) {
    std::vector<uint8_t> chunks;
    for (int i = 0; i < count; ++i) {
        const std::string text = "Comment" + std::string(1, '\0') + "line " + std::to_string(i);
        lying_png::chunk(chunks, i % 2 ? "tEXt" : "prVt", reinterpret_cast<const uint8_t*>(text.data()),
                         text.size());
    }
    file.insert(file.begin() + 33, chunks.begin(), chunks.end());
    return file;
}

} // namespace

// Files no common encoder writes but any correct reader reads.
TEST(BitmapDataPng, OddlyWrittenFilesReadToTheirPixels) {
    const Noise n = noise(256, 256);
    const auto fast = [](png_structp png, png_infop) { png_set_compression_level(png, 1); };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"300 text and private chunks before the image data", withChunks(written(n, fast), 300)},
        {"image data in chunks of 64 bytes",
         written(n, [](png_structp png, png_infop) { png_set_compression_buffer_size(png, 64); })},
        {"a stream of fixed codes, larger than the rows", fixedCodes(n)},
    };
    const uint64_t rowBytes = n.rows.size();
    ASSERT_GT(cases[2].bytes.size(), rowBytes + rowBytes / 20) << "the stream grows the rows by over 5 %";
    for (const Case& c : cases) {
        Ref<BitmapData> read;
        ASSERT_NO_THROW(read = BitmapData::fromPNGBytes(c.bytes)) << c.name;
        ASSERT_EQ(read->width, Int(n.width)) << c.name;
        ASSERT_EQ(read->height, Int(n.height)) << c.name;
        EXPECT_TRUE(read->transparent) << c.name;
        EXPECT_EQ(std::memcmp(read->pixels(), n.pixels.data(), n.pixels.size() * 4), 0) << c.name;
        EXPECT_EQ(BitmapData::pngSize(c.bytes), std::make_pair(Int(n.width), Int(n.height))) << c.name;
    }
}

// libpng's progressive reader keeps a chunk it cannot yet handle whole, and copies all it keeps
// again for each piece it is given after: a huge chunk before the image data fed in pieces costs
// work (and allocations) in the square of its size. What libpng allocates for a 1x1 picture
// with one such chunk stays below the file's size, whether the picture comes from bytes (a
// song script's) or from a file (song art, read with the largest file bound).
TEST(BitmapDataPng, AHugeChunkBeforeTheImageCostsWorkInStepWithItsSize) {
    constexpr size_t kChunk = size_t(4) << 20;
    struct Case {
        const char* type;
        bool reads; // libpng ignores a damaged ancillary chunk and refuses a critical one it does not know
    } cases[] = {
        {"iCCP", true}, {"PLTE", true}, {"gAMA", true}, {"bKGD", true}, {"sBIT", true}, {"CHNk", false},
    };
    const testsupport::TempDir dir;
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = lying_png::bigChunkPicture(c.type, kChunk);
        const std::string path = (dir.path() / (std::string(c.type) + ".png")).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const std::function<Ref<BitmapData>()> reads[] = {
            [&] { return BitmapData::fromPNGBytes(bytes); },
            [&] { return BitmapData::fromPNGFile(path); },
        };
        for (const auto& read : reads) {
            const uint64_t before = BitmapData::pngAllocatedBytes();
            if (c.reads) {
                Ref<BitmapData> image;
                ASSERT_NO_THROW(image = read()) << c.type;
                EXPECT_EQ(image->getPixel32(0, 0), 0xff000000u) << c.type;
            } else {
                EXPECT_THROW(read(), Error) << c.type;
            }
            EXPECT_LT(BitmapData::pngAllocatedBytes() - before, bytes.size()) << c.type;
        }
    }
}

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
// after the image data are never read, and too many chunks before it are refused. How long
// each takes is measured by bench_png_refusal.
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
        if (c.reads) {
            const Ref<BitmapData> read = BitmapData::fromPNGBytes(c.bytes);
            EXPECT_EQ(read->getPixel32(0, 0), 0xff000000u) << c.name;
            EXPECT_EQ(BitmapData::pngSize(c.bytes), std::make_pair(Int(1), Int(1))) << c.name;
        } else {
            EXPECT_THROW(BitmapData::fromPNGBytes(c.bytes), Error) << c.name;
            EXPECT_THROW(BitmapData::pngSize(c.bytes), Error)
                << c.name << ": refused from the header read too";
        }
    }
}
