// A frame drawn from the same values as the last one is made again from the calls recorded
// then; any change to what it is drawn from must show on the next frame exactly as a renderer
// that walks every frame afresh draws it.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/display/Bitmap.h"
#include "platform/display/Font.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TextField.h"
#include "platform/display/TextFormat.h"

#include "GLContext.h"

using namespace display;

namespace {

class FrameReuseRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!glReady()) GTEST_SKIP() << "no GL 3.3 context: " << SDL_GetError();
        Font::registerFont("reuse-sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    }
    void TearDown() override { Font::clearRegistry(); }
};

// A backdrop, and a group holding a filled box, a small bitmap (drawn from the atlas) and a
// text line.
struct ReuseScene {
    Ref<Stage> stage = make<Stage>(64, 48, 0xff102030);
    Ref<Sprite> group = make<Sprite>();
    Ref<Sprite> box = make<Sprite>();
    Ref<BitmapData> pixels = make<BitmapData>(8, 8, true, 0xffff8000);
    Ref<Bitmap> picture = make<Bitmap>(pixels);
    Ref<TextField> text = make<TextField>();

    ReuseScene() {
        stage->addChild(make<Bitmap>(make<BitmapData>(64, 48, false, 0xff406080)));
        box->graphics->beginFill(0x20c040);
        box->graphics->drawRect(0, 0, 12, 10);
        box->graphics->endFill();
        picture->set_x(16);
        text->set_y(20);
        text->set_defaultTextFormat(make<TextFormat>("reuse-sans", 10, 0xffffff));
        text->set_text("Frame");
        group->set_x(4);
        group->set_y(4);
        group->addChild(box);
        group->addChild(picture);
        group->addChild(text);
        stage->addChild(group);
    }
    ~ReuseScene() { stage->releaseGraphics(); }

    Ref<BitmapData> shot(bool reuse) {
        stage->renderer().reuseFrames = reuse;
        return stage->renderToBitmapData();
    }
};

// Pixels that differ between two shots of the same size.
int differingPixels(const Ref<BitmapData>& a, const Ref<BitmapData>& b) {
    int n = 0;
    for (Int y = 0; y < a->height; ++y)
        for (Int x = 0; x < a->width; ++x)
            n += a->getPixel32(x, y) != b->getPixel32(x, y);
    return n;
}

struct ReuseChange {
    const char* name;
    std::function<void(ReuseScene&)> apply;
    bool showsOnScreen; // filters are kept but not drawn
};

} // namespace

TEST_F(FrameReuseRender, EveryChangeShowsOnTheNextFrameAsAFreshWalkDrawsIt) {
    const ReuseChange changes[] = {
        {"a child's graphics redrawn",
         [](ReuseScene& s) {
             s.box->graphics->clear();
             s.box->graphics->beginFill(0xe02020);
             s.box->graphics->drawRect(0, 0, 12, 10);
         },
         true},
        {"the parent moved", [](ReuseScene& s) { s.group->set_x(s.group->x + 7); }, true},
        {"the parent turned", [](ReuseScene& s) { s.group->set_rotation(20); }, true},
        {"a text change", [](ReuseScene& s) { s.text->set_text("Other"); }, true},
        {"bitmap pixels filled", [](ReuseScene& s) { s.pixels->fillRect(*s.pixels->get_rect(), 0xff00ffff); },
         true},
        {"bitmap pixels written directly",
         [](ReuseScene& s) {
             s.pixels->mutablePixels()[9] = 0xff0000ff;
             s.pixels->touch();
         },
         true},
        {"another bitmap of the same size",
         [](ReuseScene& s) { s.picture->set_bitmapData(make<BitmapData>(8, 8, true, 0xff8000ff)); }, true},
        {"a disposed bitmap", [](ReuseScene& s) { s.pixels->dispose(); }, true},
        {"a removed child", [](ReuseScene& s) { s.group->removeChild(s.box); }, true},
        {"a child re-added on top",
         [](ReuseScene& s) {
             s.group->removeChild(s.picture);
             s.picture->set_x(6);
             s.group->addChildAt(s.picture, 0);
             s.group->addChild(s.picture);
         },
         true},
        {"a visibility toggle", [](ReuseScene& s) { s.box->set_visible(false); }, true},
        {"visibility written directly", [](ReuseScene& s) { s.box->visible = false; }, true},
        {"an alpha change", [](ReuseScene& s) { s.group->set_alpha(0.5); }, true},
        {"a colour transform",
         [](ReuseScene& s) {
             s.picture->setColorTransformValue(*make<ColorTransform>(1, 0, 0, 1, 0, 0, 0, 0));
         },
         true},
        {"a blend mode", [](ReuseScene& s) { s.box->set_blendMode(BlendMode::ADD); }, true},
        {"a scroll rectangle", [](ReuseScene& s) { s.group->set_scrollRect(make<Rectangle>(2, 0, 14, 9)); },
         true},
        {"a filter added", [](ReuseScene& s) { s.box->set_filters({make<Rectangle>()}); }, false},
    };
    for (const ReuseChange& change : changes) {
        SCOPED_TRACE(change.name);
        ReuseScene scene;
        auto before = scene.shot(true);
        scene.shot(true);
        ASSERT_TRUE(scene.stage->renderer().frameReused) << "an unchanged frame is made again";
        const int calls = scene.stage->renderer().drawCalls;
        EXPECT_EQ(differingPixels(scene.shot(true), before), 0);
        EXPECT_EQ(scene.stage->renderer().drawCalls, calls);

        change.apply(scene);
        auto next = scene.shot(true);
        EXPECT_FALSE(scene.stage->renderer().frameReused);
        auto again = scene.shot(true);
        EXPECT_TRUE(scene.stage->renderer().frameReused);
        auto fresh = scene.shot(false);
        EXPECT_EQ(differingPixels(next, fresh), 0);
        EXPECT_EQ(differingPixels(again, fresh), 0);
        EXPECT_EQ(differingPixels(fresh, before) > 0, change.showsOnScreen);
    }
}

// A moving group records a new frame every other frame: what the recording holds stays the
// same size, as do the atlas's places.
TEST_F(FrameReuseRender, RecordingStaysBoundedOverManyFrames) {
    ReuseScene scene;
    auto& renderer = scene.stage->renderer();
    // A changed frame first, so that the key has written a frame that differs.
    scene.stage->render();
    scene.group->set_x(1);
    scene.stage->render();
    scene.stage->render();
    const size_t bytes = renderer.recordedBytes();
    const int placed = renderer.atlasBitmaps();
    EXPECT_GT(bytes, 0u);
    int reused = 0;
    for (int frame = 0; frame < 600; ++frame) {
        if (frame % 2 == 0) scene.group->set_x(static_cast<Float>(frame % 7));
        scene.stage->render();
        reused += renderer.frameReused;
    }
    EXPECT_EQ(reused, 300);
    EXPECT_EQ(renderer.recordedBytes(), bytes);
    EXPECT_EQ(renderer.atlasBitmaps(), placed);
}

// A stage-sized opaque bitmap drawn texel for texel stands in for the frame's clear; any other
// bitmap over the stage leaves the clear to show where it does not paint. The frame before
// paints the target red, so a clear wrongly left out shows red.
TEST_F(FrameReuseRender, OnlyAnExactOpaqueCoverStandsInForTheClear) {
    struct Case {
        const char* name;
        std::function<void(Bitmap&, BitmapData&)> apply;
        Int x, y;
        uint32_t expected;
    };
    constexpr uint32_t kStage = 0xff102030, kPicture = 0xff406080;
    const Case cases[] = {
        {"exact", [](Bitmap&, BitmapData&) {}, 5, 5, kPicture},
        {"moved by a pixel", [](Bitmap& b, BitmapData&) { b.set_x(1); }, 0, 5, kStage},
        {"scaled down", [](Bitmap& b, BitmapData&) { b.set_scaleY(0.5); }, 5, 40, kStage},
        {"one pixel see-through", [](Bitmap&, BitmapData& d) { d.setPixel32(3, 4, 0x00000000); }, 3, 4,
         kStage},
        {"half transparent", [](Bitmap& b, BitmapData&) { b.set_alpha(0.5); }, 5, 5, 0xff294158},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stage = make<Stage>(64, 48, kStage);
        auto red = make<Bitmap>(make<BitmapData>(64, 48, false, 0xffff0000));
        stage->addChild(red);
        stage->renderToBitmapData();
        stage->removeChild(red);
        auto pixels = make<BitmapData>(64, 48, true, kPicture);
        auto picture = make<Bitmap>(pixels);
        stage->addChild(picture);
        c.apply(*picture, *pixels);
        auto shot = stage->renderToBitmapData();
        const uint32_t got = shot->getPixel32(c.x, c.y);
        for (int s = 0; s < 32; s += 8)
            EXPECT_NEAR(static_cast<int>((got >> s) & 0xff), static_cast<int>((c.expected >> s) & 0xff), 1)
                << std::hex << got;
        stage->releaseGraphics();
    }
}
