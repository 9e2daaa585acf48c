// The menus' wipe over the generated pack: which atlas each type loads (kept across switches),
// its one animation and the single finish call at its end, and the constructor's restraint.

#include <gtest/gtest.h>

#include <algorithm>

#include "nexus/graphics/NxGraphic.h"
#include "nexus/graphics/frames/NxFrame.h"
#include "nexus/graphics/frames/NxFramesCollection.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRect.h"
#include "platform/display/BitmapData.h"
#include "source/menus/Transition.h"
#include "tests/source/CharacterFixture.h"

// Checks the wipe sprite by itself, with no menu around it: the tests make it directly, start its
// animation where needed and step it by calling update with 1/120 s. They cover the atlas and
// animation chosen by the type, the time and number of finish calls, and the scaled area with the
// border pixels of each frame. The last two take a type that is not known and creation through
// reflection by class name.
class TransitionTest : public CharacterFixture {};

TEST_F(TransitionTest, EachTypeLoadsItsAtlasAndOneNonLoopedAnimationThatFinishesOnce) {
    struct Case {
        const char* type;
        const char* image;
    };
    for (const Case& c :
         {Case{"in", "assets/images/menuBG/transIn.png"}, Case{"out", "assets/images/menuBG/transOut.png"}}) {
        SCOPED_TRACE(c.type);
        auto wipe = make<menus::Transition>(0, 0, c.type);
        ASSERT_TRUE(wipe->frames);
        EXPECT_EQ(wipe->frames->parent->key, c.image);
        EXPECT_TRUE(wipe->frames->parent->persist) << "kept across switches";
        EXPECT_TRUE(wipe->antialiasing);
        // Nothing plays, nothing is hidden or pinned until the screen says so.
        EXPECT_FALSE(wipe->animation->_curAnim);
        EXPECT_DOUBLE_EQ(wipe->alpha, 1);
        EXPECT_DOUBLE_EQ(wipe->scrollFactor->x, 1);
        EXPECT_DOUBLE_EQ(wipe->scrollFactor->y, 1);
        EXPECT_EQ(wipe->animation->getNameList(), std::vector<std::string>{"transition"});

        auto anim = wipe->animation->getByName("transition");
        EXPECT_DOUBLE_EQ(anim->frameRate, 24);
        EXPECT_FALSE(anim->looped);
        EXPECT_FALSE(anim->flipX);
        const std::vector<Int> frames = framesOf(*wipe, "transition");
        // At least two frames are needed, since the playing time below is counted from the gaps
        // between frames and one frame would make it zero.
        ASSERT_GT(frames.size(), 1u);
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
        EXPECT_EQ(frames.size(), wipe->frames->frames->size()) << "every frame is a wipe frame";

        int finishes = 0;
        std::optional<std::string> finishedName;
        // Set before play, so that a finish reported too early, even at the start, is counted.
        wipe->animation->finishCallback = [&](const std::optional<std::string>& name) {
            ++finishes;
            finishedName = name;
        };
        wipe->animation->play("transition");
        // 24 frames a second whatever the step: the end comes after (frames - 1) / 24 s.
        const Float length = static_cast<Float>(frames.size() - 1) / 24;
        Float t = 0;
        // Stops one step short of the end. With 13 frames the length is 12 / 24 = 0.5 s, and 59
        // steps of 1/120 s are run, not 60. The small margin keeps summed rounding errors from
        // adding a step that lands on the end.
        while (t + 1.0 / 120 < length - 1e-9) {
            wipe->update(1.0 / 120);
            t += 1.0 / 120;
        }
        EXPECT_EQ(finishes, 0) << "not before the last frame";
        // Two more seconds run well past the end, so a callback repeated while the last frame is
        // held would raise the count above one.
        for (int i = 0; i < 240; ++i)
            wipe->update(1.0 / 120);
        EXPECT_EQ(finishes, 1);
        EXPECT_EQ(finishedName, "transition");
        EXPECT_EQ(wipe->animation->frameIndex, frames.back());
        wipe->destroy();
    }
}

// The atlases hold the wipe smaller than the screen: the sprite is scaled to cover the whole
// 1280 × 720 screen from (0, 0), and since it is drawn smoothed, each frame's edge pixels are
// repeated around it in the atlas, so a covering frame shows no seam at the screen's border.
TEST_F(TransitionTest, EachTypeCoversTheScreenFromTheOriginWithoutSeams) {
    for (const char* type : {"in", "out"}) {
        SCOPED_TRACE(type);
        auto wipe = make<menus::Transition>(0, 0, type);
        ASSERT_TRUE(wipe->frames);
        EXPECT_DOUBLE_EQ(wipe->width, 1280);
        EXPECT_DOUBLE_EQ(wipe->height, 720);
        // Scaling happens around the origin, which moves the drawn left edge by origin * (1 -
        // scale). For example, a 640-pixel frame at scale 2 with origin 320 moves by -320, so an
        // offset of -320 brings the edge back to 0 and the right edge to 1280.
        const Float left = wipe->x - wipe->offset->x + wipe->origin->x * (1 - wipe->scale->x);
        const Float top = wipe->y - wipe->offset->y + wipe->origin->y * (1 - wipe->scale->y);
        EXPECT_DOUBLE_EQ(left, 0);
        EXPECT_DOUBLE_EQ(top, 0);
        EXPECT_DOUBLE_EQ(left + wipe->frameWidth * wipe->scale->x, 1280);
        EXPECT_DOUBLE_EQ(top + wipe->frameHeight * wipe->scale->y, 720);

        const display::BitmapData& sheet = *wipe->frames->parent->bitmap;
        for (const Ref<NxFrame>& frame : *wipe->frames->frames) {
            const NxRect& r = *frame->frame;
            // The last column and row are inclusive: a frame at x = 1 with width 640 ends at pixel
            // 640, and its repeated column is 641.
            const Int x0 = Int(r.x), y0 = Int(r.y), x1 = Int(r.x + r.width) - 1, y1 = Int(r.y + r.height) - 1;
            // The column and row just before the frame are read below, so a frame touching the
            // sheet's left or top edge would have no room for its border.
            ASSERT_GE(x0, 1);
            ASSERT_GE(y0, 1);
            int seams = 0;
            // Compares the left and right borders row by row; the next loop does the same for top
            // and bottom. The four diagonal corner pixels are not compared.
            for (Int y = y0; y <= y1; ++y)
                seams += sheet.getPixel32(x0 - 1, y) != sheet.getPixel32(x0, y) ||
                         sheet.getPixel32(x1 + 1, y) != sheet.getPixel32(x1, y);
            for (Int x = x0; x <= x1; ++x)
                seams += sheet.getPixel32(x, y0 - 1) != sheet.getPixel32(x, y0) ||
                         sheet.getPixel32(x, y1 + 1) != sheet.getPixel32(x, y1);
            EXPECT_EQ(seams, 0) << frame->name.value_or("");
        }
        wipe->destroy();
    }
}

TEST_F(TransitionTest, AnUnknownTypeHasNoFramesNoAnimationAndNoCallback) {
    auto wipe = make<menus::Transition>(0, 0, "x");
    EXPECT_FALSE(wipe->frames);
    EXPECT_TRUE(wipe->animation->getNameList().empty());
    int finishes = 0;
    wipe->animation->finishCallback = [&](const std::optional<std::string>&) { ++finishes; };
    // Playing a name that was never added leaves no current animation, so the finish call does not
    // come. A screen that waits for that call must therefore pass a known type.
    wipe->animation->play("transition");
    for (int i = 0; i < 240; ++i)
        wipe->update(1.0 / 120);
    EXPECT_FALSE(wipe->animation->_curAnim);
    EXPECT_EQ(finishes, 0);
}

TEST_F(TransitionTest, IsMadeByNameWithItsPositionAndType) {
    // The arguments go in as dynamic values in constructor order. The differing 3 and 4 would
    // reveal swapped coordinates.
    const Ref<rt::Object> made = rt::Reflect::create(
        "Transition", {rt::Dynamic(Float(3)), rt::Dynamic(Float(4)), rt::Dynamic(std::string("out"))});
    auto wipe = std::dynamic_pointer_cast<menus::Transition>(made);
    ASSERT_TRUE(wipe);
    EXPECT_DOUBLE_EQ(wipe->x, 3);
    EXPECT_DOUBLE_EQ(wipe->y, 4);
    EXPECT_TRUE(wipe->animation->getByName("transition"));
    // Two classes end in the same short name, so the bare name must not resolve to the one in the
    // nexus package.
    EXPECT_NE(rt::Reflect::findClass("nexus.addons.transition.Transition"),
              rt::Reflect::findClass("Transition"));
}
