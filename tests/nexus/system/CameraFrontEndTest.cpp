// The camera list: reset, adding and removing, numbering, signals and the default cameras.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nexus/NxGame.h"
#include "tests/nexus/CameraFixture.h"
#include "tests/nexus/GameHarness.h"

// Runs each test on a list of its own, whose two signals write "+ID" and "-ID" to log, so one
// string shows both the order of events and the number each camera had when its signal fired.
// NxG::camera and NxCamera::_defaultCameras are shared statics that such a list overwrites, so
// both are put back after each test.
class CameraFrontEndTest : public CameraFixture {
protected:
    Ref<CameraFrontEnd> list;
    std::string log;
    Ref<NxCamera> savedCamera;

    void SetUp() override {
        CameraFixture::SetUp();
        // Taken before the list exists, because a reset points NxG::camera at the list's own
        // camera.
        savedCamera = NxG::camera;
        list = make<CameraFrontEnd>();
        list->cameraAdded->add([this](Ref<NxCamera> c) { log += "+" + std::to_string(c->ID); });
        list->cameraRemoved->add([this](Ref<NxCamera> c) { log += "-" + std::to_string(c->ID); });
    }

    void TearDown() override {
        // The reset comes first so that front() has a camera to return even when a test left the
        // list empty. Removing that last camera then leaves nothing listed, and only after that do
        // the globals go back to the shared list.
        list->reset();
        list->remove(list->list->front());
        NxG::camera = savedCamera;
        NxCamera::_defaultCameras = NxG::cameras->defaults;
        CameraFixture::TearDown();
    }

    // The ID is a starting value that shows whether the list renumbers: fresh(7) must end up as 0
    // when it becomes the only camera.
    Ref<NxCamera> fresh(Int id) {
        auto c = make<NxCamera>(0, 0, 10, 10);
        c->ID = id;
        return c;
    }
};

TEST(CameraFrontEndStartup, TheDefaultCamerasAreTheListsDefaults) {
    // Made by static initialisers in two files: the link must survive either order.
    ASSERT_NE(NxCamera::_defaultCameras, nullptr);
    EXPECT_EQ(NxCamera::_defaultCameras, NxG::cameras->defaults);
}

TEST_F(CameraFrontEndTest, ResetLeavesOneGameSizedDefaultCamera) {
    EXPECT_EQ(NxCamera::_defaultCameras, list->defaults);
    list->reset();
    ASSERT_EQ(list->list->size(), 1u);
    auto c = list->list->front();
    EXPECT_EQ(c->ID, 0);
    EXPECT_EQ(c, NxG::camera);
    // Dereferenced on both sides, so this compares the cameras held, not whether the two lists are
    // one object.
    EXPECT_EQ(*list->defaults, *list->list);
    EXPECT_EQ(c->width, NxG::width);
    EXPECT_EQ(c->height, NxG::height);
    EXPECT_EQ(NxCamera::_defaultCameras, list->defaults);
}

TEST_F(CameraFrontEndTest, ResetRemovesAndDestroysInListOrder) {
    auto a = fresh(0), b = fresh(1), given = fresh(7);
    list->add(a);
    list->add(b);
    // Drops the "+0+1" that the two adds wrote.
    log.clear();
    list->reset(given);
    // The given camera arrives with ID 7, so "+0" also shows that a camera is numbered before
    // cameraAdded fires.
    EXPECT_EQ(log, "-0-0+0");      // A, then B (renumbered 0 when A went), then the given camera
    EXPECT_EQ(a->scroll, nullptr); // destroyed
    EXPECT_EQ(b->scroll, nullptr);
    ASSERT_EQ(list->list->size(), 1u);
    EXPECT_EQ(list->list->front(), given);
    EXPECT_EQ(given->ID, 0);
    EXPECT_EQ(NxG::camera, given);
}

// A listener that adds a camera for each one removed cannot keep the reset going: the cameras
// listed when it began go, what the listener added stays after the new one.
TEST_F(CameraFrontEndTest, ResetEndsWhenARemovalListenerAddsCameras) {
    auto a = fresh(0), b = fresh(1), given = fresh(7);
    list->add(a);
    list->add(b);
    std::vector<Ref<NxCamera>> added;
    NxListener<Ref<NxCamera>> replace = [&](Ref<NxCamera>) {
        // The cap turns an endless reset into a failed count instead of a hang.
        if (added.size() < 100) added.push_back(list->add(fresh(9)));
    };
    list->cameraRemoved->add(replace);
    list->reset(given);
    // Must go before the clean-up loop: each removal there would call it again, growing the vector
    // being iterated. It also refers to a local that is gone by TearDown.
    list->cameraRemoved->remove(replace);
    EXPECT_EQ(added.size(), 2u);
    // The given camera plus one for each of the two removed.
    EXPECT_EQ(list->list->size(), 3u);
    EXPECT_EQ(NxG::camera, given);
    for (auto& camera : added)
        list->remove(camera, true);
}

TEST_F(CameraFrontEndTest, AddRemoveNumberingAndDefaults) {
    list->reset();
    // The false keeps the camera out of defaults but not out of the list, so the sizes part: two
    // listed, one default. The ID passed in is replaced by the position, 1.
    auto extra = list->add(fresh(0), false);
    EXPECT_EQ(list->list->size(), 2u);
    EXPECT_EQ(list->defaults->size(), 1u); // objects without cameras do not draw on it
    EXPECT_EQ(extra->ID, 1);
    auto third = list->add(fresh(0));
    EXPECT_EQ(third->ID, 2);

    log.clear();
    // Taking out position 0 moves the others down: extra goes from 1 to 0 and third from 2 to 1.
    list->remove(list->list->front());
    EXPECT_EQ(extra->ID, 0);
    EXPECT_EQ(third->ID, 1);
    EXPECT_EQ(log, "-0");

    // With false the camera is unlisted and signalled but not destroyed, which leaves its clean-up
    // to the caller.
    list->remove(extra, false);
    EXPECT_NE(extra->scroll, nullptr); // kept alive and whole
    EXPECT_EQ(log, "-0-0");
    list->remove(extra); // no longer listed: ignored, not destroyed
    EXPECT_NE(extra->scroll, nullptr);
    EXPECT_EQ(log, "-0-0");
    // The list no longer holds it, so TearDown would not reach it.
    extra->destroy();
}

TEST_F(CameraFrontEndTest, AddingAListedCameraAgainDoesNothing) {
    list->reset();
    auto c = list->list->front();
    log.clear();
    list->add(c);
    EXPECT_EQ(list->list->size(), 1u);
    EXPECT_EQ(list->defaults->size(), 1u);
    EXPECT_EQ(c->ID, 0);
    EXPECT_EQ(log, "");
    int updates = 0;
    // The flash lasts 1 and the list is stepped by 2, so a single update takes it past its end and
    // runs the callback.
    c->flash(NxColor(0xFFFFFFFFu), 1, [&updates] { ++updates; });
    list->update(2);
    EXPECT_EQ(updates, 1);
}

// Setting goes to each listed camera, even one outside the defaults, while reading asks
// NxG::camera alone and falls back to 0xFF000000 when there is none.
TEST_F(CameraFrontEndTest, BackgroundColourOfEveryCamera) {
    list->reset();
    auto other = list->add(fresh(0), false);
    auto savedMain = NxG::camera;
    list->set_bgColor(NxColor(0xFF112233u));
    EXPECT_EQ(other->bgColor.value, static_cast<Int>(0xFF112233u));
    EXPECT_EQ(list->get_bgColor().value, static_cast<Int>(0xFF112233u));
    NxG::camera = nullptr;
    EXPECT_EQ(list->get_bgColor().value, static_cast<Int>(0xFF000000u));
    NxG::camera = savedMain;
}

TEST(CameraFrontEndGame, CamerasStackBelowTheInputContainerInOrder) {
    GameHarness harness;
    harness.start(nullptr);
    harness.frameAt(0);
    auto& game = harness.game;
    ASSERT_EQ(NxG::cameras->list->size(), 1u); // the first switch reset the list
    auto first = NxG::camera;
    auto second = NxG::cameras->add(make<NxCamera>());
    auto input = game->_inputContainer;
    EXPECT_LT(game->getChildIndex(first->flashSprite), game->getChildIndex(second->flashSprite));
    // Exactly one apart: a new camera goes in directly beneath the input container, above the
    // earlier cameras.
    EXPECT_EQ(game->getChildIndex(second->flashSprite) + 1, game->getChildIndex(input));
    NxG::cameras->remove(second);
    EXPECT_EQ(second->flashSprite, nullptr);
    EXPECT_EQ(game->getChildIndex(first->flashSprite) + 1, game->getChildIndex(input));
    // Empties the shared list again: the reset leaves one camera, and the next line removes it.
    NxG::cameras->reset();
    NxG::cameras->remove(NxG::camera);
}
