// The settings defaults: what an empty, a partly filled and a hand-edited store hold after
// initSave, what it refreshes, and a store that survives a restart.

#include <gtest/gtest.h>

#include "nexus/input/gamepad/NxGamepadManager.h"
#include "nexus/input/keyboard/NxKey.h"
#include "source/Conductor.h"
#include "source/VeskEngineData.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"
#include "tests/source/SettingsStore.h"

namespace {
// The settings tests run as at start-up: player one exists before the defaults.
struct Defaults : ScratchStore {
    Defaults() { PlayerSettings::init(); }
};

std::vector<std::string> startingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}

std::vector<std::pair<std::string, std::string>> snapshot(const rt::Dynamic& store) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [key, value] : store.asRecord())
        entries.emplace_back(key, std::string(value.kindName()) + " " + value.toString());
    return entries;
}
} // namespace

TEST(VeskEngineData, AnEmptyStoreGetsEveryDefaultOnce) {
    Defaults s;
    NxG::save->data = rt::Dynamic::record();
    s.take();
    VeskEngineData::initSave();
    EXPECT_EQ(s.data().size(), 34u + 9u) << "the settings and the nine bindings";
    const std::vector<std::tuple<const char*, rt::Dynamic::Kind, std::string>> typed = {
        {"weekUnlocked", rt::Dynamic::Kind::Int, "7"},     {"scrollSpeed", rt::Dynamic::Kind::Int, "1"},
        {"changedHitX", rt::Dynamic::Kind::Int, "-1"},     {"changedHitY", rt::Dynamic::Kind::Int, "-1"},
        {"changedHit", rt::Dynamic::Kind::Bool, "false"},  {"fpsCap", rt::Dynamic::Kind::Int, "120"},
        {"frames", rt::Dynamic::Kind::Int, "10"},          {"watermark", rt::Dynamic::Kind::Bool, "true"},
        {"cacheImages", rt::Dynamic::Kind::Bool, "false"},
    };
    for (const auto& [key, kind, text] : typed) {
        EXPECT_EQ(s.data().get(key).kind(), kind) << key;
        EXPECT_EQ(s.data().get(key).toString(), text) << key;
    }
    const auto traces = s.take();
    EXPECT_EQ(startingWith(traces, "No ").size(), 9u);
    EXPECT_EQ(startingWith(traces, "No ").front(), "No UP");
    EXPECT_EQ(startingWith(traces, "No ").back(), "No KILL");
    EXPECT_EQ(startingWith(traces, "A-S-W-D").size(), 2u) << "from the rebinding and the check after it";

    const auto before = snapshot(s.data());
    VeskEngineData::initSave();
    EXPECT_EQ(snapshot(s.data()), before);
    EXPECT_TRUE(startingWith(s.take(), "No ").empty());
}

// The options store 50 to 290 in steps of 10 (285 and 295 on the way up from 285); only what
// they could not have stored is replaced.
TEST(VeskEngineData, TheFrameRateCapKeepsWhatTheOptionsCanStore) {
    const std::vector<std::pair<rt::Dynamic, rt::Dynamic>> table = {
        {Int(290), Int(290)}, {285.5, 285.5},       {Int(60), Int(60)},
        {Int(50), Int(50)},   {Int(120), Int(120)}, {Int(291), Int(120)},
        {Int(49), Int(120)},  {Int(-5), Int(120)},  {"fast", Int(120)},
    };
    for (const auto& [stored, after] : table) {
        SCOPED_TRACE(stored.toString());
        Defaults s;
        s.data().set("fpsCap", stored);
        VeskEngineData::initSave();
        EXPECT_EQ(s.data().get("fpsCap").kind(), after.kind());
        EXPECT_EQ(s.data().get("fpsCap"), after);
    }
}

TEST(VeskEngineData, OnlyMissingKeysAreFilled) {
    Defaults s;
    s.data().set("changedHit", true);
    s.data().set("downscroll", "yes");
    s.data().set("ghost", false);
    s.data().set("weekUnlocked", Int(0));
    s.data().set("flashing", nullptr);
    s.data().set("upBind", nullptr);
    VeskEngineData::initSave();
    EXPECT_FALSE(s.data().has("changedHitX")) << "filled only together with a missing changedHit";
    EXPECT_FALSE(s.data().has("changedHitY"));
    EXPECT_EQ(s.data().get("changedHit"), rt::Dynamic(true));
    EXPECT_EQ(s.data().get("downscroll"), rt::Dynamic("yes"));
    EXPECT_EQ(s.data().get("ghost"), rt::Dynamic(false));
    EXPECT_EQ(s.data().get("weekUnlocked"), rt::Dynamic(Int(0)));
    EXPECT_EQ(s.data().get("flashing"), rt::Dynamic(true));
    EXPECT_EQ(s.data().get("upBind"), rt::Dynamic("W"));
}

TEST(VeskEngineData, ItRefreshesTheStateThatFollowsTheSettings) {
    Defaults s;
    ScriptedPadManager m;

    s.data().set("frames", Int(5));
    s.data().set("upBind", "J");
    VeskEngineData::initSave();
    EXPECT_FALSE(KeyBinds::gamepad);
    EXPECT_EQ(Conductor::safeFrames, 5);
    const auto& up = *PlayerSettings::player1->controls->_up->inputs;
    EXPECT_TRUE(std::any_of(up.begin(), up.end(), [](const auto& i) { return i->inputID == NxKey::J; }))
        << "player one rebuilt from the store";

    m.pads.connect(1, "pad");
    VeskEngineData::initSave();
    EXPECT_TRUE(KeyBinds::gamepad);
    m.pads.disconnect(1);
    VeskEngineData::initSave();
    EXPECT_FALSE(KeyBinds::gamepad);

    s.data().set("frames", Int(10));
    Conductor::recalculateTimings();
}

TEST(VeskEngineData, AFreshRunReadsBackWhatThePreviousRunWrote) {
    SaveFolder folder;
    Defaults s;
    auto bindGame = [] { ASSERT_TRUE(NxG::save->bind("tuvolo", "corvane")); };
    bindGame();
    VeskEngineData::initSave();
    NxG::save->data.set("downscroll", true);
    NxG::save->data.set("fpsCap", Int(290));
    NxG::save->data.set("leftBind", "H");
    ASSERT_TRUE(NxG::save->flush());
    const auto written = snapshot(NxG::save->data);

    display::SharedObject::dropCache(); // a new process
    NxG::save->destroy();
    bindGame();
    EXPECT_EQ(snapshot(NxG::save->data), written);
    VeskEngineData::initSave();
    EXPECT_EQ(snapshot(NxG::save->data), written) << "nothing missing, nothing out of range";
    EXPECT_TRUE(startingWith(s.take(), "H-S-W-D").size() >= 1);
    NxG::save->destroy();
}
