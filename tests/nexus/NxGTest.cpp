// The global facade: init, reset, the frame-rate setters' limits, the display helpers, the
// version text and the one-per-class lists.

#include <gtest/gtest.h>

#include "GameHarness.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/math/NxRect.h"
#include "nexus/system/frontEnds/PluginFrontEnd.h"
#include "nexus/system/ui/NxSoundTray.h"
#include "nexus/util/NxTimerManager.h"
#include "platform/display/Sprite.h"

namespace {

// Two classes that share an unqualified name in different packages.
class FakeKeys : public LoggingInput {
    RT_CLASS(FakeKeys)
};
// The registered name ends in the same FakeKeys as the next class, and only the package differs.
// The input list compares that last part.
RT_REFLECT(FakeKeys, "test.one.FakeKeys", rt::Object) {}

class OtherFakeKeys : public LoggingInput {
    RT_CLASS(OtherFakeKeys)
};
RT_REFLECT(OtherFakeKeys, "test.two.FakeKeys", rt::Object) {}

// A mouse that writes its destroy into a log.
class FakeMouse : public NxMouse {
    RT_CLASS(FakeMouse)
    std::vector<std::string>* log = nullptr;
    std::string name;

    void construct(std::vector<std::string>* target, std::string label) {
        // The base is constructed with a null argument, as these tests only need the mouse as a
        // list entry.
        NxMouse::construct(nullptr);
        log = target;
        name = std::move(label);
    }
    void destroy() override {
        // The entry is written before the base destroy runs, and it carries the label so that two
        // mice can be told apart in one log.
        log->push_back(name + " destroy");
        NxMouse::destroy();
    }
};
RT_REFLECT(FakeMouse, "test.FakeMouse", NxMouse) {}

class OtherTimerManager : public NxTimerManager {
    RT_CLASS(OtherTimerManager)
};
RT_REFLECT(OtherTimerManager, "test.NxTimerManager", NxTimerManager) {}

} // namespace

TEST(NxG, InitTakesMagnitudesAndResetSetsTheWorldBounds) {
    GameHarness h;
    // The negative width is given on purpose: the facade must store 1280, its magnitude.
    auto game = make<NxGame>(-1280, 720, nullptr, 1.5, 60, 60, true);
    EXPECT_EQ(NxG::game, game);
    EXPECT_EQ(NxG::width, 1280);
    EXPECT_EQ(NxG::initialWidth, 1280);
    EXPECT_EQ(NxG::height, 720);
    EXPECT_EQ(NxG::initialZoom, 1.5);
    EXPECT_EQ(NxCamera::defaultZoom, 1.5);
    EXPECT_TRUE(NxG::renderTile) << "no window: the game's GL path all the same";
    EXPECT_FALSE(NxG::renderBlit);
    EXPECT_EQ(NxG::renderMethod, NxRenderMethod::DRAW_TILES);

    // Both values are moved away from their defaults first, so that reset has something to
    // restore.
    NxG::timeScale = 3;
    NxG::fixedTimestep = false;
    NxG::reset();
    EXPECT_EQ(NxG::timeScale, 1);
    EXPECT_TRUE(NxG::fixedTimestep);
    // The world bounds extend 10 past the game on each side, so 1280 by 720 becomes 1300 by 740,
    // starting at -10.
    EXPECT_EQ(NxG::worldBounds->x, -10);
    EXPECT_EQ(NxG::worldBounds->y, -10);
    EXPECT_EQ(NxG::worldBounds->width, 1300);
    EXPECT_EQ(NxG::worldBounds->height, 740);
}

TEST(NxG, AddChildBelowMouseInsertsBelowTheInputContainerWithinTheChildren) {
    struct Case {
        Int modifier, index;
    };
    // The index is the input container's position plus the modifier, kept within the children.
    // With the container at 1 and three children, 0 gives 1, 5 gives 6 and is cut to 3, and -4
    // gives -3 and is raised to 0.
    const Case cases[] = {{0, 1}, {5, 3}, {-4, 0}};
    for (const Case& c : cases) {
        // Each case needs a new game, because the inserted sprite would shift the indices for the
        // next one.
        GameHarness h;
        h.start(&NxState::staticClass());
        // Children as the running game has them: the first camera's sprite, the input
        // container, the tray.
        ASSERT_EQ(h.game->getChildIndex(h.game->_inputContainer), 1);
        ASSERT_EQ(h.game->getChildIndex(h.game->soundTray), 2);
        auto video = make<display::Sprite>();
        EXPECT_EQ(NxG::addChildBelowMouse(video, c.modifier), video);
        EXPECT_EQ(h.game->getChildIndex(video), c.index) << "modifier " << c.modifier;
    }
}

TEST(NxG, VersionTextAndFullScreen) {
    EXPECT_EQ(NxG::VERSION.toString(), "Nexus 4.9.0");
    // Only the first seven characters of the hash appear in the text. The field is static, so it
    // is cleared again afterwards to keep other tests unaffected.
    NxVersion::sha = "0123456789abc";
    EXPECT_EQ(NxG::VERSION.toString(), "Nexus 4.9.0@0123456");
    NxVersion::sha.clear();

    GameHarness h;
    h.start(&NxState::staticClass());
    EXPECT_FALSE(NxG::get_fullscreen());
    NxG::set_fullscreen(true);
    EXPECT_EQ(h.stage->displayState, display::StageDisplayState::FULL_SCREEN);
    // The interactive mode must count as full screen too, although the setter itself chose the
    // plain one.
    h.stage->displayState = display::StageDisplayState::FULL_SCREEN_INTERACTIVE;
    EXPECT_TRUE(NxG::get_fullscreen());
    NxG::set_fullscreen(false);
    EXPECT_FALSE(NxG::get_fullscreen());
}

TEST(NxG, ListsRefuseASecondOfOneUnqualifiedClassName) {
    GameHarness h;
    h.start(&NxState::staticClass());
    const size_t plugins = NxG::plugins->list->size();
    NxG::inputs->list.clear(); // only the managers added here
    auto timers = make<NxTimerManager>();
    // add returns its argument even when the list refuses it, so only the unchanged size shows the
    // refusal. This first manager is refused as well, since the count taken before it still holds
    // after both calls.
    EXPECT_EQ(NxG::plugins->add(timers), timers);
    auto other = make<OtherTimerManager>();
    EXPECT_EQ(NxG::plugins->add(other), other);
    EXPECT_EQ(NxG::plugins->list->size(), plugins) << "the same name in another package is refused";
    // The list did not take either manager, so the test has to destroy them itself.
    timers->destroy();
    other->destroy();

    std::vector<std::string> log;
    const size_t managers = NxG::inputs->list.size();
    auto keys = make<FakeKeys>(&log);
    EXPECT_EQ(NxG::inputs->add(keys), keys);
    auto second = make<OtherFakeKeys>(&log);
    EXPECT_EQ(NxG::inputs->add(second), second);
    ASSERT_EQ(NxG::inputs->list.size(), managers + 1);
    // The first manager keeps its place, and the later one with the same short name is dropped.
    EXPECT_EQ(NxG::inputs->list.back(), keys);
}

TEST(NxG, TheMouseSetterReplacesInPlaceAndKeepsAnUnlistedMouse) {
    GameHarness h;
    h.start(&NxState::staticClass());
    ASSERT_EQ(NxG::inputs->list.size(), 4u) << "keyboard, mouse, touch, gamepads";
    EXPECT_EQ(NxG::inputs->list[1], NxG::mouse);
    std::vector<std::string> log;
    auto first = make<FakeMouse>(&log, "first");
    EXPECT_EQ(NxG::set_mouse(first), first);
    auto second = make<FakeMouse>(&log, "second");
    // The replaced mouse is destroyed by the setter, and the new one takes over its slot at index
    // 1, so the list stays at four entries and the order of the inputs is kept.
    EXPECT_EQ(NxG::set_mouse(second), second);
    EXPECT_EQ(NxG::inputs->list.size(), 4u);
    EXPECT_EQ(NxG::inputs->list[1], second);
    EXPECT_EQ(log, std::vector<std::string>{"first destroy"});

    NxG::inputs->list.erase(NxG::inputs->list.begin() + 1); // the current mouse is no longer listed
    auto third = make<FakeMouse>(&log, "third");
    // With the current mouse gone from the list there is no slot to replace. The setter then
    // returns the mouse it kept, not the one passed in, so callers should look at the result.
    EXPECT_EQ(NxG::set_mouse(third), second);
    EXPECT_EQ(NxG::mouse, second);
    EXPECT_EQ(NxG::inputs->list.size(), 3u);
}

TEST(NxG, InputsResetOnStateSwitchOnlyWhenAsked) {
    std::vector<std::string> log;
    auto input = make<LoggingInput>(&log);
    NxG::inputs->add(input);
    NxG::inputs->resetOnStateSwitch = false;
    NxG::inputs->onStateSwitch();
    EXPECT_TRUE(log.empty());
    NxG::inputs->resetOnStateSwitch = true;
    NxG::inputs->onStateSwitch();
    EXPECT_EQ(log, std::vector<std::string>{"input reset"});
    // The input list is global and the input was given the address of a local log, so it must not
    // stay listed once this test ends.
    NxG::inputs->list.clear();
}
