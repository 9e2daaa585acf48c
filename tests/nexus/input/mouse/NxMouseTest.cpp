// The mouse through scripted pointer events of the headless application: the pointer's
// place through the scale mode and a camera, the wheel, the buttons and their swipes,
// overlap tests, focus and the cursor image.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../InputHarness.h"
#include "nexus/NxObject.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/input/mouse/NxSwipe.h"
#include "nexus/input/touch/NxTouchManager.h"
#include "nexus/system/scaleModes/BaseScaleMode.h"
#include "platform/display/Assets.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Mouse.h"
#include "platform/display/Sprite.h"

using app::MouseButton;

namespace {

// The defaulted comparison lets one EXPECT_EQ check both coordinates at once.
struct Place {
    Int x, y;
    bool operator==(const Place&) const = default;
};
// gtest finds this operator by argument-dependent lookup, so it has to stay in the same namespace
// as Place; otherwise a failure prints raw bytes instead of coordinates.
std::ostream& operator<<(std::ostream& out, const Place& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

// Reads the fields that already have the window's scale taken out, as whole numbers. They are read
// directly so that the tests can tell them from screenX, which also depends on the camera.
Place globalOf(const NxPointer& pointer) {
    return {pointer._globalScreenX, pointer._globalScreenY};
}

} // namespace

TEST(NxMouse, ThePositionTakesOutTheScaleModesScale) {
    InputHarness h;
    // Twice 1280 by 720, the size at which window and game coordinates agree, so the scale is 2.
    // The odd mouse coordinates leave a fraction: 101 / 2 = 50.5 and 51 / 2 = 25.5, which become
    // 50 and 25.
    h.headless.resize(h.next(), 2560, 1440);
    h.headless.mouseMove(h.next(), 101, 51);
    h.steps(1);
    EXPECT_EQ(NxG::scaleMode->scale->x, 2);
    EXPECT_EQ(globalOf(*NxG::mouse), (Place{50, 25}));
    EXPECT_EQ(NxG::mouse->screenX, 50);
    EXPECT_EQ(NxG::mouse->x, 50);
}

// A window of no area makes the scale (0, 0): the pointers stay where they were instead of
// jumping to a meaningless place.
TEST(NxMouse, AWindowOfNoAreaKeepsMouseAndTouchWhereTheyWere) {
    InputHarness h;
    h.headless.mouseMove(h.next(), 100, 50);
    h.headless.touchBegin(h.next(), 4, 30, 40);
    h.steps(1);
    ASSERT_EQ(globalOf(*NxG::mouse), (Place{100, 50}));
    // The reference is kept so that the same touch object is followed through both resizes.
    Ref<NxTouch> touch = NxG::touches->list->at(0);
    ASSERT_EQ(globalOf(*touch), (Place{30, 40}));

    h.headless.resize(h.next(), 0, 0);
    h.headless.mouseMove(h.next(), 7, 9);
    h.headless.touchMove(h.next(), 4, 7, 9);
    h.steps(2);
    EXPECT_EQ(NxG::scaleMode->scale->x, 0);
    EXPECT_EQ(globalOf(*NxG::mouse), (Place{100, 50}));
    EXPECT_EQ(globalOf(*touch), (Place{30, 40}));

    h.headless.resize(h.next(), 1280, 720);
    h.headless.touchMove(h.next(), 4, 8, 10);
    h.steps(1);
    // No mouse event came after the resize, so (7, 9) is the place sent while the window had no
    // area: it was remembered and converted once the scale was usable again.
    EXPECT_EQ(globalOf(*NxG::mouse), (Place{7, 9}));
    EXPECT_EQ(globalOf(*touch), (Place{8, 10}));
}

TEST(NxMouse, ScreenPositionFollowsTheCameraAndTruncates) {
    InputHarness h;
    auto camera = make<NxCamera>();
    camera->width = 640;
    // A zoom different from initialZoom brings in the margin term of the formula below: 0.5 * 640
    // * (2 - 1) = 320, so the pointer's 100 becomes 420 / 2 = 210. The scroll of 1000 is then
    // added for the world position, 1210.
    camera->zoom = 2;
    camera->initialZoom = 1;
    camera->scroll->set(1000, 20);
    NxG::cameras->reset(camera);
    h.headless.mouseMove(h.next(), 100, 10);
    h.steps(1);
    EXPECT_EQ(NxG::mouse->screenX, 210); // (100 + 0.5 * 640 * (2 - 1)) / 2
    EXPECT_EQ(NxG::mouse->x, 1210);
    NxPoint* world = NxG::mouse->getWorldPosition(camera);
    EXPECT_EQ(world->x, 1210);
    // getWorldPosition hands out a pooled point, which the caller has to give back.
    world->put();

    // Equal zooms make the margin term 0, which leaves only the camera's own offset: (0 - 0.5) / 1
    // = -0.5. Rounding down would give -1 here.
    camera->zoom = camera->initialZoom = 1;
    camera->x = 0.5;
    camera->scroll->set(0, 0);
    h.headless.mouseMove(h.next(), 0, 0);
    h.steps(1);
    EXPECT_EQ(NxG::mouse->screenX, 0) << "-0.5 truncates toward zero";
    EXPECT_EQ(NxG::mouse->x, 0);
}

TEST(NxMouse, TheLastWheelEventOfAStepStandsForOneStep) {
    InputHarness h;
    h.steps(1);
    h.headless.mouseWheel(h.next(), 3);
    h.headless.mouseWheel(h.next(), -1);
    // One value is collected per step. Adding up the two events would give 2; the -1 shows that
    // the later one replaces the earlier, and the zeros that it is cleared after one step.
    EXPECT_EQ(h.steps(3, [] { return NxG::mouse->wheel; }), (std::vector<Int>{-1, 0, 0}));

    NxG::mouse->enabled = false;
    h.headless.mouseWheel(h.next(), 5);
    h.headless.mouseDown(h.next(), MouseButton::Left, 10, 10);
    h.headless.mouseMove(h.next(), 40, 30);
    EXPECT_EQ(h.steps(1, [] { return NxG::mouse->wheel; }), std::vector<Int>{0});
    EXPECT_FALSE(NxG::mouse->get_pressed()) << "clicks are not taken while disabled";
    EXPECT_EQ(NxG::mouse->screenX, 40) << "the pointer still moves";
}

TEST(NxMouse, LeavingTheWindowReleasesRightAndMiddleOnly) {
    InputHarness h;
    for (MouseButton b : {MouseButton::Left, MouseButton::Middle, MouseButton::Right})
        h.headless.mouseDown(h.next(), b, 5, 5);
    // The second step takes the buttons from JUST_PRESSED to PRESSED, so the leave meets buttons
    // that are held.
    h.steps(2);
    h.headless.mouseLeave(h.next());
    h.steps(1);
    EXPECT_EQ(NxG::mouse->_leftButton->current, NxInputState::PRESSED);
    EXPECT_EQ(NxG::mouse->_middleButton->current, NxInputState::JUST_RELEASED);
    EXPECT_EQ(NxG::mouse->_rightButton->current, NxInputState::JUST_RELEASED);
    // Mouse buttons have negative IDs, so 0 finds none and gives null.
    EXPECT_EQ(NxMouseButton::getByID(-2), NxG::mouse->_middleButton);
    EXPECT_EQ(NxMouseButton::getByID(0), nullptr);
}

TEST(NxMouse, AClickBetweenStepsIsAPressThenAReleaseWithItsSwipe) {
    InputHarness h;
    h.steps(1);
    h.headless.mouseDown(h.next(), MouseButton::Left, 300, 200);
    h.headless.mouseUp(h.next(), MouseButton::Left, 310, 210);
    // A snapshot for each step, copied out as plain values because the swipe list is emptied
    // before the test could look at it afterwards.
    struct Seen {
        NxInputState state;
        size_t swipes;
        Place start, end;
        Int startTicks, endTicks, ticks;
    };
    auto seen = h.steps(3, [] {
        // In a step without a swipe the places and swipe ticks stay zero; only the state, the
        // count and the game's ticks are filled in.
        Seen s{NxG::mouse->_leftButton->current, NxG::swipes->size(), {}, {}, 0, 0, NxG::game->ticks};
        if (!NxG::swipes->empty()) {
            const NxSwipe& swipe = *NxG::swipes->at(0);
            s.start = {rt::floatToInt(swipe.startPosition->x), rt::floatToInt(swipe.startPosition->y)};
            s.end = {rt::floatToInt(swipe.endPosition->x), rt::floatToInt(swipe.endPosition->y)};
            s.startTicks = swipe._startTimeInTicks;
            s.endTicks = swipe._endTimeInTicks;
            EXPECT_EQ(swipe.ID, -1);
        }
        return s;
    });
    EXPECT_EQ(seen[0].state, NxInputState::JUST_PRESSED);
    EXPECT_EQ(seen[0].swipes, 0u);
    // Both events arrived before the first step, yet the release shows one step later, so code
    // that polls once per step still sees the press.
    EXPECT_EQ(seen[1].state, NxInputState::JUST_RELEASED);
    ASSERT_EQ(seen[1].swipes, 1u);
    // The press was sent at (300, 200), but the place is taken in the step, when the move to (310,
    // 210) that came with the release has already replaced it.
    EXPECT_EQ(seen[1].start, (Place{310, 210})) << "where the pointer was when the press showed";
    EXPECT_EQ(seen[1].startTicks, seen[0].ticks);
    EXPECT_EQ(seen[1].end, (Place{310, 210}));
    EXPECT_EQ(seen[1].endTicks, seen[1].ticks);
    EXPECT_EQ(seen[2].state, NxInputState::RELEASED);
    EXPECT_EQ(seen[2].swipes, 0u) << "the list is emptied after every step";
}

TEST(NxMouse, OverlapsAGroupWhenAMemberIsUnderThePointer) {
    InputHarness h;
    auto group = make<NxTypedGroup<NxObject>>();
    auto empty = make<NxTypedGroup<NxObject>>();
    auto away = make<NxObject>(500, 500, 10, 10);
    // Covers 90 to 110 across and 40 to 60 down, so the pointer at (100, 50) is inside it.
    auto under = make<NxObject>(90, 40, 20, 20);
    group->add(away);
    group->add(under);
    h.headless.mouseMove(h.next(), 100, 50);
    h.steps(1);
    EXPECT_TRUE(NxG::mouse->overlaps(group));
    EXPECT_FALSE(NxG::mouse->overlaps(empty));
    EXPECT_FALSE(NxG::mouse->overlaps(away));
    // The object stays a member of the group and under the pointer; only its exists flag changes
    // the answer.
    under->set_exists(false);
    EXPECT_FALSE(NxG::mouse->overlaps(group)) << "only existing members count";
}

// The engine's cursor stands still while the loop pauses for the focus: the system's shows
// meanwhile, and only then. What a loss did is undone at the return, also when a video turned
// autoPause off meanwhile.
TEST(NxMouse, TheCursorHidesWhileTheFocusIsLostOnlyWhenTheGamePauses) {
    const struct {
        const char* name;
        bool autoPauseAtLoss, autoPauseAtReturn;
    } cases[] = {
        {"autoPause on", true, true},
        {"autoPause off", false, false},
        {"autoPause turned off while away", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own harness, so focus and cursor state do not carry over from the row
        // before.
        InputHarness h;
        h.steps(1);
        ASSERT_TRUE(NxG::mouse->visible);
        NxG::autoPause = c.autoPauseAtLoss;
        h.headless.focusLost(h.next());
        // Frames are run here instead of steps, because with autoPause on the loop is paused at
        // this point.
        h.headless.runFrames(2);
        EXPECT_EQ(NxG::mouse->visible, !c.autoPauseAtLoss);
        EXPECT_EQ(h.game->_inputContainer->visible, !c.autoPauseAtLoss);
        EXPECT_EQ(display::Mouse::visible(), c.autoPauseAtLoss) << "the system cursor shows meanwhile";
        NxG::autoPause = c.autoPauseAtReturn;
        h.headless.focusGained(h.next());
        h.headless.runFrames(1);
        EXPECT_TRUE(NxG::mouse->visible);
        EXPECT_TRUE(h.game->_inputContainer->visible);
        EXPECT_FALSE(display::Mouse::visible());
    }
}

TEST(NxMouse, TheEngineCursorShowsOnceTheGameStarts) {
    const auto oldCwd = std::filesystem::current_path();
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tuvolo-cursor-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    // The asset's id is also its relative file path, so the working directory has to be the
    // temporary one while the image is loaded.
    std::filesystem::current_path(dir);
    const std::string id = "nexus/images/ui/cursor.png";
    std::filesystem::create_directories(std::filesystem::path(id).parent_path());
    // The width of 12 is what identifies this image in the cursor's bitmap below.
    const auto png = make<display::BitmapData>(12, 14, true, 0xffffffff)->encodePNG();
    std::ofstream(id, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    display::Assets::reset();
    auto library = make<display::AssetLibrary>();
    library->add(id, id, display::AssetType::IMAGE);
    display::Assets::registerLibrary("default", library);
    {
        // The library has to be registered before this, since the cursor is already in place once
        // the harness is built. The inner scope ends the harness before the assets are reset and
        // the directory is removed.
        InputHarness h;
        auto container = h.game->_inputContainer;
        ASSERT_EQ(container->get_numChildren(), 1);
        auto cursor = rt::cast<display::Bitmap>(container->getChildAt(0));
        ASSERT_TRUE(cursor && cursor->bitmapData);
        EXPECT_EQ(cursor->bitmapData->width, 12);
        EXPECT_FALSE(container->mouseEnabled);
        EXPECT_FALSE(container->mouseChildren);

        h.headless.mouseMove(h.next(), 64, 32);
        h.steps(1);
        // The container is what moves; the bitmap's own x inside it holds the cursor's offset, as
        // the load below shows.
        EXPECT_EQ(container->x, 64) << "the cursor follows the pointer";

        // A missing image still replaces the old child: the new bitmap has no data but carries the
        // scale 2 and the offset 3.
        NxG::mouse->load(rt::Dynamic("no/such/image.png"), 2, 3, 4);
        ASSERT_EQ(container->get_numChildren(), 1) << "the old image goes";
        cursor = rt::cast<display::Bitmap>(container->getChildAt(0));
        EXPECT_EQ(cursor->bitmapData, nullptr);
        EXPECT_EQ(cursor->scaleX, 2);
        EXPECT_EQ(cursor->x, 3);

        NxG::mouse->set_useSystemCursor(true);
        EXPECT_FALSE(container->visible);
        EXPECT_TRUE(display::Mouse::visible());
        NxG::mouse->set_useSystemCursor(false);
        EXPECT_TRUE(container->visible);
        EXPECT_FALSE(display::Mouse::visible());
    }
    display::Assets::reset();
    // The working directory goes back first, so that the process is not left inside a directory
    // that is being removed.
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(dir);
}
