// Scrolling backdrops: the tile layout, where the first tile starts on each camera, the
// quads they append, rebuilding on scale and resize, the graphic's use count and the resize
// signal, and a golden render of a scrolled backdrop on two cameras.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "nexus/addons/display/NxBackdrop.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "platform/display/Stage.h"
#include "tests/nexus/CameraFixture.h"
#include "tests/platform/display/GLContext.h"
#include "tests/support/GoldenImage.h"

namespace {

// Pins the game to 1280 × 720, because a backdrop sizes its layout from the game's size and the
// tile counts expected below are worked out from those two numbers. A test builds a backdrop,
// points it at a camera, calls draw, and reads back the quads it appended to that camera's
// batches. Backdrops in the list are destroyed at tear-down; a test that destroys its own, or
// needs it to die early, keeps it out of the list.
class NxBackdropTest : public CameraFixture {
protected:
    Int savedWidth = 0, savedHeight = 0;
    std::vector<Ref<NxBackdrop>> backdrops;

    void SetUp() override {
        CameraFixture::SetUp();
        savedWidth = NxG::width;
        savedHeight = NxG::height;
        NxG::width = 1280;
        NxG::height = 720;
    }
    void TearDown() override {
        // Destroyed before the base fixture is torn down: until then each one still listens to the
        // resize signal and holds a use of its graphic.
        for (auto& b : backdrops)
            b->destroy();
        backdrops.clear();
        NxG::width = savedWidth;
        NxG::height = savedHeight;
        CameraFixture::TearDown();
    }

    // A backdrop of one tile of width × height.
    Ref<NxBackdrop> backdrop(Int width, Int height, Bool repeatX = true, Bool repeatY = true, Int spaceX = 0,
                             Int spaceY = 0, Float scrollX = 1, Float scrollY = 1) {
        auto tile = make<display::BitmapData>(width, height, true, 0xff336699);
        auto b = make<NxBackdrop>(rt::Dynamic(tile), scrollX, scrollY, repeatX, repeatY, spaceX, spaceY);
        backdrops.push_back(b);
        return b;
    }

    // The quads' (tx, ty) of the camera's first batch: where their top-left corners land.
    static std::vector<std::pair<Float, Float>> placements(const Ref<NxCamera>& c) {
        std::vector<std::pair<Float, Float>> out;
        auto list = items(c);
        // A camera nothing was drawn on gives an empty list, which the tests for zero tiles rely
        // on.
        if (list.empty()) return out;
        const auto& v = list[0]->vertices;
        // A quad is four vertices of stride floats, so this steps from one quad's first corner to
        // the next and stops before an incomplete one.
        for (size_t i = 0; i + 4 * list[0]->stride <= v.size(); i += 4 * list[0]->stride)
            out.emplace_back(v[i], v[i + 1]);
        return out;
    }

    // Of a batch's first quad: how far its far corner along an axis (0: x, 1: y) lies from its
    // first corner, on screen (value 0) or in the texture (value 2).
    static float extent(NxDrawQuadsItem* item, size_t axis, size_t value) {
        // Vertex 1 is the far corner along x and vertex 2 the one along y. Each vertex opens with
        // x, y and then its texture position, so value + axis picks the float to compare.
        const size_t far = (axis == 0 ? 1 : 2) * item->stride;
        if (item->vertices.size() < far + 4) return 0;
        // The sign is kept: a mirrored quad gives a negative extent.
        return item->vertices[far + value + axis] - item->vertices[value + axis];
    }
};

TEST_F(NxBackdropTest, FirstTileWrapsIntoTheStepBeforeTheScreenEdge) {
    struct Case {
        // The first tile lands at x modulo the 100-pixel step, shifted into the range above -100
        // up to 0. So 250 leaves 50 and becomes -50, while 300 divides evenly and stays at 0
        // instead of going a whole tile further left.
        Float x, firstX;
    } cases[] = {{250, -50}, {-250, -50}, {300, 0}, {0, 0}, {-50, -50}};
    auto cam = camera();
    for (const Case& c : cases) {
        auto b = backdrop(100, 20, true, false, 0, 0, 0, 0);
        b->set_cameras(only(cam));
        b->set_x(c.x);
        cam->scroll->set(400, 300); // scroll factor 0: never seen
        // The cases share one camera, so the previous case's quads have to go before quads[0] can
        // be this case's first tile.
        cam->clearDrawStack();
        b->draw();
        auto quads = placements(cam);
        ASSERT_FALSE(quads.empty());
        EXPECT_DOUBLE_EQ(quads[0].first, c.firstX) << "x = " << c.x;
        EXPECT_DOUBLE_EQ(quads[1].first, c.firstX + 100) << "x = " << c.x;
    }
}

TEST_F(NxBackdropTest, LayoutCoversTheGamePlusOneTileAlongRepeatedAxes) {
    auto b = backdrop(100, 20, true, false);
    // The width to cover is 1280 + 100 = 1380, and 1380 / 100 rounds up to 14 tiles. The y axis
    // does not repeat, so there is one row of the image's own height.
    EXPECT_EQ(b->_numTiles, 14); // 1380 wide
    EXPECT_EQ(b->frameWidth, 1380);
    EXPECT_EQ(b->frameHeight, 20);
    // _tileInfo is flat: tile j has its x at 2j and its y at 2j + 1.
    for (Int j = 0; j < b->_numTiles; ++j) {
        EXPECT_EQ(b->_tileInfo[2 * j], 100.0 * j);
        EXPECT_EQ(b->_tileInfo[2 * j + 1], 0.0);
    }
    auto both = backdrop(100, 100);
    // Downwards it covers 720 + 100 = 820, which rounds up to 9 rows of 14.
    EXPECT_EQ(both->_numTiles, 14 * 9); // 1380 × 820
}

TEST_F(NxBackdropTest, SpacingLeavesGapsBetweenQuadsOfTheImageSize) {
    auto cam = camera();
    // A gap of 20 makes the step 120, and the extra tile counts with its gap: 1280 + 120 = 1400.
    auto b = backdrop(100, 20, true, false, 20, 0, 0, 0);
    // Left on, the hack would stretch each quad by about a pixel and the exact widths below would
    // not hold.
    b->useScaleHack = false;
    b->set_cameras(only(cam));
    b->draw();
    auto batch = items(cam);
    ASSERT_EQ(batch.size(), 1u);            // every tile shares one draw item
    // Measured in the texture: the quad samples only the image, so the gap is left undrawn and not
    // filled from beyond the image's edge.
    EXPECT_EQ(extent(batch[0], 0, 2), 100); // the image's width
    auto quads = placements(cam);
    ASSERT_EQ(quads.size(), 12u); // ceil(1400 / 120)
    EXPECT_EQ(quads[1].first - quads[0].first, 120);
    EXPECT_EQ(extent(batch[0], 0, 0), 100); // unscaled
}

TEST_F(NxBackdropTest, NegativeScaleMirrorsTilesButStepsByItsMagnitude) {
    auto cam = camera();
    auto b = backdrop(100, 20, true, false, 0, 0, 0, 0);
    b->useScaleHack = false;
    b->scale->set_x(-1);
    b->set_cameras(only(cam));
    b->draw();
    // The step is the magnitude of 100 × -1, so the count matches the unscaled layout; a signed
    // step would give no tiles at all.
    EXPECT_EQ(b->_numTiles, 14);
    auto batch = items(cam);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(extent(batch[0], 0, 0), -100); // mirrored
    auto quads = placements(cam);
    EXPECT_EQ(quads[1].first - quads[0].first, 100);
}

TEST_F(NxBackdropTest, ScaleHackWidensEachQuadByAboutOnePixel) {
    auto cam = camera();
    auto b = backdrop(100, 20, true, false, 0, 0, 0, 0);
    b->set_cameras(only(cam));
    b->draw();
    auto batch = items(cam);
    ASSERT_EQ(batch.size(), 1u);
    // 100 grows to 101 and 20 to 21, which closes hairline seams between neighbours. The vertices
    // are floats, hence the float comparison.
    EXPECT_FLOAT_EQ(extent(batch[0], 0, 0), 101);
    EXPECT_FLOAT_EQ(extent(batch[0], 1, 0), 21);
}

TEST_F(NxBackdropTest, EachScaleCallbackRebuildsTheLayoutOnce) {
    auto b = backdrop(100, 20, true, false);
    // Count the rebuilds each callback of the scale point makes.
    int rebuilds = 0;
    // Replaces a callback with one that counts and then forwards to scaleCallback, so the layout
    // is still rebuilt and its tile count can be checked too.
    auto counted = [&](NxCallbackPoint::Callback& slot) {
        slot = [&rebuilds, b](NxPoint* p) {
            ++rebuilds;
            b->scaleCallback(p);
        };
    };
    counted(b->_scalePoint->_setXCallback);
    counted(b->_scalePoint->_setYCallback);
    counted(b->_scalePoint->_setXYCallback);
    b->scale->set_x(2);
    EXPECT_EQ(rebuilds, 1);
    // Only the x callback fired. The step is 200, the width 1280 + 200 = 1480, and 1480 / 200 =
    // 7.4 rounds up to 8.
    EXPECT_EQ(b->_numTiles, 8); // 200-pixel steps over 1480
    b->scale->set(1, 1);
    // Setting both axes at once adds three calls, 1 + 3 = 4, in line with the three wrapped slots;
    // the layout must come out right after the last of them.
    EXPECT_EQ(rebuilds, 4);
    EXPECT_EQ(b->_numTiles, 14);
}

TEST_F(NxBackdropTest, ZeroStepsBuildNoTiles) {
    struct Case {
        const char* what;
        Int spaceX;
        // The steps along x are 100 - 100 = 0, 100 × 0 = 0 and 100 - 150 = -50. None can be
        // divided into a width to get a count, so the layout has to be empty even though y would
        // repeat normally.
        Float scaleX;
    } cases[] = {{"cell of zero width", -100, 1}, {"zero scale", 0, 0}, {"cell of negative width", -150, 1}};
    for (const Case& c : cases) {
        auto b = backdrop(100, 20, true, true, c.spaceX);
        b->scale->set_x(c.scaleX);
        EXPECT_EQ(b->_numTiles, 0) << c.what;
        auto cam = camera();
        b->set_cameras(only(cam));
        b->draw();
        EXPECT_EQ(placements(cam).size(), 0u) << c.what;
    }
}

TEST_F(NxBackdropTest, AnImageThatCannotBeLoadedLeavesItDrawingNothing) {
    auto b = make<NxBackdrop>(rt::Dynamic(std::string("assets/images/missing.png")));
    backdrops.push_back(b);
    EXPECT_EQ(b->_tileFrame, nullptr);
    EXPECT_EQ(b->_numTiles, 0);
    auto cam = camera();
    b->set_cameras(only(cam));
    // Both draw and the scale change below have to cope with a null _tileFrame.
    b->draw();
    EXPECT_TRUE(items(cam).empty());
    b->scale->set(2, 2); // no tile frame: nothing to rebuild
    EXPECT_EQ(b->_numTiles, 0);
}

TEST_F(NxBackdropTest, GameResizeRebuildsUntilDestroyed) {
    auto tile = make<display::BitmapData>(100, 20);
    Ref<NxGraphic> graphic = NxG::bitmap->add(rt::Dynamic(tile));
    const Int usesBefore = graphic->get_useCount();
    // Other listeners may already be connected, so the test compares against this count and not
    // against zero.
    const size_t listenersBefore = NxG::signals->gameResized->handlers->size();

    auto b = make<NxBackdrop>(rt::Dynamic(graphic), 1, 1, true, false);
    EXPECT_EQ(graphic->get_useCount(), usesBefore + 1);
    EXPECT_EQ(NxG::signals->gameResized->handlers->size(), listenersBefore + 1);
    NxG::width = 640;
    NxG::signals->gameResized->dispatch(640, 720);
    // 640 + 100 = 740 rounds up to 8 tiles, down from the 14 built at 1280.
    EXPECT_EQ(b->_numTiles, 8); // 740 wide

    b->destroy();
    EXPECT_EQ(graphic->get_useCount(), usesBefore);
    EXPECT_EQ(NxG::signals->gameResized->handlers->size(), listenersBefore);
    NxG::signals->gameResized->dispatch(640, 720); // reaches nothing
}

// A backdrop kept over a state switch (the cache cleared, as every switch does) still shows
// its image, though nothing but the backdrop holds it.
TEST_F(NxBackdropTest, ItsGraphicOutlivesASwitch) {
    // One odd pixel in a black tile tells the real image apart from a blank or replaced bitmap.
    const uint32_t middle = 0xffe04020;
    auto tile = make<display::BitmapData>(9, 9, true, 0xff000000);
    tile->setPixel32(4, 4, middle);
    auto b = make<NxBackdrop>(rt::Dynamic(tile), 1, 1, false, false);
    // Drops the test's own reference, so it cannot be what keeps the bitmap alive.
    tile = nullptr;
    ASSERT_TRUE(b->_tileFrame && b->_tileFrame->parent);
    // Held weakly, since a strong reference here would keep the graphic alive and make the expiry
    // check below meaningless.
    const std::weak_ptr<NxGraphic> graphic = b->_tileFrame->parent->selfAs<NxGraphic>();

    NxG::bitmap->clearCache();
    ASSERT_FALSE(graphic.expired());
    // Taken only after the expiry check. From here on the graphic stays readable, even once the
    // backdrop and the cache have let it go.
    const Ref<NxGraphic> held = graphic.lock();
    ASSERT_TRUE(held->bitmap && held->key);
    EXPECT_EQ(held->bitmap->getPixel32(4, 4), middle);
    EXPECT_EQ(NxG::bitmap->getGraphic(*held->key), held) << "still the cached graphic";
    auto cam = camera();
    b->set_cameras(only(cam));
    b->draw();
    ASSERT_EQ(items(cam).size(), 1u);
    EXPECT_EQ(items(cam)[0]->graphics, held);

    b->destroy(); // gives its use back: the graphic goes as it always did
    EXPECT_EQ(held->get_useCount(), 0);
    EXPECT_FALSE(NxG::bitmap->hasGraphic(*held->key));
}

TEST_F(NxBackdropTest, TheResizeSignalDoesNotKeepABackdropAlive) {
    // This backdrop is not added to the fixture's list, which would hold a strong reference past
    // the inner scope.
    WeakRef<NxBackdrop> weak;
    {
        auto tile = make<display::BitmapData>(10, 10);
        auto b = make<NxBackdrop>(rt::Dynamic(tile));
        weak = b;
    }
    EXPECT_TRUE(weak.expired());
    NxG::signals->gameResized->dispatch(1280, 720); // the stale listener does nothing
}

// Two cameras side by side on a small game, each scrolled differently; the backdrop repeats
// a four-colour tile along both axes and follows the scroll.
TEST_F(NxBackdropTest, ScrolledBackdropOnTwoCamerasMatchesItsGoldenImage) {
    if (!glReady()) GTEST_SKIP() << "no GL 3.3 context: " << SDL_GetError();
    // Set before the backdrop is made, because the constructor already lays out the tiles. The
    // steps are 16 + 4 = 20 and 12 + 2 = 14, so 116 × 62 pixels are covered by 6 columns and 5
    // rows.
    NxG::width = 96;
    NxG::height = 48;
    auto tile = make<display::BitmapData>(16, 12, true, 0);
    display::Rectangle r;
    const uint32_t colours[] = {0xffe04040, 0xff40c040, 0xff4060e0, 0xfff0f0f0};
    for (int q = 0; q < 4; ++q) {
        // q % 2 picks the column and q / 2 the row, so the last colour fills the quarter at (8,
        // 6).
        r.setTo((q % 2) * 8, (q / 2) * 6, 8, 6);
        tile->fillRect(r, colours[q]);
    }
    auto b = make<NxBackdrop>(rt::Dynamic(tile), 1, 0.5, true, true, 4, 2);
    backdrops.push_back(b);
    b->set_x(5);
    b->set_y(3);
    auto left = camera(0, 0, 48, 48);
    auto right = camera(48, 0, 48, 48);
    left->scroll->set(7, 0);
    // With a vertical scroll factor of 0.5, this scroll of 20 moves the backdrop by 10.
    right->scroll->set(-13, 20);
    right->bgColor = NxColor(0xff202020u);
    auto list = rt::newArray<Ref<NxCamera>>();
    list->push_back(left);
    list->push_back(right);
    b->set_cameras(list);

    auto stage = make<display::Stage>(96, 48, 0xff000000);
    for (const auto& c : *list) {
        NxG::cameras->add(c, false);
        stage->addChild(c->flashSprite);
    }
    NxG::cameras->lock();
    // Has to come between lock and render: draw only appends quads to the cameras, and render
    // turns them into what the stage shows.
    b->draw();
    NxG::cameras->render();
    NxG::cameras->unlock();
    auto shot = stage->renderToBitmapData();
    stage->releaseGraphics();
    // Undone before the assertions, because a failing ASSERT returns at once and would leave the
    // cameras in the global list for later tests.
    for (const auto& c : *list)
        NxG::cameras->remove(c, false);
    ASSERT_TRUE(shot);
    const std::string golden = std::string(TUVOLO_FIXTURES) + "/nexus/backdrop_two_cameras.png";
    // In this mode the shot becomes the golden image it is then compared with, so the run records
    // the picture and does not test it.
    if (std::getenv("TUVOLO_UPDATE_GOLDEN")) shot->savePNG(golden);
    ASSERT_TRUE(std::filesystem::exists(golden)) << "run with TUVOLO_UPDATE_GOLDEN=1 to create it";
    auto expected = display::BitmapData::fromPNGFile(golden);
    ASSERT_EQ(expected->width, shot->width);
    ASSERT_EQ(expected->height, shot->height);
    EXPECT_EQ(pixelsDiffering(*shot, *expected, 2), 0) << "differs from " << golden;
}

} // namespace
