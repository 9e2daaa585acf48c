// The settings screens in the whole game, started headless by its own start-up: from the
// main menu to the compact settings screen, a rebinding in the key-binding menu, and what
// reaches the disk and the player's controls.

#include <gtest/gtest.h>

#include "nexus/NxG.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/util/NxSave.h"
#include "source/KeyBindMenu.h"
#include "source/MainMenuState.h"
#include "source/PlayerSettings.h"
#include "source/RiloOptions.h"
#include "tests/source/WholeGame.h"

TEST(OptionsEndToEnd, ARebindingFromTheSettingsScreenReachesTheDiskAndTheControls) {
    WholeGame game;
    NxG::switchState(make<MainMenuState>());
    Ref<MainMenuState> mainMenu = game.until<MainMenuState>(600);
    ASSERT_TRUE(mainMenu);
    for (int i = 0; i < 300 && !mainMenu->canSelect; ++i)
        game.frames(1);
    game.press(NxKey::DOWN);
    game.press(NxKey::DOWN);
    ASSERT_EQ(mainMenu->curSelected, 2) << "settings";
    game.press(NxKey::ENTER);
    Ref<RiloOptions> options = game.until<RiloOptions>(600);
    ASSERT_TRUE(options);

    game.press(NxKey::UP); // wraps to "Change Binds"
    ASSERT_EQ(options->settings[options->curSelected], "Change Binds");
    game.press(NxKey::ENTER);
    auto menu = std::dynamic_pointer_cast<KeyBindMenu>(options->subState);
    ASSERT_TRUE(menu);
    game.press(NxKey::DOWN);
    game.press(NxKey::DOWN); // UP
    game.press(NxKey::ENTER);
    game.press(NxKey::I);
    game.press(NxKey::ESCAPE);
    game.frames(140); // the 1.1 s fade
    EXPECT_EQ(options->subState, nullptr) << "closed";

    display::SharedObject::dropCache();
    const auto onDisk = display::SharedObject::getLocal(NxG::save->name, NxG::save->path);
    EXPECT_EQ(onDisk->data.get("upBind"), rt::Dynamic("I"));

    const double next = game.shell.headless.nextFrameTime();
    game.shell.headless.keyDown(next, NxKey::I);
    game.frames(1);
    EXPECT_TRUE(PlayerSettings::player1->controls->get_UP());
    EXPECT_TRUE(PlayerSettings::player1->controls->get_UP_P());
    game.shell.headless.keyUp(game.shell.headless.nextFrameTime(), NxKey::I);
    game.frames(1);
}
