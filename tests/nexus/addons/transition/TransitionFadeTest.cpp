// The fade: the curtain each direction builds, where its tween starts and ends, the default
// strip, and the record's completion handler.
#include "nexus/addons/transition/TransitionFade.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/nexus/addons/transition/TransitionFixture.h"

namespace {

// Builds fades from black transition records and checks the curtain bitmap, then the sprite's
// position or alpha at both ends of the tween. Each test builds an effect, calls start() with a
// status and drives the global managers by hand through plugins(). The tween runs in the tween
// manager and its completion is passed on by a timer; since plugins() updates timers before
// tweens, the finish arrives one call after the tween's end. clearManagers() between rounds keeps
// earlier tweens from running in the next one.
constexpr Float W = 1280, H = 720;

// Reads the property that the effect names in tweenStr or tweenStr2. Any name but "alpha" and "x"
// falls through to y, so callers must skip the empty second name.
Float tweened(const NxSprite& s, const std::string& name) {
    if (name == "alpha") return s.alpha;
    return name == "x" ? s.x : s.y;
}

// Alpha is the top byte, and the unsigned shift brings it down without a sign: 0xFF000000 gives
// 255.
Int alphaOf(uint32_t argb) {
    return static_cast<Int>(argb >> 24);
}

} // namespace

class TransitionFadeTest : public TransitionFixture {
protected:
    // The fixture's list shares ownership, so the effect outlives the caller's variable and is
    // destroyed in TearDown().
    Ref<TransitionFade> fade(Ref<TransitionData> data) { return keep(make<TransitionFade>(std::move(data))); }
};

TEST_F(TransitionFadeTest, EachDirectionBuildsItsCurtainAndTweensFromOffToOverTheScreen) {
    struct Case {
        Float dx, dy;
        Int graphicW, graphicH; // the bitmap
        Float width, height;    // the hitbox after scaling
        const char *str, *str2;
        Float from, to, from2, to2; // covering (IN); uncovering runs the other way
        Bool flipX, flipY;
        Int firstAlpha, lastAlpha; // the bitmap's top-left and bottom-right pixels
    };
    // A vertical curtain is one pixel wide, two screens high and stretched across. Moving down it
    // goes from -1440 to 0, and moving up from 720 to -720, where its lower half fills the screen.
    // The flips turn the drawing and not the bitmap, so both diagonals expect the opaque pixel at
    // the bitmap's top left.
    const Case cases[] = {
        {0, 0, 1280, 720, W, H, "alpha", "", 0, 1, 0, 0, false, false, 255, 255},
        {0, 1, 1, 1440, W, 2 * H, "y", "", -2 * H, 0, 0, 0, false, false, 255, 0},
        {0, -1, 1, 1440, W, 2 * H, "y", "", H, -H, 0, 0, false, false, 0, 255},
        {1, 0, 2560, 1, 2 * W, H, "x", "", -2 * W, 0, 0, 0, false, false, 255, 0},
        {-1, 0, 2560, 1, 2 * W, H, "x", "", W, -W, 0, 0, false, false, 0, 255},
        {1, 1, 3840, 2160, 3 * W, 3 * H, "x", "y", -3 * W, 0, -3 * H, 0, false, false, 255, 0},
        {-1, -1, 3840, 2160, 3 * W, 3 * H, "x", "y", W, -2 * W, H, -2 * H, true, true, 255, 0},
        // Only the sign counts.
        {0.5, 0, 2560, 1, 2 * W, H, "x", "", -2 * W, 0, 0, 0, false, false, 255, 0},
        {0, -3, 1, 1440, W, 2 * H, "y", "", H, -H, 0, 0, false, false, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction (" << c.dx << ", " << c.dy << ")");
        for (Int status : {TransitionStatus::IN, TransitionStatus::OUT}) {
            const Bool cover = status == TransitionStatus::IN;
            auto f = fade(record("fade", c.dx, c.dy));
            NxSprite& back = *f->back;
            ASSERT_TRUE(back.graphic);
            const display::BitmapData& pixels = *back.graphic->bitmap;
            EXPECT_EQ(pixels.width, c.graphicW);
            EXPECT_EQ(pixels.height, c.graphicH);
            EXPECT_EQ(back.get_width(), c.width);
            EXPECT_EQ(back.get_height(), c.height);
            EXPECT_EQ(back.flipX, c.flipX);
            EXPECT_EQ(back.flipY, c.flipY);
            // The gradient's ends need only come within 8 of 0 or 255.
            EXPECT_LE(std::abs(alphaOf(pixels.getPixel32(0, 0)) - c.firstAlpha), 8);
            EXPECT_LE(std::abs(alphaOf(pixels.getPixel32(pixels.width - 1, pixels.height - 1)) - c.lastAlpha),
                      8);
            // Effects from earlier rounds are still held by the fixture, so their tweens have to
            // go before this one is timed.
            clearManagers();
            f->start(status);
            EXPECT_EQ(f->tweenStr, c.str);
            EXPECT_EQ(f->tweenStr2, c.str2);
            EXPECT_EQ(tweened(back, c.str), cover ? c.from : c.to);
            // An empty literal starts with its terminating zero, so this is false for curtains
            // that move along one axis.
            if (*c.str2) {
                EXPECT_EQ(tweened(back, c.str2), cover ? c.from2 : c.to2);
            }
            // record() gives a duration of 1 by default, so a single update of 1.0 lands exactly
            // on the end value.
            plugins(1.0);
            EXPECT_EQ(tweened(back, c.str), cover ? c.to : c.from);
            if (*c.str2) {
                EXPECT_EQ(tweened(back, c.str2), cover ? c.to2 : c.from2);
            }
        }
    }
}

TEST_F(TransitionFadeTest, TheDefaultStripSlidesDownOverAndOffTheScreen) {
    auto in = fade(defaultRecord(1.0, -1));
    NxSprite& back = *in->back;
    const display::BitmapData& pixels = *back.graphic->bitmap;
    EXPECT_EQ(pixels.width, 1);
    EXPECT_EQ(pixels.height, 2015) << "2 × 1007.9999999999999, truncated";
    EXPECT_LE(alphaOf(pixels.getPixel32(0, 0)), 8);
    EXPECT_GE(alphaOf(pixels.getPixel32(0, 1006)), 240) << "a 1007-pixel gradient above the solid half";
    EXPECT_EQ(alphaOf(pixels.getPixel32(0, 1007)), 255);
    // Row 503 is the middle of the 1007 gradient rows, so its alpha must lie near 128, here
    // between 96 and 160.
    EXPECT_LE(alphaOf(pixels.getPixel32(0, 503)), 160);
    EXPECT_GE(alphaOf(pixels.getPixel32(0, 503)), 96);
    // The one-pixel strip is stretched to the region's width, 1.4 × 1280 = 1792, and starts at the
    // region's x of -200.
    EXPECT_EQ(back.get_width(), 1792);
    EXPECT_EQ(back.get_height(), 2015);
    EXPECT_EQ(back.x, -200);

    in->start(TransitionStatus::OUT);
    // Half the strip's height above the top, -2015 / 2, which puts the solid lower half over the
    // screen.
    EXPECT_EQ(back.y, -1007.5);
    plugins(0.5);
    EXPECT_NEAR(back.y, (-1007.5 + 720) / 2, 1e-9) << "linear";
    plugins(0.5);
    EXPECT_EQ(back.y, 720);

    auto diagonal = defaultRecord(0.7, 1);
    // The direction has to change before fade() runs, because the curtain is built with the
    // effect.
    diagonal->direction->set(1, 1);
    const display::BitmapData& big = *fade(diagonal)->back->graphic->bitmap;
    EXPECT_EQ(big.width, 3 * 1280) << "three times the game size, whatever the region";
    EXPECT_EQ(big.height, 3 * 720);

    clearManagers();
    auto out = fade(defaultRecord(0.7, 1));
    out->start(TransitionStatus::IN);
    // Covering downwards starts a full strip height above the screen, where nothing of it shows.
    EXPECT_EQ(out->back->y, -2015);
    plugins(0.7);
    EXPECT_EQ(out->back->y, 0);
}

TEST_F(TransitionFadeTest, StartTakesOverTheRecordsHandlerWhichHoldsTheEffectWeakly) {
    auto data = defaultRecord(0.7, 1);
    int oldCalls = 0;
    data->tweenOptions.set("onComplete", rt::Dynamic::function([&oldCalls](const rt::Args&) {
                               ++oldCalls;
                               return rt::Dynamic();
                           }));
    auto f = fade(data);
    int finishes = 0;
    f->finishCallback = [&finishes] { ++finishes; };
    f->start(TransitionStatus::IN);
    plugins(0.7);
    EXPECT_EQ(oldCalls, 0) << "the fade's handler replaced it";
    EXPECT_FALSE(f->finished) << "the tween completes in the tween update; the timer follows";
    plugins();
    EXPECT_TRUE(f->finished);
    EXPECT_EQ(finishes, 1);

    // A second effect on the same record, destroyed before its tween ends.
    WeakRef<TransitionFade> weak;
    {
        // Made without keep(), so that this block holds the only strong reference the test knows
        // of and the weak one can expire.
        auto second = make<TransitionFade>(data);
        second->start(TransitionStatus::IN);
        second->destroy();
        second->destroy();
        weak = second;
    }
    EXPECT_TRUE(weak.expired()) << "the shared record does not keep the effect";
    // Runs the managers past the destroyed effect's duration; whatever it left there must cope
    // with the effect being gone.
    plugins(0.7);
    plugins();
    EXPECT_TRUE(data->tweenOptions.get("onComplete").isFunction());
}

TEST_F(TransitionFadeTest, TheGradientStripIsTheFadesOwnNotACachedSolidRectangle) {
    auto solid = make<NxSprite>();
    // Same size and colour as the strips below and made first, so a graphic looked up by those
    // alone would hand the fades this rectangle.
    solid->makeGraphic(1, 1440, NxColor(0xFF000000u));
    auto down = fade(record("fade", 0, 1));
    auto up = fade(record("fade", 0, -1));
    const display::BitmapData& downPixels = *down->back->graphic->bitmap;
    const display::BitmapData& upPixels = *up->back->graphic->bitmap;
    EXPECT_EQ(alphaOf(downPixels.getPixel32(0, 0)), 255);
    EXPECT_LE(alphaOf(downPixels.getPixel32(0, 1439)), 8);
    EXPECT_LE(alphaOf(upPixels.getPixel32(0, 0)), 8);
    EXPECT_EQ(alphaOf(upPixels.getPixel32(0, 1439)), 255);
    // Read after both fades are built, to show that neither painted its gradient into this bitmap.
    const display::BitmapData& solidPixels = *solid->graphic->bitmap;
    EXPECT_EQ(alphaOf(solidPixels.getPixel32(0, 0)), 255);
    EXPECT_EQ(alphaOf(solidPixels.getPixel32(0, 1439)), 255);
    solid->destroy();
}

// A fade of no length (0, below 0, NaN, or too small to divide by) covers or uncovers at the
// first update and finishes once, so the state switch that waits for it goes ahead.
TEST_F(TransitionFadeTest, AFadeOfNoLengthEndsAtOnce) {
    for (Float duration : {0.0, std::nan(""), -1.0, 1e-300}) {
        for (Int status : {TransitionStatus::IN, TransitionStatus::OUT}) {
            SCOPED_TRACE(testing::Message() << duration << " status " << status);
            clearManagers();
            auto f = fade(record("fade", 0, 0, duration));
            int finishes = 0;
            f->finishCallback = [&finishes] { ++finishes; };
            f->start(status);
            // Four steps are more than a finish needs, so a second call of the callback would show
            // in the count.
            for (int i = 0; i < 4; ++i)
                plugins();
            EXPECT_EQ(f->back->alpha, status == TransitionStatus::IN ? 1 : 0);
            EXPECT_TRUE(f->finished);
            EXPECT_EQ(finishes, 1);
        }
    }
}
