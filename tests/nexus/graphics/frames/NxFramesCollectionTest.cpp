// Frame collections: image collections found again on their graphic, clamping into the
// bitmap, names, tile grids and what a graphic's destroy takes with it.
#include <cmath>

#include "nexus/graphics/frames/NxImageFrame.h"
#include "nexus/graphics/frames/NxTileFrames.h"
#include "tests/nexus/graphics/GraphicsFixture.h"

namespace {

// Builds collections over small graphics and checks which calls return an existing collection or
// frame and which make a new one. It also follows the pooled points and rectangles passed in: a
// call that stores them takes them over and gives them back on destroy, while a call that finds an
// existing entry leaves them to the caller.
class NxFramesCollectionTest : public GraphicsFixture {
protected:
    Ref<NxGraphic> graphic(Int w, Int h) {
        return NxGraphic::fromBitmapData(make<display::BitmapData>(w, h));
    }

    // The frame and its rectangle must both be set. A vector lets one check compare all four
    // numbers.
    static std::vector<Float> rectOf(const Ref<NxFrame>& f) {
        return {f->frame->x, f->frame->y, f->frame->width, f->frame->height};
    }
};

TEST_F(NxFramesCollectionTest, ImageFrames) {
    auto g = graphic(100, 50);
    auto whole = NxImageFrame::fromGraphic(g);
    EXPECT_EQ(NxImageFrame::fromGraphic(g), whole);
    EXPECT_EQ(g->get_imageFrame(), whole);
    EXPECT_EQ(g->collectionsOf(NxFrameCollectionType::IMAGE)->size(), 1u);
    EXPECT_EQ(rectOf(whole->get_frame()), (std::vector<Float>{0, 0, 100, 50}));

    // A zero width and height stand for the rest of the graphic: 100 - 10 = 90 and 50 - 10 = 40.
    auto rest = NxImageFrame::fromGraphic(g, NxRect::get(10, 10, 0, 0));
    EXPECT_EQ(rectOf(rest->get_frame()), (std::vector<Float>{10, 10, 90, 40}));

    auto clamped = make<NxImageFrame>(g.get());
    // Clamping moves the left edge from -5 to 0 and keeps the right edge at 15, so the width drops
    // from 20 to 15. The source size follows the clamped region, not the requested one.
    auto f = clamped->addSpriteSheetFrame(NxRect::get(-5, 0, 20, 10));
    EXPECT_EQ(rectOf(f), (std::vector<Float>{0, 0, 15, 10}));
    EXPECT_EQ(f->sourceSize->x, 15);
    EXPECT_EQ(f->sourceSize->y, 10);

    auto empty = make<NxImageFrame>(g.get());
    // A collection made directly has no frame until one is added, so callers must expect null.
    EXPECT_EQ(empty->get_frame(), nullptr);
}

TEST_F(NxFramesCollectionTest, NamesKeepTheFirstFrame) {
    auto g = graphic(64, 64);
    auto c = make<NxFramesCollection>(g.get(), NxFrameCollectionType::USER("mine"));
    auto first = c->addAtlasFrame(NxRect::get(0, 0, 8, 8), NxPoint::get(8, 8), NxPoint::get(), "a");
    NxRect* rect = NxRect::get(8, 8, 8, 8);
    NxPoint *size = NxPoint::get(8, 8), *offset = NxPoint::get();
    // The name is already taken, so the first frame comes back and nothing is stored. The
    // rectangle and both points were not taken over and must be put back here.
    EXPECT_EQ(c->addAtlasFrame(rect, size, offset, "a"), first);
    EXPECT_EQ(c->frames->size(), 1u);
    EXPECT_EQ(rect->x, 8); // left to the caller
    rect->put();
    size->put();
    offset->put();
    c->pushFrame(make<NxFrame>(g.get()));
    c->pushFrame(make<NxFrame>(g.get())); // unnamed frames always go in
    EXPECT_EQ(c->frames->size(), 3u);

    // USER types are one key when their strings are equal.
    EXPECT_EQ(g->collectionsOf(NxFrameCollectionType::USER("mine"))->size(), 1u);
    // An unknown key gives an empty list, not null.
    EXPECT_EQ(g->collectionsOf(NxFrameCollectionType::USER("other"))->size(), 0u);
}

TEST_F(NxFramesCollectionTest, GraphicDestroyTakesItsCollections) {
    auto g = graphic(32, 32);
    auto image = g->get_imageFrame();
    auto tiles = NxTileFrames::fromGraphic(g, NxPoint::get(16, 16));
    auto loose = make<NxFramesCollection>(g.get()); // no type: not registered
    loose->addSpriteSheetFrame(NxRect::get(0, 0, 4, 4));
    // Read after the last get, because taking a point can shrink the pool; the later growth then
    // comes from the destroyed collections.
    const int points = NxPoint::_pool.length();
    NxG::bitmap->remove(g);
    EXPECT_EQ(image->frames, nullptr);
    EXPECT_EQ(tiles->frames, nullptr);
    EXPECT_EQ(tiles->border, nullptr);
    EXPECT_NE(loose->frames, nullptr);
    EXPECT_GT(NxPoint::_pool.length(), points);
    // The graphic does not know this collection, so its owner has to destroy it.
    loose->destroy();
}

TEST_F(NxFramesCollectionTest, TileGrids) {
    struct Case {
        const char* what;
        Int width, height;
        Float tileW, tileH, spacing;
        Float regionW; // 0: no region
        Int rows, cols;
        Int index;
        Float x, y;
    };
    // Frames run row by row: index 5 with 4 columns is row 1, column 1, at (32, 32). Spacing
    // counts only between tiles: 3 × 30 + 2 × 5 fills exactly 100, and the 4 pixels left over at
    // 104 add no column. A zero tile width gives a single column, so index 1 is already the second
    // row.
    const Case cases[] = {
        {"128x64 in 32x32", 128, 64, 32, 32, 0, 0, 2, 4, 5, 32, 32},
        {"100 wide, spacing 5", 100, 32, 30, 32, 5, 100, 1, 3, 2, 70, 0},
        {"104 wide, spacing 5", 104, 32, 30, 32, 5, 104, 1, 3, 1, 35, 0},
        {"tiles floored", 64, 64, 31.7, 31.2, 0, 0, 2, 2, 3, 31, 31},
        {"zero tile width", 64, 64, 0, 32, 0, 0, 2, 1, 1, 0, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = graphic(c.width, c.height);
        NxPoint* size = NxPoint::get(c.tileW, c.tileH);
        NxRect* region = c.regionW > 0 ? NxRect::get(0, 0, c.regionW, 32) : nullptr;
        NxPoint* spacing = c.spacing > 0 ? NxPoint::get(c.spacing, 0) : nullptr;
        auto tiles = NxTileFrames::fromGraphic(g, size, region, spacing);
        EXPECT_EQ(tiles->numRows, c.rows);
        EXPECT_EQ(tiles->numCols, c.cols);
        // Stops the test on a wrong count, before the index below could run past the end.
        ASSERT_EQ(tiles->frames->size(), static_cast<size_t>(c.rows * c.cols));
        const auto& f = (*tiles->frames)[static_cast<size_t>(c.index)];
        EXPECT_EQ(f->frame->x, c.x);
        EXPECT_EQ(f->frame->y, c.y);
        // A zero width stays zero in the caller's point, even though the grid treats it as one
        // column.
        EXPECT_EQ(size->x, std::floor(c.tileW)); // the caller's point is floored in place
        EXPECT_EQ(size->y, std::floor(c.tileH));
    }
}

TEST_F(NxFramesCollectionTest, TilesFoundAgainAndPooledOnDestroy) {
    auto g = graphic(128, 64);
    auto tiles = NxTileFrames::fromGraphic(g, NxPoint::get(32, 32));
    NxPoint* again = NxPoint::get(32, 32);
    // An equal size finds the same grid, and the point used for the search remains the caller's to
    // put back.
    EXPECT_EQ(NxTileFrames::fromGraphic(g, again), tiles);
    again->put();
    EXPECT_NE(NxTileFrames::fromGraphic(g, NxPoint::get(16, 16)), tiles);

    NxPoint* size = NxPoint::get(8, 8);
    NxPoint* spacing = NxPoint::get(1, 1);
    NxRect* region = NxRect::get(0, 0, 40, 40);
    auto own = NxTileFrames::fromGraphic(g, size, region, spacing);
    // The raw pointers are kept to look at the pool flags afterwards. Destroy returns all three
    // objects, and the collection drops its region so that it no longer refers to a pooled
    // rectangle.
    own->destroy();
    EXPECT_TRUE(size->_inPool);
    EXPECT_TRUE(spacing->_inPool);
    EXPECT_TRUE(region->_inPool);
    EXPECT_EQ(own->region, nullptr);
}

} // namespace
