// BitmapData.setPixels: the two byte orders (a video frame's unused fourth byte never becomes
// alpha), rows with padding, rectangles partly outside, and input too short refused whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Error.h"

using namespace display;

namespace {

std::vector<uint32_t> pixelsOf(const BitmapData& bd) {
    return std::vector<uint32_t>(bd.pixels(), bd.pixels() + static_cast<size_t>(bd.width) * bd.height);
}

} // namespace

TEST(BitmapDataSetPixels, ByteOrdersAndAlpha) {
    struct Case {
        const char* what;
        PixelLayout layout;
        bool transparent;
        std::vector<uint8_t> bytes; // one pixel
        uint32_t stored;
    };
    const Case cases[] = {
        {"ARGB keeps alpha", PixelLayout::ARGB, true, {0x40, 0x11, 0x22, 0x33}, 0x40112233u},
        {"ARGB on an opaque bitmap", PixelLayout::ARGB, false, {0x40, 0x11, 0x22, 0x33}, 0xff112233u},
        {"BGRX with X zero is opaque", PixelLayout::BGRX, true, {0x33, 0x22, 0x11, 0x00}, 0xff112233u},
        {"BGRX with X set is opaque", PixelLayout::BGRX, true, {0x00, 0x00, 0xff, 0x7f}, 0xffff0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bd = make<BitmapData>(1, 1, c.transparent, 0);
        const uint64_t before = bd->version();
        bd->setPixels(*make<Rectangle>(0, 0, 1, 1), c.bytes.data(), c.bytes.size(), c.layout);
        EXPECT_EQ(bd->getPixel32(0, 0), c.stored);
        EXPECT_GT(bd->version(), before);
    }
}

// A 3 × 2 source with a stride of 16 bytes (one pixel of padding per row), written at (-1, 1)
// into a 3 × 3 bitmap: the first column and the row below the bitmap are skipped, and each
// written pixel comes from its own place in the source.
TEST(BitmapDataSetPixels, StrideAndClipping) {
    std::vector<uint8_t> bytes;
    for (uint8_t y = 0; y < 2; ++y) {
        for (uint8_t x = 0; x < 4; ++x)
            bytes.insert(bytes.end(), {uint8_t(x == 3 ? 0xee : x), uint8_t(y), 0x00, 0x00});
    }
    auto bd = make<BitmapData>(3, 3, true, 0);
    bd->setPixels(*make<Rectangle>(-1, 1, 3, 2), bytes.data(), bytes.size() - 4, PixelLayout::BGRX, 16);
    EXPECT_EQ(pixelsOf(*bd), (std::vector<uint32_t>{0, 0, 0,                     //
                                                    0xff000001u, 0xff000002u, 0, //
                                                    0xff000101u, 0xff000102u, 0}));
}

TEST(BitmapDataSetPixels, ShortOrOverlappingInputChangesNothing) {
    struct Case {
        const char* what;
        Ref<Rectangle> rect;
        size_t length;
        size_t stride;
        bool accepted;
    };
    const Case cases[] = {
        {"exactly enough", make<Rectangle>(0, 0, 2, 2), 16, 0, true},
        {"one byte short", make<Rectangle>(0, 0, 2, 2), 15, 0, false},
        // A stride between the rows, then only the last row's own pixels.
        {"padding not needed after the last row", make<Rectangle>(0, 0, 2, 2), 20, 12, true},
        {"padding short", make<Rectangle>(0, 0, 2, 2), 19, 12, false},
        {"rows shorter than the rectangle", make<Rectangle>(0, 0, 2, 2), 64, 4, false},
        {"a rectangle far larger than the bytes", make<Rectangle>(0, 0, 2e9, 2e9), 64, 0, false},
    };
    std::vector<uint8_t> bytes(64, 0x7f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bd = make<BitmapData>(2, 2, true, 0x01020304);
        const uint64_t before = bd->version();
        if (c.accepted) {
            bd->setPixels(*c.rect, bytes.data(), c.length, PixelLayout::ARGB, c.stride);
            EXPECT_EQ(pixelsOf(*bd), std::vector<uint32_t>(4, 0x7f7f7f7fu));
            continue;
        }
        EXPECT_THROW(bd->setPixels(*c.rect, bytes.data(), c.length, PixelLayout::ARGB, c.stride), Error);
        EXPECT_EQ(pixelsOf(*bd), std::vector<uint32_t>(4, 0x01020304u));
        EXPECT_EQ(bd->version(), before);
    }
    auto bd = make<BitmapData>(2, 2, true, 0);
    EXPECT_NO_THROW(bd->setPixels(*make<Rectangle>(0, 0, 0, 5), nullptr, 0))
        << "an empty rectangle reads nothing";
}
