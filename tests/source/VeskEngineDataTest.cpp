// The settings defaults in a started game: what an empty, a partly filled and a hand-edited
// store hold after initSave, and what it refreshes afterwards.

#include <gtest/gtest.h>

#include "nexus/input/keyboard/NxKey.h"
#include "runtime/Serializer.h"
#include "source/Conductor.h"
#include "source/Main.h"
#include "source/VeskEngineData.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"
#include "tests/source/SettingsStore.h"
#include "tests/source/ShellFixture.h"
#include "tests/source/StartedGame.h"

namespace {

// Keeps the order of the lines and any repeats, so the size of the result counts how often
// something was traced, and its front and back are the first and last such lines.
std::vector<std::string> startingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}
} // namespace

TEST(VeskEngineData, AnEmptyStoreGetsEveryDefaultOnce) {
    StartedGame g;
    VeskEngineData::initSave();
    EXPECT_EQ(g.store.data().size(), 34u + 9u) << "the settings and the nine bindings";
    // Each row names the kind as well as the text, because the text alone could not tell the
    // number 7 from the string "7".
    const std::vector<std::tuple<const char*, rt::Dynamic::Kind, std::string>> typed = {
        {"weekUnlocked", rt::Dynamic::Kind::Int, "7"},     {"scrollSpeed", rt::Dynamic::Kind::Int, "1"},
        {"changedHitX", rt::Dynamic::Kind::Int, "-1"},     {"changedHitY", rt::Dynamic::Kind::Int, "-1"},
        {"changedHit", rt::Dynamic::Kind::Bool, "false"},  {"fpsCap", rt::Dynamic::Kind::Int, "120"},
        {"frames", rt::Dynamic::Kind::Int, "10"},          {"watermark", rt::Dynamic::Kind::Bool, "true"},
        {"cacheImages", rt::Dynamic::Kind::Bool, "false"},
    };
    for (const auto& [key, kind, text] : typed) {
        EXPECT_EQ(g.store.data().get(key).kind(), kind) << key;
        EXPECT_EQ(g.store.data().get(key).toString(), text) << key;
    }
    // The lines are taken here so that the take after the second initSave holds that run's lines
    // alone; the nine "No " lines of the first run would otherwise fail the last check.
    const auto traces = g.store.take();
    EXPECT_EQ(startingWith(traces, "No ").size(), 9u);
    EXPECT_EQ(startingWith(traces, "No ").front(), "No UP");
    EXPECT_EQ(startingWith(traces, "No ").back(), "No KILL");
    EXPECT_EQ(startingWith(traces, "A-S-W-D").size(), 1u) << "the rebinding and the check after it";

    // Comparing the whole store in serialized form catches a key that the second run adds, drops
    // or changes, including keys that the table above does not list.
    const std::string before = rt::Serializer::run(g.store.data());
    VeskEngineData::initSave();
    EXPECT_EQ(rt::Serializer::run(g.store.data()), before);
    EXPECT_TRUE(startingWith(g.store.take(), "No ").empty());
}

// Caps from 60 to 285 are kept; anything else, a fraction past the top and a value that is no
// number included, becomes 120, and the display rate follows the store.
TEST(VeskEngineData, TheFrameRateCapKeepsSixtyToTwoEightyFive) {
    // Each pair is the stored value and what must be there after initSave. Both ends are
    // inclusive: 60 and 285 stay, 59 and 286 become 120. A fraction within the range keeps its
    // value and kind, so 284.5 is not rounded, while 285.5 is replaced by the integer 120.
    const std::vector<std::pair<rt::Dynamic, rt::Dynamic>> table = {
        {Int(285), Int(285)}, {Int(60), Int(60)},   {Int(130), Int(130)}, {284.5, 284.5},
        {Int(286), Int(120)}, {Int(290), Int(120)}, {285.5, Int(120)},    {Int(59), Int(120)},
        {Int(50), Int(120)},  {Int(-5), Int(120)},  {"fast", Int(120)},
    };
    for (const auto& [stored, after] : table) {
        SCOPED_TRACE(stored.toString());
        // A new game for each row keeps the cap and display rate set by one row from satisfying
        // the checks of the next.
        StartedGame g;
        g.store.data().set("fpsCap", stored);
        VeskEngineData::initSave();
        EXPECT_EQ(g.store.data().get("fpsCap").kind(), after.kind());
        EXPECT_EQ(g.store.data().get("fpsCap"), after);
        EXPECT_EQ(g.main.getFPSCap(), after.toFloat());
        EXPECT_EQ(g.shell.application.frameRate(), after.toFloat());
    }
}

// Missing means absent or null: the null "flashing" and "upBind" get their defaults, while false,
// 0 and even a string in place of a flag count as present and stay.
TEST(VeskEngineData, OnlyMissingKeysAreFilled) {
    StartedGame g;
    // This handle shares its contents with the game's store: values set through it reach initSave,
    // and the reads afterwards see what initSave wrote.
    const rt::Dynamic store = g.store.data();
    store.set("changedHit", true);
    store.set("downscroll", "yes");
    store.set("ghost", false);
    store.set("weekUnlocked", Int(0));
    store.set("flashing", nullptr);
    store.set("upBind", nullptr);
    VeskEngineData::initSave();
    EXPECT_FALSE(store.has("changedHitX")) << "filled only together with a missing changedHit";
    EXPECT_FALSE(store.has("changedHitY"));
    EXPECT_EQ(store.get("changedHit"), rt::Dynamic(true));
    EXPECT_EQ(store.get("downscroll"), rt::Dynamic("yes"));
    EXPECT_EQ(store.get("ghost"), rt::Dynamic(false));
    EXPECT_EQ(store.get("weekUnlocked"), rt::Dynamic(Int(0)));
    EXPECT_EQ(store.get("flashing"), rt::Dynamic(true));
    EXPECT_EQ(store.get("upBind"), rt::Dynamic("W"));
}

// Three runs of initSave on one store show that the flags are set anew each time, in both
// directions, and do not stick at their first value.
TEST(VeskEngineData, WhatFollowsTheSettingsIsRefreshed) {
    StartedGame g;
    ScriptedPads pads;
    const rt::Dynamic store = g.store.data();
    store.set("frames", Int(5));
    store.set("upBind", "J");
    store.set("watermark", false);
    store.set("fps", true);
    VeskEngineData::initSave();
    EXPECT_FALSE(KeyBinds::gamepad);
    EXPECT_EQ(Conductor::safeFrames, 5);
    // Fetched after initSave, since the bindings are rebuilt there. One input on J is enough;
    // others on the same action do not matter.
    const auto& up = *PlayerSettings::player1->controls->_up->inputs;
    EXPECT_TRUE(std::any_of(up.begin(), up.end(), [](const auto& i) { return i->inputID == NxKey::J; }))
        << "player one rebuilt from the store";
    EXPECT_FALSE(Main::watermarks);
    EXPECT_TRUE(g.main.fpsCounter->visible);

    pads.connect(1, "pad");
    // Numbers serve as flags too: zero, whole or fractional, counts as false, and the 3 stored for
    // the last run counts as true.
    store.set("watermark", Float(0));
    store.set("fps", Int(0));
    VeskEngineData::initSave();
    EXPECT_TRUE(KeyBinds::gamepad);
    EXPECT_FALSE(Main::watermarks);
    EXPECT_FALSE(g.main.fpsCounter->visible);

    pads.disconnect(1);
    store.set("watermark", Int(3));
    VeskEngineData::initSave();
    EXPECT_FALSE(KeyBinds::gamepad);
    EXPECT_TRUE(Main::watermarks);
}

// The shell, store and player settings are set up one by one in place of StartedGame. The error
// does not undo what was already written, so the default cap of 120 remains in the store.
TEST(VeskEngineData, WithoutTheRootDisplayObjectItIsAnError) {
    ShellFixture shell;
    ScratchStore store;
    PlayerSettings::init();
    EXPECT_THROW(VeskEngineData::initSave(), rt::Error);
    EXPECT_EQ(store.data().get("fpsCap"), rt::Dynamic(Int(120))) << "the store is filled first";
}
