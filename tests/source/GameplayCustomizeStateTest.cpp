// The HUD placement screen in a running headless game: the mock scene's layout, dragging the
// judgement image with the mouse, its reset, and the way back to the options menu.

#include <gtest/gtest.h>

#include <optional>

#include "nexus/input/keyboard/NxKey.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "platform/display/Assets.h"
#include "source/GameplayCustomizeState.h"
#include "source/OptionsMenu.h"
#include "source/Paths.h"
#include "source/PlayerSettings.h"
#include "tests/nexus/input/InputHarness.h"
#include "tests/source/InputScreenFixture.h"

using app::MouseButton;

// The tests look at both sides of the screen: the image as shown and the place written to the
// store. Every pointer or key event is followed by a frame, since the screen sees input only when
// it updates.
class HudPlacementTest : public InputScreenFixture {
protected:
    Ref<GameplayCustomizeState> screen;

    void SetUp() override {
        // A place of -1, -1 stands for an image that was never placed; the screen replaces it with
        // its default, 569, 310. Tests that need other values change the store before enter(),
        // which creates the screen.
        startWith({{"changedHit", false},
                   {"changedHitX", Int(-1)},
                   {"changedHitY", Int(-1)},
                   {"strumline", Int(50)},
                   {"downscroll", false}});
    }
    // Gives up the test's own reference, which would otherwise keep the screen alive.
    void release() override { screen = nullptr; }

    void enter() {
        screen = make<GameplayCustomizeState>();
        // The switch is only requested here and takes effect in the following frame, so the check
        // has to come after it.
        NxG::switchState(screen);
        frame();
        ASSERT_EQ(NxG::get_state(), screen);
    }
    // The window point whose pointer lies over the point (sx, sy) of the judgement image's
    // screen space: the pointer's world position less the camera scroll, sampled at two
    // window points (the mapping is linear).
    std::pair<double, double> windowPoint(Float sx, Float sy) {
        // Moves the real pointer and runs a frame, so windowPoint has to be called before a button
        // goes down: in the middle of a drag the two samples would pull the image along.
        auto sample = [&](double wx, double wy) {
            h->headless.mouseMove(h->next(), wx, wy);
            frame();
            return std::pair<Float, Float>(NxG::mouse->x - NxG::camera->scroll->x,
                                           NxG::mouse->y - NxG::camera->scroll->y);
        };
        const auto [x0, y0] = sample(0, 0);
        const auto [x1, y1] = sample(1000, 600);
        // Solves the line through both samples for the window point. If window x 0 and 1000 gave
        // 10 and 510, a wanted 260 would be (260 - 10) * 1000 / 500 = 500.
        return {(sx - x0) * 1000 / (x1 - x0), (sy - y0) * 600 / (y1 - y0)};
    }
    // Aims at the centre of the image where it is now; the point is out of date once the image
    // moves.
    std::pair<double, double> overSick() {
        return windowPoint(screen->sick->x + screen->sick->get_width() / 2,
                           screen->sick->y + screen->sick->get_height() / 2);
    }
    void down(std::pair<double, double> at) {
        h->headless.mouseDown(h->next(), MouseButton::Left, at.first, at.second);
        frame();
    }
    void move(std::pair<double, double> to) {
        h->headless.mouseMove(h->next(), to.first, to.second);
        frame();
    }
    void up(std::pair<double, double> at) {
        h->headless.mouseUp(h->next(), MouseButton::Left, at.first, at.second);
        frame();
    }

    rt::Dynamic stored(const char* key) { return store.data().get(key); }
    void expectStored(Float x, Float y, Bool changed) {
        EXPECT_EQ(stored("changedHitX").toFloat(), x);
        EXPECT_EQ(stored("changedHitY").toFloat(), y);
        EXPECT_EQ(stored("changedHit"), rt::Dynamic(changed));
    }
};

TEST_F(HudPlacementTest, AFirstVisitPlacesTheImageAtItsDefaultAndWritesItsPlace) {
    enter();
    EXPECT_EQ(screen->sick->x, 569);
    EXPECT_EQ(screen->sick->y, 310);
    // The default place is written at once, but changedHit stays false: it turns true only when
    // the player drops the image somewhere.
    expectStored(569, 310, false);
    EXPECT_TRUE(NxG::mouse->visible);
}

TEST_F(HudPlacementTest, AStoredPlaceIsKept) {
    store.data().set("changedHit", true);
    store.data().set("changedHitX", Float(100));
    store.data().set("changedHitY", Float(200));
    enter();
    EXPECT_EQ(screen->sick->x, 100);
    EXPECT_EQ(screen->sick->y, 200);
    expectStored(100, 200, true);
}

TEST_F(HudPlacementTest, TheArrowsLineUpOnTheStrumLine) {
    for (const Bool downscroll : {false, true}) {
        SCOPED_TRACE(downscroll ? "downscroll" : "upscroll");
        store.data().set("downscroll", downscroll);
        enter();
        const Float y = downscroll ? 555 : 50;
        EXPECT_EQ(screen->strumLine->y, y);
        std::vector<Float> edges;
        for (const auto& arrow : *screen->strumLineNotes->members) {
            edges.push_back(arrow->x);
            EXPECT_EQ(arrow->y, y);
        }
        // Arrows stand 112 apart within a group of four, and the second group starts 640 to the
        // right of the first: 50 + 640 = 690.
        EXPECT_EQ(edges, (std::vector<Float>{50, 162, 274, 386, 690, 802, 914, 1026}));
        ASSERT_EQ(screen->playerStrums->members->size(), 4u);
        // The player's group holds the same arrow objects as the full list, not copies; its first
        // is the fifth there.
        EXPECT_EQ(screen->playerStrums->members->at(0), screen->strumLineNotes->members->at(4));
    }
}

TEST_F(HudPlacementTest, ADragReleasedOverTheImageStoresItsPlace) {
    enter();
    const auto at = overSick();
    down(at);
    EXPECT_NE(screen->sick->x, 569) << "picked up";
    // Small steps: the image follows only while the pointer stays over it.
    std::pair<double, double> to = at;
    for (int i = 0; i < 3; ++i) {
        to = {to.first + 15, to.second - 10};
        move(to);
    }
    // The image has moved by now, yet the store still has the default: dragging alone writes
    // nothing.
    expectStored(569, 310, false);
    // Taken before the release to show that letting go leaves the image where it was held.
    const Float heldX = screen->sick->x;
    up(to);
    EXPECT_EQ(screen->sick->x, heldX);
    expectStored(screen->sick->x, screen->sick->y, true);

    // The reset undoes a stored placement completely: image, stored place and the changedHit flag.
    press(NxKey::R);
    EXPECT_EQ(screen->sick->x, 569);
    EXPECT_EQ(screen->sick->y, 310);
    expectStored(569, 310, false);
}

TEST_F(HudPlacementTest, AReleaseOffTheImageStoresNothing) {
    enter();
    const auto at = overSick();
    // A window point near the lower left corner, away from the image at its default place.
    const std::pair<double, double> off = {5, 700};
    down(off);
    up(off);
    expectStored(569, 310, false);
    EXPECT_EQ(screen->sick->x, 569);

    // Pressed outside, then moved onto it: the image is taken all the same.
    down(off);
    // The button is still down from the press outside, so moving onto the image is enough to pick
    // it up.
    move(at);
    EXPECT_NE(screen->sick->x, 569);
    EXPECT_TRUE(stored("changedHit") == rt::Dynamic(false)) << "nothing stored before the release";
}

TEST_F(HudPlacementTest, BackHidesTheCursorAndOpensTheOptionsMenu) {
    enter();
    // The step that reads BACK; the switch comes at the start of the next one, which stops
    // the screen's sounds.
    h->headless.keyDown(h->next(), NxKey::ESCAPE);
    frame();
    EXPECT_FALSE(NxG::mouse->visible);
    const auto cancel = display::Assets::getSound(Paths::sound("cancelMenu"));
    bool played = false;
    // The list can hold empty slots, so each entry is checked before its sound is compared. The
    // search has to come before the next frame, in which the switch stops the sound.
    for (const auto& sound : *NxG::sound->list->members)
        played = played || (sound && sound->_sound == cancel);
    EXPECT_TRUE(played);
    frame();
    EXPECT_TRUE(std::dynamic_pointer_cast<OptionsMenu>(NxG::get_state()));
}
