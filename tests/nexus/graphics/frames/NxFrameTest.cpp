// Frames: texture coordinates, the two cached matrices, the extra turn and mirroring,
// painting into bitmaps, clipping and sorting by the numbers in names.
#include <tuple>

#include "nexus/graphics/frames/NxFrame.h"
#include "nexus/graphics/frames/NxFramesCollection.h"
#include "tests/nexus/graphics/GraphicsFixture.h"

namespace {

using Matrix6 = NxFrame::Matrix6;

// Checks single frames against numbers worked out by hand. SetUp gives each test a clear 64 × 64
// graphic, and a helper lays a region over it, sets the upright source size and then fills the
// cached matrices, which the tests read directly or exercise through painting, clipping and
// copying. Rectangles come from a shared pool, so the tests destroy the frames they make and put
// back a rectangle they still own.
class NxFrameTest : public GraphicsFixture {
protected:
    Ref<NxGraphic> graphic;

    void SetUp() override {
        GraphicsFixture::SetUp();
        graphic = NxGraphic::fromBitmapData(make<display::BitmapData>(64, 64, true, 0));
    }

    // A frame as a collection would make it.
    Ref<NxFrame> frame(Float x, Float y, Float w, Float h, Int angle = 0, Float sw = -1, Float sh = -1) {
        // A negative sw or sh means an untrimmed frame, whose source size is the region's own. A
        // turned frame has to pass both, swapped: a 20 × 30 region is 30 × 20 upright. The
        // matrices are cached last, once the region and source size are set.
        auto f = make<NxFrame>(graphic.get(), angle);
        f->set_frame(NxRect::get(x, y, w, h));
        f->sourceSize->set(sw < 0 ? w : sw, sh < 0 ? h : sh);
        f->cacheFrameMatrix();
        return f;
    }

    // Same entry order as Matrix6, so a display matrix can be compared with a cached one in a
    // single check.
    static Matrix6 entries(const display::Matrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }
};

// The uv rectangle's width and height hold the right and bottom edges, not sizes: (16 + 32) / 64 =
// 0.75 and (8 + 16) / 64 = 0.375.
TEST_F(NxFrameTest, UvHoldsEdges) {
    auto f = frame(16, 8, 32, 16);
    EXPECT_EQ(f->uv->x, 0.25);
    EXPECT_EQ(f->uv->y, 0.125);
    EXPECT_EQ(f->uv->width, 0.75);
    EXPECT_EQ(f->uv->height, 0.375);
    f->destroy();
}

// The blit matrix starts from bitmap coordinates, the tile matrix from the region's own corner. At
// -90 the blit gives x' = y - 5 and y' = 30 - x, so the region's top-right corner (30, 5) lands on
// (0, 0); at 90 it is the bottom-left corner (10, 35) that does.
TEST_F(NxFrameTest, CachedMatrices) {
    struct Case {
        Int angle;
        Matrix6 blit, tile;
    };
    // Region (10, 5, 20, 30), no offset.
    const Case cases[] = {
        {0, {1, 0, 0, 1, -10, -5}, {1, 0, 0, 1, 0, 0}},
        {-90, {0, -1, 1, 0, -5, 30}, {0, -1, 1, 0, 0, 20}},
        {90, {0, 1, -1, 0, 35, -10}, {0, 1, -1, 0, 30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        auto f = frame(10, 5, 20, 30, c.angle);
        EXPECT_EQ(*f->blitMatrix, c.blit);
        ASSERT_TRUE(f->tileMatrix);
        EXPECT_EQ(*f->tileMatrix, c.tile);
        f->destroy();
    }
}

TEST_F(NxFrameTest, PrepareMatrixTurnsAndMirrors) {
    auto f = frame(0, 0, 40, 10);
    auto m = make<NxMatrix>();
    EXPECT_EQ(entries(*f->prepareMatrix(m.get())), *f->tileMatrix);
    // The quarter turn sends (x, y) to (10 - y, x): the 40 × 10 frame becomes 10 wide, and the 10
    // in tx keeps it at positive coordinates.
    f->prepareMatrix(m.get(), 90);
    EXPECT_EQ(entries(*m), (Matrix6{0, 1, -1, 0, 10, 0}));
    // Mirroring follows the turn: x' = 10 - y becomes 10 - (10 - y) = y, hence tx 0. Using the
    // unturned width of 40 would leave the frame 30 pixels off.
    f->prepareMatrix(m.get(), 90, true); // mirrored by the swapped width
    EXPECT_EQ(entries(*m), (Matrix6{0, 1, 1, 0, 0, 0}));
    f->flipX = true; // a frame stored mirrored and drawn mirrored is drawn unmirrored
    EXPECT_EQ(entries(*f->prepareMatrix(m.get(), 0, true)), *f->tileMatrix);

    // With blitting on, the requested turn is ignored and the matrix comes back as identity. Both
    // flags are global, so they are restored straight after the call.
    NxG::renderBlit = true;
    NxG::renderTile = false;
    f->prepareMatrix(m.get(), 90);
    NxG::renderBlit = false;
    NxG::renderTile = true;
    EXPECT_TRUE(m->isIdentity());
    f->destroy();
}

TEST_F(NxFrameTest, PaintCopiesUprightPixels) {
    graphic->bitmap->setPixel32(16, 8, 0xff112233);
    auto flat = frame(16, 8, 32, 16);
    auto painted = flat->paint();
    EXPECT_EQ(painted->width, 32);
    EXPECT_EQ(painted->height, 16);
    EXPECT_EQ(painted->getPixel32(0, 0), 0xff112233u);

    // Merge false clears the area first; fitTarget replaces a target of another size.
    auto target = make<display::BitmapData>(40, 20, true, 0xffffffff);
    auto point = make<display::Point>(4, 2);
    // The 32 × 16 frame is painted at (4, 2). Pixel (5, 2) lies inside that area and loses its
    // white, while (0, 0) lies outside and keeps it.
    flat->paint(target, point.get());
    EXPECT_EQ(target->getPixel32(4, 2), 0xff112233u);
    EXPECT_EQ(target->getPixel32(5, 2), 0u);
    EXPECT_EQ(target->getPixel32(0, 0), 0xffffffffu);
    // The 40 × 20 target does not match the 32 × 16 source, so a different bitmap is returned and
    // callers must use the result, not the one they passed.
    auto fitted = flat->paint(target, nullptr, false, true);
    EXPECT_NE(fitted, target);
    EXPECT_EQ(fitted->width, 32);

    // A region stored turned: its top-right pixel is the upright top-left one.
    graphic->bitmap->setPixel32(29, 5, 0xff445566);
    auto turned = frame(10, 5, 20, 30, -90, 30, 20);
    auto upright = turned->paint();
    EXPECT_EQ(upright->width, 30);
    EXPECT_EQ(upright->height, 20);
    EXPECT_EQ(upright->getPixel32(0, 0), 0xff445566u);
    flat->destroy();
    turned->destroy();
}

TEST_F(NxFrameTest, ClipTo) {
    auto f = frame(8, 8, 20, 10);
    f->offset->set(2, 1);
    f->cacheFrameMatrix();

    NxRect* area = NxRect::get(100, 100, 5, 5);
    // The frame covers x 2 to 22 and y 1 to 11 of its source, so an area starting at 100 misses
    // it. The result is EMPTY but still has a rectangle, all zeros.
    auto missed = f->clipTo(area);
    EXPECT_EQ(missed->type, NxFrame::EMPTY);
    ASSERT_TRUE(missed->frame);
    EXPECT_EQ(
        (Matrix6{missed->frame->x, missed->frame->y, missed->frame->width, missed->frame->height, 0, 0}),
        (Matrix6{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(missed->offset->x, 0);
    EXPECT_EQ(missed->offset->y, 0);
    EXPECT_EQ(area->x, 100); // the caller's rectangle is unchanged
    EXPECT_EQ(area->y, 100);

    area->x = 0;
    area->y = 0;
    area->width = 7;
    area->height = 4;
    // The area spans x 0 to 7 and the art starts at 2, which leaves 5 columns; y 0 to 4 against 1
    // leaves 3 rows. The cut starts at the art's own corner, so region origin and offset stay as
    // they were. Passing the earlier miss as target also shows that its EMPTY type is replaced.
    auto part = f->clipTo(area, missed); // area in upright source coordinates, offset (2, 1)
    EXPECT_EQ(part, missed);
    EXPECT_EQ(part->type, NxFrame::REGULAR);
    EXPECT_EQ(part->frame->x, 8);
    EXPECT_EQ(part->frame->y, 8);
    EXPECT_EQ(part->frame->width, 5);
    EXPECT_EQ(part->frame->height, 3);
    EXPECT_EQ(part->offset->x, 2);
    EXPECT_EQ(part->offset->y, 1);

    auto empty = missed->copyTo();
    empty->type = NxFrame::EMPTY;
    // Clipping an EMPTY frame without a target gives no rectangle at all, unlike a miss, so the
    // type must be checked before the rectangle is read.
    auto fromEmpty = empty->clipTo(area);
    EXPECT_EQ(fromEmpty->type, NxFrame::EMPTY);
    EXPECT_EQ(fromEmpty->frame, nullptr);
    area->put();
    // missed is the same object as part and is therefore not listed a second time.
    for (auto* each : {f.get(), part.get(), empty.get(), fromEmpty.get()})
        each->destroy();
}

// A copy into a frame that already holds a region (a sprite's own copy, refilled on every
// frame change) keeps that rectangle and equals a fresh copy in every field.
TEST_F(NxFrameTest, CopyIntoAFrameInUseEqualsAFreshCopy) {
    auto trimmed = frame(8, 4, 10, 6, 0, 16, 12);
    trimmed->offset->set(3, 2);
    trimmed->flipX = true;
    trimmed->name = "a name too long for a short string";
    auto empty = frame(0, 0, 4, 4);
    empty->type = NxFrame::EMPTY;
    // The order matters because one target takes them all in turn: the name, offset and mirroring
    // of the first would show up in the second if a copy left them behind.
    const Ref<NxFrame> sources[] = {trimmed, frame(10, 5, 20, 30, 90), frame(10, 5, 20, 30, -90), empty};
    auto reused = frame(1, 2, 3, 4, -90, 9, 9); // unlike every source
    reused->offset->set(5, 5);
    reused->flipY = true;
    auto other = NxGraphic::fromBitmapData(make<display::BitmapData>(32, 16, true, 0));
    // A parent of another size, 32 × 16, exposes texture coordinates left over from the old
    // graphic.
    reused->parent = other.get();
    NxRect* kept = reused->frame;
    for (const auto& source : sources) {
        SCOPED_TRACE(source->angle);
        auto fresh = source->copyTo();
        // Counted after the fresh copy has taken its rectangle, so only the copy into the used
        // frame is measured.
        const int rectsInUse = NxRect::_pool.inUse();
        EXPECT_EQ(source->copyTo(reused), reused);
        EXPECT_EQ(NxRect::_pool.inUse(), rectsInUse);
        EXPECT_EQ(reused->frame, kept);
        auto fields = [](const Ref<NxFrame>& f) {
            return std::make_tuple(f->parent, f->angle, f->flipX, f->flipY, f->type, f->name, f->frame->x,
                                   f->frame->y, f->frame->width, f->frame->height, f->uv->x, f->uv->y,
                                   f->uv->width, f->uv->height, f->offset->x, f->offset->y, f->sourceSize->x,
                                   f->sourceSize->y, f->blitMatrix, f->tileMatrix);
        };
        EXPECT_EQ(fields(reused), fields(fresh));
        fresh->destroy();
    }
    for (const auto& f : sources)
        f->destroy();
    reused->destroy();
}

TEST_F(NxFrameTest, SortByNumberInName) {
    std::vector<Ref<NxFrame>> frames;
    for (const char* name : {"idle10", "idleA", "idle2", "idle1", "idleB"}) {
        auto f = make<NxFrame>(graphic.get());
        f->name = name;
        frames.push_back(f);
    }
    // Skipping 4 leading characters leaves the number, so 2 sorts before 10. Names with no number
    // there come first, in the order they were given.
    NxFrame::sort(frames, 4, 0);
    std::vector<std::string> names;
    for (auto& f : frames) {
        names.push_back(*f->name);
        f->destroy();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"idleA", "idleB", "idle1", "idle2", "idle10"}));

    auto a = make<NxFrame>(graphic.get()), b = make<NxFrame>(graphic.get());
    a->name = "f2147483647x";
    b->name = "f-2147483648x";
    // One character is dropped at each end. The numbers differ by 4294967295, which wrapped to 32
    // bits would be -1 and reverse the order.
    EXPECT_GT(NxFrame::sortByName(a, b, 1, 1), 0); // far apart, still in order
    a->destroy();
    b->destroy();
}

} // namespace
