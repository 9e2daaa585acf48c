// The root display object on a headless stage: the fit zoom, the game it makes, the frame-rate
// counter and the display frame rate.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "source/Main.h"
#include "source/TitleState.h"
#include "tests/source/ShellFixture.h"

// Builds the game's root object on a headless stage and checks what it sets up there. Putting the
// root on the stage is what creates the game, so a zoom or a saved setting has to be in place
// before that. Main::main does this for the real start-up, and Main::instance then finds the root
// again. The stage and the engine's sizes and rates are global, so a ShellFixture is made before
// each root.
TEST(Main, FitsTheGameToTheWindow) {
    // A zoom of -1 asks for a fit: the smaller of width / 1280 and height / 720, with the game
    // sized to the window divided by it. For 1000x700 that is min(0.78125, 0.972) = 0.78125,
    // giving 1280 by 700 / 0.78125 = 896.
    struct Case {
        Int stageWidth, stageHeight;
        Float zoomBefore;
        Float zoom;
        Int gameWidth, gameHeight;
    } cases[] = {
        {1280, 720, -1, 1, 1280, 720},
        {1920, 1080, -1, 1.5, 1280, 720},
        {1920, 1200, -1, 1.5, 1280, 800}, // keeps the window's aspect, not letterboxed
        {1000, 700, -1, 0.78125, 1280, 896},
        {1920, 1080, 2, 2, 1280, 720}, // a zoom of its own passes unchanged
        {0, 0, -1, 1, 1280, 720},      // no area: the game keeps its size at zoom 1
        {1280, 0, -1, 1, 1280, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stageWidth << "x" << c.stageHeight << " zoom " << c.zoomBefore);
        ShellFixture shell(c.stageWidth, c.stageHeight);
        auto main = make<Main>();
        EXPECT_FALSE(main->game) << "set up only on the stage";
        main->zoom = c.zoomBefore;
        display::Lib::current()->addChild(main);
        EXPECT_DOUBLE_EQ(main->zoom, c.zoom);
        EXPECT_EQ(main->gameWidth, c.gameWidth);
        EXPECT_EQ(main->gameHeight, c.gameHeight);
        ASSERT_TRUE(main->game);
        EXPECT_EQ(NxG::width, c.gameWidth);
        EXPECT_EQ(NxG::height, c.gameHeight);
        // A 1280x0 window would fit at zoom 0, and dividing by that gives no finite size.
        EXPECT_TRUE(std::isfinite(NxG::game->scaleX));
    }
}

TEST(Main, MakesTheGameWithTheTitleScreenAndPutsTheCounterOverIt) {
    ShellFixture shell;
    Main::main();
    Main& main = Main::instance();
    EXPECT_EQ(display::Lib::current()->getChildAt(0).get(), &main);
    ASSERT_TRUE(main.game);
    EXPECT_EQ(NxG::updateFramerate, 120);
    EXPECT_EQ(NxG::drawFramerate, 120);
    EXPECT_EQ(main.getFPSCap(), 120);
    shell.frames(1);
    EXPECT_TRUE(rt::cast<TitleState>(main.game->_state)) << "the title screen, no splash";

    // Children are drawn in order, so the indices below also fix what covers what.
    ASSERT_EQ(main.get_numChildren(), 3);
    EXPECT_EQ(main.getChildAt(0), main.game);
    EXPECT_EQ(main.getChildAt(1), main.saveNotice) << "over every state";
    EXPECT_FALSE(main.saveNotice->visible) << "until a save cannot be written";
    EXPECT_EQ(main.getChildAt(2), main.fpsCounter) << "the counter is the last child, drawn over every state";
    EXPECT_DOUBLE_EQ(main.fpsCounter->x, 10);
    EXPECT_DOUBLE_EQ(main.fpsCounter->y, 3);
    EXPECT_EQ(main.fpsCounter->get_textColor(), 0xFFFFFF);
    EXPECT_FALSE(main.fpsCounter->visible) << "\"fps\" is off by default";

    main.toggleFPS(true);
    EXPECT_TRUE(main.fpsCounter->visible);
    main.toggleFPS(false);
    EXPECT_FALSE(main.fpsCounter->visible);
    EXPECT_EQ(NxG::save->data.get("fps"), rt::Dynamic(false)) << "toggling leaves the setting alone";
    main.changeFPSColor(0xFF0000);
    EXPECT_EQ(main.fpsCounter->get_textColor(), 0xFF0000);
    // Together with the frame above this makes 120 frames, one full second, over which the counter
    // reads 120.
    shell.frames(119);
    EXPECT_EQ(main.getFPS(), 120);
}

// The title screen binds the game's store as the game is made, and the settings then decide.
TEST(Main, TheCounterShowsWhenTheGamesStoreSaysSo) {
    // The two mixed cases matter most: when the stores disagree, the counter's visibility shows
    // which one was read.
    for (Bool inEngineSave : {false, true}) {
        for (Bool inGameStore : {false, true}) {
            SCOPED_TRACE(testing::Message() << "engine " << inEngineSave << ", game " << inGameStore);
            ShellFixture shell;
            // Both stores are filled before Main::main, since the counter's visibility is checked
            // straight after it with no frame in between.
            display::SharedObject::getLocal("nexus")->data.set("fps", inEngineSave);
            display::SharedObject::getLocal("tuvolo", "corvane")->data.set("fps", inGameStore);
            Main::main();
            EXPECT_EQ(Main::instance().fpsCounter->visible, inGameStore);
        }
    }
}

TEST(Main, TheFrameRateCapMovesTheDisplayRateOnly) {
    ShellFixture shell;
    Main::main();
    Main& main = Main::instance();
    // Halves the display rate while the engine's update and draw rates stay at 120.
    main.setFPSCap(60);
    EXPECT_EQ(main.getFPSCap(), 60);
    EXPECT_EQ(shell.application.frameRate(), 60);
    EXPECT_EQ(NxG::updateFramerate, 120);
    EXPECT_EQ(NxG::drawFramerate, 120);
    // A missing "fpsCap" reads as 0: such a cap would drop the window to its lowest rate.
    for (Float cap : {0.0, -30.0, std::numeric_limits<Float>::quiet_NaN()}) {
        SCOPED_TRACE(cap);
        // Refused values leave the earlier 60 in force. NaN needs its own case because every
        // ordered comparison with it is false, so a plain cap <= 0 test would let it through.
        main.setFPSCap(cap);
        EXPECT_EQ(main.getFPSCap(), 60);
        EXPECT_EQ(shell.application.frameRate(), 60);
    }
}

TEST(Main, InstanceIsAnErrorBeforeStartUp) {
    ShellFixture shell;
    EXPECT_THROW(Main::instance(), rt::Error);
    // A stage that has a child is not enough: a plain sprite in that place must still give the
    // error.
    display::Lib::current()->addChild(make<display::Sprite>());
    EXPECT_THROW(Main::instance(), rt::Error);
}
