// The options menu frame by frame on a headless game: rows and selection, the offset and the
// stepped entries, accept and back, the entries that leave or open a sub-state, and what each
// update writes to disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/util/NxSave.h"
#include "platform/app/Gamepad.h"
#include "runtime/Serializer.h"
#include "source/Alphabet.h"
#include "source/GameplayCustomizeState.h"
#include "source/KeyBindMenu.h"
#include "source/OptionsMenu.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"
#include "tests/source/MainMenuFixture.h"
#include "tests/support/TempDir.h"

namespace {

// Plays the options menu with scripted keys and pad buttons on a headless game and compares its
// rows, text lines, sounds and save data after counted frames. Input is stamped for the next
// frame, so nothing changes until a frame runs. A setting can be read in two places: the save
// object in memory, which the menu changes at once, and the file, which is read only after the
// writer's thread is idle. Each test starts with a fresh menu on the first category, and the index
// helpers count rows from there.
class OptionsMenuTest : public MainMenuFixture {
protected:
    SaveFolder folder; // set before the game's start binds its save
    ScriptedPads pads;
    Ref<OptionsMenu> menu;

    void SetUp() override {
        MainMenuFixture::SetUp();
        NxG::save->data.set("killBind", "R");
        // The controls are loaded again after the binding is written, so that R works as the reset
        // key in the offset test.
        PlayerSettings::player1->controls->loadKeyBinds();
        menu = enterMenu<OptionsMenu>();
        ASSERT_TRUE(menu);
    }
    void TearDown() override {
        // The test's own reference goes before the game is torn down, so that it does not keep the
        // menu alive past its game.
        menu = nullptr;
        // The loop walks a copy of the ids, since disconnecting may change the list it came from.
        for (int id : std::vector<int>(pads.connected))
            pads.disconnect(id);
        MainMenuFixture::TearDown();
    }

    // Down for one step and up for the next, both run.
    void tap(int key) {
        press(key);
        frames(2);
    }
    // Runs no frame itself: the key stays down over as many frames as the caller runs, until
    // release() and one more frame.
    void hold(int key) { harness.headless.keyDown(harness.headless.nextFrameTime(), key); }
    void release(int key) { harness.headless.keyUp(harness.headless.nextFrameTime(), key); }

    // Opens the category at the index from the list's first row.
    void openCategory(Int index) {
        for (Int i = 0; i < index; ++i)
            tap(kDown);
        tap(kEnter);
        // A failed assertion here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(menu->isCat);
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> texts;
        for (const auto& row : *menu->grpControls->members)
            if (row) texts.push_back(row->text);
        return texts;
    }
    std::vector<Float> alphas() const {
        std::vector<Float> seen;
        for (const auto& row : *menu->grpControls->members)
            if (row) seen.push_back(row->alpha);
        return seen;
    }
    // The menu's lines are held weakly, so this may be called only while a menu is alive.
    static std::string descriptionLine() { return OptionsMenu::description.lock()->text; }
    static std::string versionLine() { return OptionsMenu::versionShit.lock()->text; }
    rt::Dynamic stored(const char* key) const { return NxG::save->data.get(key); }

    std::filesystem::path saveFile() const {
        return display::SharedObject::getLocal(NxG::save->name, NxG::save->path)->filePath();
    }
    // The save writer's thread has written what was handed over once it is idle.
    std::string saveText() const {
        EXPECT_TRUE(display::SharedObject::waitForWrites());
        return testsupport::slurp(saveFile());
    }
    // Parses the file's text anew, so the answer cannot come from the save object in memory.
    rt::Dynamic onDisk(const char* key) const { return rt::Unserializer::run(saveText()).get(key); }
    void spoilSaveFile() const {
        // Waits first, or a write still under way could land on top of the marker and look like a
        // new one.
        EXPECT_TRUE(display::SharedObject::waitForWrites());
        std::ofstream(saveFile(), std::ios::binary) << "untouched";
    }

    // The volumes of the menu sound's playing copies; every sound is stopped first by quiet().
    static void quiet() {
        for (const auto& sound : *NxG::sound->list->members)
            if (sound) sound->stop();
    }
    static std::vector<Float> scrollVolumes() {
        const Ref<display::Sound> data = display::Assets::getSound(Paths::sound("scrollMenu"));
        std::vector<Float> volumes;
        // Copies of the sound are told by their shared sound data, and stopped ones are left out;
        // sorting then makes the result independent of their order in the list.
        for (const auto& sound : *NxG::sound->list->members)
            if (sound && sound->exists && sound->get_playing() && sound->_sound == data)
                volumes.push_back(sound->get_volume());
        std::sort(volumes.begin(), volumes.end());
        return volumes;
    }
};

} // namespace

TEST_F(OptionsMenuTest, OpensOnTheCategoriesAllOpaqueWithNoDescription) {
    EXPECT_EQ(rows(), (std::vector<std::string>{"Gameplay", "Appearance", "Misc", "Saves and Data"}));
    EXPECT_EQ(alphas(), (std::vector<Float>{1, 1, 1, 1}));
    EXPECT_EQ(descriptionLine(), " - Description - none");
    EXPECT_EQ(versionLine(), "Offset (Left, Right, Shift for slow): 0");
    EXPECT_EQ(OptionsMenu::instance.lock(), menu);

    tap(kDown);
    EXPECT_EQ(descriptionLine(), " - Description - Please select a category");
    // The dimming to 0.6 starts with the first move; until then every row is opaque.
    EXPECT_EQ(alphas(), (std::vector<Float>{0.6, 1, 0.6, 0.6}));
}

TEST_F(OptionsMenuTest, UpAndDownWrapInTheListAndInEveryCategory) {
    // Pairs of category index and row count; -1 is the category list itself.
    const std::vector<std::pair<Int, size_t>> categories = {{-1, 4}, {0, 6}, {1, 4}, {2, 7}, {3, 2}};
    for (const auto& [category, count] : categories) {
        SCOPED_TRACE(category);
        if (category >= 0) openCategory(category);
        EXPECT_EQ(rows().size(), count);
        EXPECT_EQ(menu->curSelected, 0);
        tap(kUp);
        EXPECT_EQ(menu->curSelected, Int(count) - 1);
        tap(kDown);
        EXPECT_EQ(menu->curSelected, 0);
        // The list has no level above it: Escape there would leave the menu and end the loop's
        // later rounds.
        if (category < 0) continue;
        // Back returns to the list with the first category highlighted, whichever was open.
        tap(kEscape);
        EXPECT_FALSE(menu->isCat);
        EXPECT_EQ(menu->curSelected, 0);
        EXPECT_EQ(rows().front(), "Gameplay");
        EXPECT_EQ(alphas().front(), 1);
        EXPECT_EQ(NxG::get_state(), menu);
    }
}

TEST_F(OptionsMenuTest, TheDpadPlaysTheMenuSoundTwiceAndTheArrowOnce) {
    pads.connect(1, "pad"); // the last active pad from here on
    frame();
    quiet();
    pads.button(1, app::gamepad::Button::DpadUp, true);
    frame();
    EXPECT_EQ(scrollVolumes(), (std::vector<Float>{0.4, 1}));
    // Up from row 0 wraps to 3, so despite two sounds the selection moved once; the arrow then
    // takes it to 2.
    EXPECT_EQ(menu->curSelected, 3);
    pads.button(1, app::gamepad::Button::DpadUp, false);
    frame();

    quiet();
    press(kUp);
    frame();
    EXPECT_EQ(scrollVolumes(), (std::vector<Float>{0.4}));
    EXPECT_EQ(menu->curSelected, 2);
}

TEST_F(OptionsMenuTest, TheOffsetMovesEveryUpdateHeldOrOncePerPressWithShiftAndResetsToZero) {
    hold(NxKey::RIGHT);
    frames(3);
    release(NxKey::RIGHT);
    frame();
    // Three updates of 0.1 each; the sum is not exactly 0.3 in floating point, hence the
    // tolerance.
    EXPECT_NEAR(stored("offset").toFloat(), 0.3, 1e-9);
    EXPECT_EQ(versionLine(), "Offset (Left, Right, Shift for slow): 0.3");

    hold(NxKey::SHIFT);
    hold(NxKey::LEFT);
    frames(4);
    release(NxKey::LEFT);
    frame();
    // Four updates with SHIFT held take off a single 0.1: 0.3 becomes 0.2.
    EXPECT_NEAR(stored("offset").toFloat(), 0.2, 1e-9) << "one step for the press";
    release(NxKey::SHIFT);
    frame();

    // The reset binding sets 0 from the list and from inside a category.
    tap(NxKey::R);
    EXPECT_EQ(stored("offset"), rt::Dynamic(Int(0)));
    openCategory(2);
    hold(NxKey::LEFT);
    frames(3);
    release(NxKey::LEFT);
    frame();
    EXPECT_NEAR(stored("offset").toFloat(), -0.3, 1e-9) << "an entry without steps moves the offset";
    EXPECT_EQ(versionLine(), "Offset (Left, Right, Shift for slow): -0.3");
    tap(NxKey::R);
    EXPECT_EQ(stored("offset"), rt::Dynamic(Int(0)));
}

TEST_F(OptionsMenuTest, LeftAndRightOnASteppedEntryStepItAndNeverTheOffset) {
    openCategory(0);
    tap(kDown);
    tap(kDown);
    tap(kDown);
    ASSERT_EQ(rows()[size_t(menu->curSelected)], "FPS Cap");
    hold(NxKey::RIGHT);
    frames(3);
    release(NxKey::RIGHT);
    frame();
    // SHIFT works the other way round here than on the offset: without it three updates make one
    // step, 120 to 130; with it each update steps, 130 to 160.
    EXPECT_EQ(stored("fpsCap"), rt::Dynamic(Int(130))) << "one step for the press";
    hold(NxKey::SHIFT);
    hold(NxKey::RIGHT);
    frames(3);
    release(NxKey::RIGHT);
    release(NxKey::SHIFT);
    frame();
    EXPECT_EQ(stored("fpsCap"), rt::Dynamic(Int(160))) << "held with SHIFT, a step every update";
    EXPECT_EQ(stored("offset"), rt::Dynamic(Int(0)));
    EXPECT_EQ(versionLine(), "Current FPS Cap: 160");
    EXPECT_EQ(descriptionLine(), "Current FPS Cap: 160 - Description - Change your FPS Cap.");

    tap(kDown);
    tap(NxKey::LEFT);
    EXPECT_EQ(stored("frames"), rt::Dynamic(Int(9)));
    EXPECT_EQ(stored("offset"), rt::Dynamic(Int(0)));
    // Conductor's timings are static and would outlast this test, so the value is put back and
    // they are worked out again.
    NxG::save->data.set("frames", Int(10));
    Conductor::recalculateTimings();
}

TEST_F(OptionsMenuTest, AcceptRunsTheEntryAndRetypesItsRow) {
    openCategory(0);
    tap(kDown);
    // Emptied so that the trace found below can only come from this Enter.
    traces.clear();
    tap(kEnter);
    EXPECT_EQ(stored("downscroll"), rt::Dynamic(true));
    EXPECT_EQ(rows()[1], "Downscroll");
    EXPECT_NE(std::find(traces.begin(), traces.end(), std::pair<std::string, bool>("Downscroll", false)),
              traces.end());
    EXPECT_EQ(menu->curSelected, 1);
}

TEST_F(OptionsMenuTest, NothingChangedWritesNothingAndEveryUpdateWritesItsChange) {
    // Lets the menu's first updates finish their writing before the file is replaced by the
    // marker.
    frames(2);
    spoilSaveFile();
    frames(5);
    EXPECT_EQ(saveText(), "untouched");

    hold(NxKey::RIGHT);
    for (int i = 0; i < 3; ++i) {
        frame();
        // Compared after each single frame, so a change written one update late would fail.
        EXPECT_EQ(onDisk("offset"), stored("offset")) << "update " << i;
    }
    release(NxKey::RIGHT);
    frame();
}

TEST_F(OptionsMenuTest, BackFromTheListLeavesForTheMainMenuAndThatUpdateStillWrites) {
    // Set behind the menu's back; the same update that takes Escape has to write it, and the state
    // changes only a frame later.
    NxG::save->data.set("downscroll", true);
    press(kEscape);
    frame();
    EXPECT_EQ(onDisk("downscroll"), rt::Dynamic(true));
    frame();
    EXPECT_TRUE(std::dynamic_pointer_cast<MainMenuState>(NxG::get_state()));

    // The menu and its scene are gone; the key-binding entry finds nothing to open over.
    menu = nullptr;
    EXPECT_TRUE(OptionsMenu::instance.expired());
    EXPECT_FALSE(make<DFJKOption>(PlayerSettings::player1->controls)->press());
    frame();
    EXPECT_EQ(NxG::get_state()->subState, nullptr);
}

TEST_F(OptionsMenuTest, KeyBindingsOpensItsMenuAndTheOptionsWaitUntilItCloses) {
    openCategory(0);
    EXPECT_EQ(descriptionLine(), " - Description - ");
    quiet();
    tap(kEnter);
    auto bindings = std::dynamic_pointer_cast<KeyBindMenu>(menu->subState);
    ASSERT_TRUE(bindings);
    EXPECT_EQ(rows()[0], "Key Bindings");
    EXPECT_FALSE(scrollVolumes().empty()) << "the selection refresh plays the menu sound";

    spoilSaveFile();
    NxG::save->data.set("downscroll", true);
    hold(NxKey::RIGHT);
    frames(5);
    release(NxKey::RIGHT);
    // RIGHT is let go while the sub-state is still open, so the menu does not find it held when it
    // resumes and move the offset.
    frame();
    EXPECT_EQ(saveText(), "untouched") << "no update, no write";
    EXPECT_EQ(stored("offset"), rt::Dynamic(Int(0)));

    tap(kEscape);
    for (int i = 0; i < 300 && menu->subState; ++i)
        frame();
    ASSERT_EQ(menu->subState, nullptr);
    // One more frame gives the menu an update of its own, which writes the change that waited
    // while the sub-state was open.
    frame();
    EXPECT_EQ(onDisk("downscroll"), rt::Dynamic(true));
    EXPECT_TRUE(menu->isCat);
}

TEST_F(OptionsMenuTest, CustomizeGameplayLeavesForTheHudScreenWhoseBackBuildsAFreshMenu) {
    openCategory(3);
    tap(kDown);
    // This arming is what the end of the test looks for: the fresh menu must build its entries
    // anew and not carry the confirmation over.
    tap(kEnter); // arms the settings reset
    ASSERT_EQ(rows()[1], "Confirm Settings Reset");
    tap(kEscape);
    openCategory(0);
    for (int i = 0; i < 5; ++i)
        tap(kDown);
    ASSERT_EQ(rows()[size_t(menu->curSelected)], "Customize Gameplay");
    traces.clear();
    press(kEnter);
    frame();
    EXPECT_NE(std::find(traces.begin(), traces.end(), std::pair<std::string, bool>("switch", false)),
              traces.end());
    // The "switch" trace comes in the frame that takes Enter, the new state only in this one.
    frame();
    ASSERT_TRUE(std::dynamic_pointer_cast<GameplayCustomizeState>(NxG::get_state()));
    menu = nullptr;

    tap(kEscape);
    frame();
    auto fresh = std::dynamic_pointer_cast<OptionsMenu>(NxG::get_state());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(OptionsMenu::instance.lock(), fresh);
    auto reset = std::dynamic_pointer_cast<ResetSettings>(fresh->options[3]->getOptions()->at(1));
    ASSERT_TRUE(reset);
    EXPECT_FALSE(reset->confirm);
    EXPECT_EQ(reset->getDisplay(), "Reset Settings");
}

// Needs no menu, only a store to read the offset from. 0.125 becomes 12.5 hundredths and rounds up
// to 0.13, the inexact sum of three -0.1 prints as -0.3, and null or text counts as 0.
TEST(OptionsMenuOffsetLine, PrintsTheOffsetRoundedToTwoDecimalsByTheTextRule) {
    ScratchStore store;
    const std::vector<std::pair<rt::Dynamic, std::string>> cases = {
        {-0.1 - 0.1 - 0.1, "-0.3"}, {Int(1), "1"}, {1.0, "1"},        {0.125, "0.13"},
        {rt::Dynamic(), "0"},       {"abc", "0"},  {Int(-20), "-20"},
    };
    for (const auto& [offset, shown] : cases) {
        store.data().set("offset", offset);
        EXPECT_EQ(OptionsMenu::offsetLine(), "Offset (Left, Right, Shift for slow): " + shown)
            << offset.toString();
    }
}
