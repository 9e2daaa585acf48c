// The camera's view, following, scroll bounds, effects and overlays.

#include <gtest/gtest.h>

#include <cmath>

#include "nexus/NxObject.h"
#include "nexus/math/NxRect.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "runtime/Reflect.h"
#include "tests/nexus/CameraFixture.h"

class NxCameraTest : public CameraFixture {
protected:
    // Counts how often the shared resize signal fires for camera c while run executes. The signal
    // carries the camera concerned, and comparing raw pointers leaves out signals from other
    // cameras. The listener captures the local count by reference, so it has to be removed before
    // this method returns.
    int resizedSignals(const Ref<NxCamera>& c, const std::function<void()>& run) {
        int count = 0;
        NxListener<Ref<NxCamera>> listener([&count, raw = c.get()](Ref<NxCamera> resized) {
            if (resized.get() == raw) ++count;
        });
        NxG::cameras->cameraResized->add(listener);
        run();
        NxG::cameras->cameraResized->remove(listener);
        return count;
    }
};

// ---- view

TEST_F(NxCameraTest, NoArgumentsCoversTheGameAtTheDefaultZoom) {
    auto c = camera();
    EXPECT_EQ(c->width, NxG::width);
    EXPECT_EQ(c->height, NxG::height);
    EXPECT_EQ(c->zoom, 1);
    EXPECT_EQ(c->viewOffsetX, 0);
    EXPECT_EQ(c->viewWidth, NxG::width);
    // From the outside in, the display chain is flashSprite, _scrollRect, canvas, so moving or
    // turning the flash sprite carries the clipped area and the drawing with it.
    EXPECT_EQ(c->canvas->get_parent(), c->_scrollRect);
    EXPECT_EQ(c->_scrollRect->get_parent(), c->flashSprite);
    // The flash sprite sits at the centre of the camera's area, so the camera turns about it.
    EXPECT_EQ(c->flashSprite->x, 640);
    EXPECT_EQ(c->flashSprite->y, 360);
}

TEST_F(NxCameraTest, ZoomingInShowsTheCentreOfTheCameraPixels) {
    auto c = camera(0, 0, 200, 100, 2);
    EXPECT_EQ(c->initialZoom, 2);
    EXPECT_EQ(c->viewOffsetX, 0);
    EXPECT_EQ(c->viewOffsetY, 0);
    EXPECT_EQ(c->_scrollRect->scrollRect->width, 400); // on screen at twice its size
    c->set_zoom(4);
    // Going from an initial zoom of 2 to a zoom of 4 halves what is visible: of 200 camera pixels
    // 100 remain, with 50 hidden on each side. The view therefore runs from 50 to 150, and
    // vertically it starts at 25 and is 50 high.
    EXPECT_EQ(c->viewOffsetX, 50);
    EXPECT_EQ(c->viewOffsetWidth, 150);
    EXPECT_EQ(c->viewWidth, 100);
    EXPECT_EQ(c->viewOffsetY, 25);
    EXPECT_EQ(c->viewHeight, 50);
    // Camera pixel viewOffsetX lands on the clipped area's left edge.
    EXPECT_EQ(c->canvas->x + c->viewOffsetX * c->canvas->scaleX, 0);
    c->set_zoom(0);
    EXPECT_EQ(c->zoom, 1); // the default zoom
}

TEST_F(NxCameraTest, SizeSettersIgnoreSizesThatChangeNothing) {
    auto c = camera(0, 0, 300, 200);
    // Zero, a negative width and the current width must all leave the size as it is and raise no
    // signal.
    for (Int width : {0, -5, 300}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(resizedSignals(c, [&] { c->set_width(width); }), 0);
        EXPECT_EQ(c->width, 300);
    }
    EXPECT_EQ(resizedSignals(c, [&] { c->set_width(400); }), 1);
    EXPECT_EQ(c->viewOffsetWidth, 400);
    EXPECT_EQ(resizedSignals(c, [&] { c->set_height(0); }), 0);
}

TEST_F(NxCameraTest, TweeningZoomByNameUpdatesTheViewOffsets) {
    auto c = camera(0, 0, 200, 100);
    auto manager = make<NxTweenManager>();
    rt::Dynamic values = rt::Dynamic::record();
    values.set("zoom", 2.0);
    values.set("angle", 90.0);
    manager->tween(rt::Dynamic(std::static_pointer_cast<rt::Object>(c)), values, 1);
    // One update of 1 second covers the whole tween, so the end values must be reached exactly.
    // The offsets of 50 and 25 show that setting zoom by name also recomputes the view: at twice
    // the zoom, 200 by 100 shows only its middle 100 by 50.
    manager->update(1);
    EXPECT_EQ(c->zoom, 2);
    EXPECT_EQ(c->viewOffsetX, 50);
    EXPECT_EQ(c->viewOffsetY, 25);
    EXPECT_EQ(c->flashSprite->rotation, 90);
    manager->clear();
    manager->destroy();
}

// ---- following and scroll

TEST_F(NxCameraTest, DeadZonesByStyle) {
    auto target = make<NxObject>(0, 0, 100, 100);
    struct Case {
        NxCameraFollowStyle style;
        Float x, y, w, h;
    };
    // The lock-on zone has the target's size, centred across at (1280 - 100) / 2 = 590.
    // Vertically, lock-on and platformer sit a quarter of their own height above the centre: 310 -
    // 25 = 285 and 240 - 60 = 180. The two top-down zones are centred squares with sides of 1280 /
    // 4 = 320 and 1280 / 8 = 160. Screen by screen takes the whole camera.
    const Case cases[] = {
        {NxCameraFollowStyle::LOCKON, 590, 285, 100, 100},
        {NxCameraFollowStyle::PLATFORMER, 560, 180, 160, 240},
        {NxCameraFollowStyle::TOPDOWN, 480, 200, 320, 320},
        {NxCameraFollowStyle::TOPDOWN_TIGHT, 560, 280, 160, 160},
        {NxCameraFollowStyle::SCREEN_BY_SCREEN, 0, 0, 1280, 720},
    };
    auto c = camera(0, 0, 1280, 720);
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.style));
        c->follow(target, k.style);
        ASSERT_NE(c->deadzone, nullptr);
        EXPECT_EQ(c->deadzone->x, k.x);
        EXPECT_EQ(c->deadzone->y, k.y);
        EXPECT_EQ(c->deadzone->width, k.w);
        EXPECT_EQ(c->deadzone->height, k.h);
    }
    c->follow(target, NxCameraFollowStyle::NO_DEAD_ZONE, 0.0);
    EXPECT_EQ(c->deadzone, nullptr);
    target->x = 1000;
    c->update(0.01);
    // The target's middle is at 1000 + 50, and half the camera's width, 640, lies to the left of
    // it, so the scroll is 410.
    EXPECT_EQ(c->scroll->x, 1050 - 640); // centred at once, whatever the lerp
    target->destroy();
}

TEST_F(NxCameraTest, FollowLerpIsBoundedAndAFixedFractionPerUpdate) {
    auto c = camera(0, 0, 1280, 720);
    EXPECT_EQ(c->followLerp, 0.5);
    // The setter returns the value it kept, so both ends of the range show here: 5 is cut to 0.5
    // and -1 is raised to 0.
    EXPECT_EQ(c->set_followLerp(5), 0.5);
    EXPECT_EQ(c->set_followLerp(-1), 0);

    auto target = make<NxObject>(0, 0, 100, 100);
    c->follow(target, NxCameraFollowStyle::LOCKON, 0.04);
    // 590 is the left edge of the lock-on dead zone for a target 100 wide, so the target now
    // stands 1000 past it.
    target->x = 590 + 1000; // the scroll target becomes 1000
    c->update(1.0 / 120);
    // At 120 updates per second a lerp of 0.04 covers 0.08 of the remaining distance each time.
    // The first update moves 1000 * 0.08 = 80, and the second moves 920 * 0.08 = 73.6, to 153.6.
    EXPECT_DOUBLE_EQ(c->scroll->x, 80);
    c->update(1.0 / 120);
    EXPECT_DOUBLE_EQ(c->scroll->x, 80 + 920 * 0.08);

    c->follow(target, NxCameraFollowStyle::LOCKON, 0.0);
    // With a dead zone in place a lerp of 0 holds the scroll still, unlike the style without a
    // dead zone, which centres at once.
    const Float before = c->scroll->x;
    c->update(1.0 / 120);
    EXPECT_EQ(c->scroll->x, before);
    target->destroy();
}

TEST_F(NxCameraTest, ScrollBoundsWidenWithZoom) {
    auto c = camera(0, 0, 1280, 720);
    c->minScrollX = 0.0;
    c->maxScrollX = 2000.0;
    struct Case {
        Float zoom, scroll, expected;
    };
    // At zoom 1 the upper limit is 2000 - 1280 = 720. At zoom 2 the camera hides 320 pixels on
    // each side, so the scroll may go 320 further both ways, to -320 and 1040, before the visible
    // part passes the bounds.
    const Case cases[] = {{1, -100, 0}, {1, 5000, 720}, {1, 300, 300}, {2, -1000, -320}, {2, 5000, 1040}};
    for (const Case& k : cases) {
        c->set_zoom(k.zoom);
        c->scroll->x = k.scroll;
        c->updateScroll();
        EXPECT_EQ(c->scroll->x, k.expected) << "zoom " << k.zoom << " scroll " << k.scroll;
    }
}

TEST_F(NxCameraTest, FollowLeadLooksAheadOfAMovingSprite) {
    auto c = camera(0, 0, 1280, 720);
    auto target = tileSprite(1);
    target->makeGraphic(100, 100);
    c->follow(target);
    c->followLead->set(10, 0);
    c->update(0.01); // the first update adds no lead
    const Float settled = c->_scrollTarget->x;
    target->x += 3;
    c->update(0.01);
    // The lead is the target's last movement times the factor, 3 * 10 = 30. After another step of
    // 3 the expected value is 6 + 30, so the lead follows the latest movement and does not add up
    // over updates.
    EXPECT_EQ(c->_scrollTarget->x, settled + 3 + 30);
    target->x += 3;
    c->update(0.01);
    EXPECT_EQ(c->_scrollTarget->x, settled + 6 + 30);
}

// ---- effects

TEST_F(NxCameraTest, AVisibleFlashIsOnlyRestartedByForce) {
    auto c = camera();
    int completions = 0;
    c->flash(NxColor(0xFFFF0000u), 1, [&completions] { ++completions; });
    c->update(0.5);
    // The red flash is still half visible, so this call without force changes neither its colour
    // nor its alpha.
    c->flash(NxColor(0xFF00FF00u), 1);
    EXPECT_EQ(c->_fxFlashColor.value, static_cast<Int>(0xFFFF0000u));
    EXPECT_DOUBLE_EQ(c->_fxFlashAlpha, 0.5);
    // A forced flash starts again from full alpha. Its duration of 0 is stored as 0.000001, and
    // the null callback takes the place of the counting one.
    c->flash(NxColor(0xFF00FF00u), 0, nullptr, true);
    EXPECT_EQ(c->_fxFlashAlpha, 1);
    EXPECT_EQ(c->_fxFlashDuration, 0.000001);
    c->update(0.001);
    EXPECT_LE(c->_fxFlashAlpha, 0);
    EXPECT_EQ(completions, 0); // the replaced flash's callback went with it
}

TEST_F(NxCameraTest, ACompletedFadeOutKeepsItsOverlayUntilAFadeIn) {
    auto c = camera();
    int completions = 0;
    c->fade(NxColor(0xFF000000u), 0.1, false, [&completions] { ++completions; });
    // This fade is white, so the fill colour checked below also proves that the black one was
    // kept.
    c->fade(NxColor(0xFFFFFFFFu), 0.1); // ignored while running
    c->update(0.2);
    EXPECT_TRUE(c->_fxFadeCompleted);
    EXPECT_EQ(c->_fxFadeAlpha, 1);
    EXPECT_EQ(completions, 1);
    for (int frame = 0; frame < 2; ++frame) {
        // Fills pile up on the canvas, so it is cleared before each drawing; then one fill means
        // one overlay in that frame.
        c->canvas->graphics->clear();
        c->update(0.2);
        c->drawFX();
        ASSERT_EQ(fills(c).size(), 1u);
        EXPECT_EQ(fills(c)[0].alpha, 1);
        EXPECT_EQ(fills(c)[0].color, 0u);
    }
    c->fade(NxColor(0xFF000000u), 0.1, true);
    // A fade in starts just under full alpha, not at exactly 1.
    EXPECT_EQ(c->_fxFadeAlpha, 0.999999);
    // 0.2 seconds is longer than the fade's 0.1, so the alpha reaches its end and drawFX has no
    // overlay left to draw.
    c->update(0.2);
    c->canvas->graphics->clear();
    c->drawFX();
    EXPECT_TRUE(fills(c).empty());
}

// A flash or fade of no length (0, below 0, NaN, or too small to divide by) ends at its first
// update with the exact end and one completion, and leaves the camera free for the next one.
TEST_F(NxCameraTest, AFlashOrFadeOfNoLengthEndsAtOnce) {
    for (Float duration : {0.0, std::nan(""), -1.0, 1e-300}) {
        SCOPED_TRACE(duration);
        auto c = camera();
        for (Bool fadeIn : {false, true}) {
            int completions = 0;
            c->fade(
                NxColor(0xFF000000u), duration, fadeIn, [&completions] { ++completions; }, true);
            // The first update should already end the fade; the other two show that the callback
            // does not run again.
            for (int i = 0; i < 3; ++i)
                c->update(1.0 / 60);
            EXPECT_EQ(completions, 1);
            EXPECT_TRUE(c->_fxFadeCompleted);
            EXPECT_EQ(c->_fxFadeAlpha, fadeIn ? 0 : 1);
            c->fade(NxColor(0xFFFFFFFFu), 0.5);
            EXPECT_FALSE(c->_fxFadeCompleted) << "a later fade is taken";
            // The half-second fade just started is marked as finished by hand, so it does not run
            // on into the steps that follow.
            c->_fxFadeCompleted = true;
        }
        int flashes = 0;
        c->flash(NxColor(0xFFFFFFFFu), duration, [&flashes] { ++flashes; });
        for (int i = 0; i < 3; ++i)
            c->update(1.0 / 60);
        EXPECT_EQ(flashes, 1);
        EXPECT_LE(c->_fxFlashAlpha, 0);
        c->flash(NxColor(0xFFFF0000u), 0.5);
        EXPECT_EQ(c->_fxFlashAlpha, 1) << "a later flash is taken";
    }
}

TEST_F(NxCameraTest, OverlayAlphaComesFromTheColourAndTheEffectStrength) {
    struct Case {
        uint32_t color;
        Float strength;
        float alpha;
    };
    // The drawn alpha is the colour's alpha byte times the strength, divided by 255. For 0x80 at
    // half strength that is 128 * 0.5 / 255, about 0.25.
    const Case cases[] = {
        {0x80FFFFFFu, 0.5, static_cast<float>(128 * 0.5 / 255)},
        {0x00FFFFFFu, 1, 1}, // an alpha byte of 0 counts as opaque
        {0xFFFF0000u, 0.25, 0.25f},
    };
    auto c = camera(0, 0, 100, 50);
    for (const Case& k : cases) {
        c->canvas->graphics->clear();
        // Setting the fields directly gives drawFX an exact strength, with no timing involved.
        c->_fxFlashColor = NxColor(k.color);
        c->_fxFlashAlpha = k.strength;
        c->drawFX();
        ASSERT_EQ(fills(c).size(), 1u);
        EXPECT_FLOAT_EQ(fills(c)[0].alpha, k.alpha) << std::hex << k.color;
        EXPECT_EQ(fills(c)[0].color, k.color & 0xFFFFFFu);
    }
}

TEST_F(NxCameraTest, BackgroundFillCoversTheViewUnlessTransparent) {
    auto c = camera(0, 0, 100, 50);
    // The colour's own alpha byte is 0 in both calls, so it is the last argument that decides
    // whether a fill is drawn.
    c->fill(NxColor(0x336699), true, 0);
    EXPECT_TRUE(fills(c).empty());
    c->fill(NxColor(0x336699), true, 0.5);
    ASSERT_EQ(fills(c).size(), 1u);
    display::Rectangle bounds;
    ASSERT_TRUE(c->canvas->graphics->bounds(bounds));
    // The fill reaches one pixel beyond the view on every side, so 100 by 50 becomes 102 by 52,
    // starting at -1.
    EXPECT_EQ(bounds.x, -1);
    EXPECT_EQ(bounds.width, 102);
    EXPECT_EQ(bounds.height, 52);
}

TEST_F(NxCameraTest, ShakeDisplacesTheFlashSpriteWithinItsRange) {
    auto c = camera(0, 0, 100, 100);
    c->_fxShakeIntensity = 0.1;
    c->_fxShakeDuration = 1;
    c->_fxShakeAxes = NxAxes::X;
    // The sprite rests at 50, the middle of the camera, and may move by 0.1 * 100 = 10 either way.
    // Twenty updates use only 0.2 of the shake's 1 second, so it is still running throughout. The
    // axis setting keeps y at rest.
    for (int i = 0; i < 20; ++i) {
        c->update(0.01);
        EXPECT_LE(std::abs(c->flashSprite->x - 50), 10);
        EXPECT_EQ(c->flashSprite->y, 50);
    }
}

TEST_F(NxCameraTest, DestroyReleasesTheDisplayObjectsAndPooledPoints) {
    auto c = camera();
    // Following comes first so that destroy has following state to release as well as display
    // objects.
    c->follow(make<NxObject>(0, 0, 10, 10));
    c->destroy();
    EXPECT_EQ(c->canvas, nullptr);
    EXPECT_EQ(c->flashSprite, nullptr);
    EXPECT_EQ(c->scroll, nullptr);
    EXPECT_EQ(c->deadzone, nullptr);
    EXPECT_EQ(c->target, nullptr);
}
