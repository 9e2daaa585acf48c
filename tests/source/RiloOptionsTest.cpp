// The compact settings screen in a running headless game: entry, moving, the four settings
// and their shown values, the key-binding block, and the way out through its own wipe.

#include <gtest/gtest.h>

#include <optional>

#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "nexus/util/NxSave.h"
#include "platform/display/Assets.h"
#include "platform/display/SharedObject.h"
#include "source/KeyBindMenu.h"
#include "source/MainMenuState.h"
#include "source/Paths.h"
#include "source/PlayerSettings.h"
#include "source/RiloOptions.h"
#include "source/VeskEngineData.h"
#include "tests/nexus/input/InputHarness.h"
#include "tests/source/InputScreenFixture.h"

class RiloOptionsTest : public InputScreenFixture {
protected:
    Ref<RiloOptions> screen;

    void SetUp() override {
        startWith({{"downscroll", false}, {"accuracyDisplay", true}, {"ghost", true}, {"fpsCap", Int(120)}});
    }
    void release() override { screen = nullptr; }

    void enter() {
        screen = make<RiloOptions>();
        NxG::switchState(screen);
        frame();
        ASSERT_EQ(NxG::get_state(), screen);
    }
    void select(Int index) {
        while (screen->curSelected != index)
            press(NxKey::DOWN);
    }

    static rt::Dynamic onDisk(const std::string& key) {
        display::SharedObject::dropCache();
        return display::SharedObject::getLocal(NxG::save->name.value_or("nexus"), NxG::save->path)
            ->data.get(key);
    }

    // The sounds of that name now in the engine's list.
    static int playing(const char* name) {
        const auto sound = display::Assets::getSound(Paths::sound(name));
        int count = 0;
        for (const auto& s : *NxG::sound->list->members)
            if (s && s->_sound == sound) ++count;
        return count;
    }
};

TEST_F(RiloOptionsTest, EntrySelectsTheFirstBlockAndTypesItsDescription) {
    enter();
    EXPECT_EQ(playing("scrollMenu"), 1);
    EXPECT_EQ(screen->curSelected, 0);
    ASSERT_EQ(screen->settingsBlocks.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(screen->settingsBlocks[i]->isSelected, i == 0);
    EXPECT_EQ(screen->coolText->_finalText, "Toggles downscroll strumlines.");
    const size_t typed = screen->coolText->text.size();
    frames(30);
    EXPECT_GT(screen->coolText->text.size(), typed) << "typing";
    EXPECT_TRUE(NxTransitionableState::skipNextTransIn);
    EXPECT_TRUE(NxTransitionableState::skipNextTransOut);
    EXPECT_EQ(screen->settingsBlocks[4]->optionValueText->text, "") << "the binds block has no value";
}

TEST_F(RiloOptionsTest, SelectionWrapsBothWays) {
    enter();
    press(NxKey::UP);
    EXPECT_EQ(screen->curSelected, 4);
    EXPECT_TRUE(screen->settingsBlocks[4]->isSelected);
    // Wrapped to the box, as far inside its right edge as the text starts inside its left.
    EXPECT_TRUE(screen->coolText->_finalText.starts_with("Change the keybinds, press ENTER\n"))
        << screen->coolText->_finalText;
    EXPECT_LE(screen->coolText->x + screen->coolText->get_width(),
              screen->infoBox->x + screen->infoBox->get_width() - 24);
    press(NxKey::DOWN);
    EXPECT_EQ(screen->curSelected, 0);
}

// The row steps only between caps the start keeps: one it offered and the start then put back
// to 120 would be a choice lost at the next start.
TEST_F(RiloOptionsTest, TheFrameRateCapStepsByTenWithinTheCapsTheStartKeeps) {
    struct Case {
        rt::Dynamic before;
        Int key;
        rt::Dynamic after;
    };
    const Case cases[] = {
        {Int(70), NxKey::LEFT, Int(60)},
        {Int(60), NxKey::LEFT, Int(60)},
        {Int(270), NxKey::RIGHT, Int(280)},
        {Int(280), NxKey::RIGHT, Int(280)},
        {Int(120), NxKey::RIGHT, Int(130)},
        {Int(275), NxKey::RIGHT, Int(285)},
        {Int(50), NxKey::LEFT, Int(50)}, // an older version's: the next start puts it back
        {Int(50), NxKey::RIGHT, Int(60)},
        {rt::Dynamic(), NxKey::LEFT, rt::Dynamic()},
        {rt::Dynamic(), NxKey::RIGHT, rt::Dynamic()},
    };
    enter();
    select(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toString() + (c.key == NxKey::LEFT ? " LEFT" : " RIGHT"));
        store.data().set("fpsCap", c.before);
        press(c.key);
        EXPECT_EQ(store.data().get("fpsCap"), c.after);
    }

    // Every cap the row reaches from the default, down and up, is one a start keeps.
    for (const Int key : {NxKey::LEFT, NxKey::RIGHT}) {
        store.data().set("fpsCap", Int(120));
        for (int presses = 0; presses < 40; ++presses) {
            press(key);
            const Float cap = store.data().get("fpsCap").toFloat();
            EXPECT_GE(cap, VeskEngineData::minFPSCap);
            EXPECT_LE(cap, VeskEngineData::maxFPSCap);
        }
    }
    EXPECT_EQ(store.data().get("fpsCap"), rt::Dynamic(Int(280))) << "the highest the row offers";
}

TEST_F(RiloOptionsTest, TogglesFlipTheStoreAndTheBlocksShowItAFrameLater) {
    store.data().asRecord().remove("ghost");
    enter();
    select(2);
    press(NxKey::RIGHT);
    EXPECT_EQ(store.data().get("ghost"), rt::Dynamic(true)) << "missing reads as false";
    press(NxKey::LEFT);
    EXPECT_EQ(store.data().get("ghost"), rt::Dynamic(false));

    select(0);
    const double next = h->next();
    h->headless.keyDown(next, NxKey::RIGHT);
    h->headless.keyUp(next + kFrame / 2, NxKey::RIGHT);
    frame();
    EXPECT_EQ(store.data().get("downscroll"), rt::Dynamic(true));
    EXPECT_EQ(screen->settingsBlocks[0]->optionValue, rt::Dynamic(false)) << "read before the change";
    frame();
    EXPECT_EQ(screen->settingsBlocks[0]->optionValue, rt::Dynamic(true));
    frame();
    EXPECT_EQ(screen->settingsBlocks[0]->optionValueText->text, "ON");
    EXPECT_EQ(screen->settingsBlocks[3]->optionValueText->text, "120");
}

// Each change is on disk at once: a game ended from outside (its window destroyed, a kill)
// runs no exit flush.
TEST_F(RiloOptionsTest, EachChangeIsWrittenAtOnce) {
    enter();
    struct Case {
        Int block;
        Int key;
        const char* stored;
        rt::Dynamic written;
    };
    const Case cases[] = {
        {1, NxKey::RIGHT, "accuracyDisplay", rt::Dynamic(false)},
        {0, NxKey::LEFT, "downscroll", rt::Dynamic(true)},
        {3, NxKey::RIGHT, "fpsCap", rt::Dynamic(Int(130))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        select(c.block);
        press(c.key);
        EXPECT_EQ(onDisk(c.stored), c.written);
    }
}

TEST_F(RiloOptionsTest, EnterOpensTheKeyBindingMenuOnlyFromItsBlock) {
    enter();
    press(NxKey::ENTER);
    EXPECT_EQ(screen->subState, nullptr);
    select(4);
    press(NxKey::LEFT);
    press(NxKey::RIGHT);
    EXPECT_EQ(store.data().get("fpsCap"), rt::Dynamic(Int(120)));
    press(NxKey::ENTER);
    EXPECT_TRUE(std::dynamic_pointer_cast<KeyBindMenu>(screen->subState));
}

TEST_F(RiloOptionsTest, EscapeSlidesTheBlocksOutAndSwitchesWhenTheWipeEnds) {
    enter();
    frames(120); // the blocks are in place
    ASSERT_EQ(screen->settingsBlocks[0]->x, 0);
    press(NxKey::ESCAPE);
    frames(46); // 0.4 s: the first block is out, the wipe is still playing
    EXPECT_EQ(NxG::get_state(), screen);
    EXPECT_EQ(screen->settingsBlocks[0]->x, -250);
    frames(24);
    EXPECT_TRUE(std::dynamic_pointer_cast<MainMenuState>(NxG::get_state()));
}

TEST_F(RiloOptionsTest, EscapeAgainSlidesTheBlocksAFurtherStep) {
    enter();
    frames(120);
    press(NxKey::ESCAPE);
    frames(46);
    press(NxKey::ESCAPE);
    // Held on this screen to watch the second slide end.
    screen->loadOut->animation->finishCallback = nullptr;
    frames(48);
    EXPECT_EQ(screen->settingsBlocks[0]->x, -500);
    EXPECT_EQ(NxG::get_state(), screen);
}
