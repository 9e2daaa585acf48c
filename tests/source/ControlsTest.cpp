// The player's controls in a running game: saved names and fixed keys drive the actions
// alike, the gamepad bindings follow their pad, and names no table knows bind nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/keyboard/NxKey.h"
#include "source/Conductor.h"
#include "source/Controls.h"
#include "tests/nexus/input/InputHarness.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"
#include "tests/source/SettingsStore.h"

using app::gamepad::Button;
using ID = NxGamepadInputID;

namespace {

// The queries that answer true, in query order.
std::string fired(Controls& c) {
    const std::pair<const char*, Bool (Controls::*)()> queries[] = {
        {"UP", &Controls::get_UP},           {"LEFT", &Controls::get_LEFT},
        {"RIGHT", &Controls::get_RIGHT},     {"DOWN", &Controls::get_DOWN},
        {"UP_P", &Controls::get_UP_P},       {"LEFT_P", &Controls::get_LEFT_P},
        {"RIGHT_P", &Controls::get_RIGHT_P}, {"DOWN_P", &Controls::get_DOWN_P},
        {"UP_R", &Controls::get_UP_R},       {"LEFT_R", &Controls::get_LEFT_R},
        {"RIGHT_R", &Controls::get_RIGHT_R}, {"DOWN_R", &Controls::get_DOWN_R},
        {"ACCEPT", &Controls::get_ACCEPT},   {"BACK", &Controls::get_BACK},
        {"PAUSE", &Controls::get_PAUSE},     {"RESET", &Controls::get_RESET},
        {"CHEAT", &Controls::get_CHEAT},
    };
    std::string text;
    for (const auto& [name, query] : queries)
        if ((c.*query)()) {
            // Appended piecewise: GCC 12 at -O3 flags "literal" + std::string with -Wrestrict.
            if (!text.empty()) text += ' ';
            text += name;
        }
    return text;
}

// Each input of an action as device:code:state@pad.
std::string describe(const Ref<NxActionDigital>& action) {
    std::string text;
    for (const auto& input : *action->inputs) {
        text += input->device == NxInputDevice::KEYBOARD ? "key:" : "pad:";
        text += std::to_string(input->inputID);
        text += ':';
        text += std::to_string(input->trigger);
        if (input->device == NxInputDevice::GAMEPAD) {
            text += '@';
            text += std::to_string(input->deviceID);
        }
        text += ' ';
    }
    return text;
}
std::string describe(Controls& c) {
    std::string text;
    for (const auto& [name, action] : c.byName)
        text += name + ": " + describe(action) + "\n";
    return text;
}

// A running game whose store holds the default bindings unless a test writes others.
struct ControlsGame {
    SaveFolder folder;
    InputHarness h;
    ScratchStore store;
    ScriptedPads pads;

    Ref<Controls> controls(const std::vector<std::pair<const char*, rt::Dynamic>>& bindings = {}) {
        for (const auto& [key, value] : bindings)
            store.data().set(key, value);
        return make<Controls>("player0", KeyboardScheme::Solo());
    }
    // Steps with the key down for two steps, then up for two steps.
    std::vector<std::string> tapKey(Controls& c, Int key) {
        auto probe = [&] { return fired(c); };
        h.headless.keyDown(h.next(), key);
        std::vector<std::string> seen = h.steps(2, probe);
        h.headless.keyUp(h.next(), key);
        for (auto& s : h.steps(2, probe))
            seen.push_back(s);
        return seen;
    }
    std::vector<std::string> tapButton(Controls& c, int device, Button button) {
        auto probe = [&] { return fired(c); };
        pads.button(device, button, true);
        std::vector<std::string> seen = h.steps(2, probe);
        pads.button(device, button, false);
        for (auto& s : h.steps(2, probe))
            seen.push_back(s);
        return seen;
    }
};

} // namespace

TEST(Controls, TheActionsAreMadeInFieldOrderAndFoundByName) {
    ControlsGame g;
    auto c = g.controls();
    std::vector<std::string> names;
    for (const auto& [name, action] : c->byName) {
        names.push_back(name);
        EXPECT_EQ(c->getByName(name), action);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"up", "left", "right", "down", "up-press", "left-press",
                                               "right-press", "down-press", "up-release", "left-release",
                                               "right-release", "down-release", "accept", "back", "pause",
                                               "reset", "cheat"}));
    EXPECT_EQ(c->name, "player0");
    EXPECT_EQ(c->getByName("nothing"), nullptr);
}

TEST(Controls, SavedKeyFixedKeyAndPadButtonDriveADirectionAlike) {
    ControlsGame g;
    g.pads.connect(1, "pad");
    auto c = g.controls();
    const std::vector<std::string> expected = {"UP UP_P", "UP", "UP_R", ""};
    EXPECT_EQ(g.tapKey(*c, NxKey::W), expected);
    EXPECT_EQ(g.tapKey(*c, NxKey::UP), expected);
    EXPECT_EQ(g.tapButton(*c, 1, Button::DpadUp), expected);
    EXPECT_EQ(g.tapButton(*c, 1, Button::A), (std::vector<std::string>{"ACCEPT", "", "", ""}));
    EXPECT_EQ(g.tapButton(*c, 1, Button::Start), (std::vector<std::string>{"PAUSE", "", "", ""}));
}

TEST(Controls, FixedKeysReachEveryActionTheyAreBoundTo) {
    ControlsGame g;
    auto c = g.controls();
    const std::vector<std::pair<Int, std::string>> table = {
        {NxKey::ENTER, "ACCEPT PAUSE"}, {NxKey::ESCAPE, "BACK PAUSE"},
        {NxKey::Z, "ACCEPT"},           {NxKey::SPACE, "ACCEPT"},
        {NxKey::BACKSPACE, "BACK"},     {NxKey::R, "RESET"},
        {NxKey::LEFT, "LEFT LEFT_P"},   {NxKey::S, "DOWN DOWN_P"},
        {NxKey::D, "RIGHT RIGHT_P"},    {NxKey::Q, ""},
    };
    for (const auto& [key, first] : table)
        EXPECT_EQ(g.tapKey(*c, key).front(), first) << NxKey::toString(key).value_or("?");
    EXPECT_TRUE(c->_cheat->inputs->empty()) << "nothing ever binds the cheat";
}

TEST(Controls, SavedNamesAreUpperCasedAndABindingTwiceActsAsOnce) {
    ControlsGame g;
    auto c = g.controls({{"upBind", "UP"}, {"leftBind", "left"}, {"gpupBind", "dpad_down"}});
    EXPECT_EQ(describe(c->_up), "pad:12:1@0 key:38:1 key:38:1 ");
    EXPECT_EQ(describe(c->_left), "pad:13:1@0 key:37:1 key:37:1 ");
    EXPECT_EQ(g.tapKey(*c, NxKey::UP), (std::vector<std::string>{"UP UP_P", "UP", "UP_R", ""}));
    EXPECT_EQ(g.tapKey(*c, NxKey::W), (std::vector<std::string>{"", "", "", ""}));
}

// A name no table knows used to be bound as "no key": held whenever nothing is held.
TEST(Controls, AnUnknownNameBindsNothingAndTheFixedKeysStillWork) {
    ControlsGame g;
    g.pads.connect(1, "pad");
    auto c = g.controls({{"upBind", "NOPE"}, {"gpupBind", "NOPE"}, {"killBind", "NOPE"}});
    EXPECT_EQ(describe(c->_up), "key:38:1 ");
    EXPECT_TRUE(c->_reset->inputs->empty());
    EXPECT_EQ(g.h.steps(3, [&] { return fired(*c); }), (std::vector<std::string>{"", "", ""}))
        << "idle keyboard and pad";
    EXPECT_EQ(g.tapKey(*c, NxKey::UP), (std::vector<std::string>{"UP UP_P", "UP", "UP_R", ""}));
    const auto traces = g.store.take();
    EXPECT_NE(
        std::find(traces.begin(), traces.end(), "Unknown binding \"NOPE\" in upBind: nothing bound to it"),
        traces.end());
}

TEST(Controls, GamepadsAddedCountsEachBindingOfAPad) {
    ControlsGame g;
    auto c = g.controls();
    EXPECT_EQ(c->gamepadsAdded, std::vector<Int>{0});
    c->loadKeyBinds();
    EXPECT_EQ(c->gamepadsAdded, std::vector<Int>{0}) << "rebinding keeps one entry";

    const std::string before = describe(c->_up);
    c->addDefaultGamepad(0);
    EXPECT_EQ(c->gamepadsAdded, (std::vector<Int>{0, 0}));
    EXPECT_EQ(describe(c->_up), before + "pad:11:1@0 pad:34:1@0 ") << "added to what pad 0 had";
    EXPECT_EQ(describe(c->_reset), "key:82:2 pad:3:2@0 ");

    c->loadKeyBinds();
    EXPECT_EQ(c->gamepadsAdded, (std::vector<Int>{0, 0})) << "removing all takes out no id";
    EXPECT_EQ(describe(c->_up), before) << "the default layout is gone";

    c->addDefaultGamepad(1);
    c->removeGamepad(0);
    EXPECT_EQ(c->gamepadsAdded, (std::vector<Int>{0, 1}));
    EXPECT_EQ(describe(c->_up), "key:87:1 key:38:1 pad:11:1@1 pad:34:1@1 ");
    c->removeKeyboard();
    c->removeGamepad();
    for (const auto& [name, action] : c->byName)
        EXPECT_TRUE(action->inputs->empty()) << name;
}

TEST(Controls, AnySchemeRebindsTheSame) {
    ControlsGame g;
    auto c = g.controls();
    const std::string before = describe(*c);
    for (auto scheme : {KeyboardScheme::None(), KeyboardScheme::Duo(true), KeyboardScheme::Custom()}) {
        c->setKeyboardScheme(scheme, false);
        EXPECT_EQ(describe(*c), before);
    }
    auto other = make<Controls>("player0", KeyboardScheme::Duo(false));
    EXPECT_EQ(describe(*other), before);
}

// Hostile or broken values in a save, each stored both as the up binding and as the safe
// frames: a binding names one key (else nothing is bound, or the default when it is no
// string at all), the hit window stays one the options menu could set, and the trace shows
// a bad value by its type and a short prefix, whatever its size.
TEST(Controls, HostileSaveValuesBindOneKeyKeepTheHitWindowAndTraceBriefly) {
    rt::Dynamic huge = rt::Dynamic::array();
    huge.asArray().resize(size_t(1) << 20);
    // The pad's default binding comes first, then the saved key if any, then the arrow key.
    const std::string pad = "pad:" + std::to_string(ID::DPAD_UP) + ":1@0 ";
    const std::string upOnly = pad + "key:38:1 ", upAndW = pad + "key:87:1 key:38:1 ";
    struct Case {
        const char* name;
        rt::Dynamic value;
        std::string up;
        Float safeZone;
    };
    const Case cases[] = {
        {"Q", "Q", pad + "key:81:1 key:38:1 ", 166},
        {"5", Int(5), upAndW, 83},
        {"ANY", "ANY", upOnly, 166},
        {"NONE", "NONE", upOnly, 166},
        {"ten", "ten", upOnly, 166},
        {"NaN", Float(NAN), upAndW, 166},
        {"-10", Int(-10), upAndW, 166},
        {"INT_MAX", Int(INT32_MAX), upAndW, 166},
        {"2^20 nulls", huge, upAndW, 166},
        {"a 1 MB name", std::string(1 << 20, 'Q'), upOnly, 166},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlsGame g;
        g.store.data().set("frames", c.value);
        Conductor::recalculateTimings();
        auto controls = g.controls({{"upBind", c.value}});
        EXPECT_EQ(describe(controls->_up), c.up);
        EXPECT_EQ(Conductor::safeZoneOffset, c.safeZone);
        EXPECT_TRUE(Conductor::safeFrames >= 1 && Conductor::safeFrames <= 20);
        size_t bytes = 0;
        for (const std::string& line : g.store.take())
            bytes += line.size();
        EXPECT_LT(bytes, 1000u);
        // ENTER is ACCEPT and PAUSE, never a direction.
        EXPECT_EQ(g.tapKey(*controls, NxKey::ENTER).front(), "ACCEPT PAUSE");
    }
    Conductor::safeFrames = 10;
    Conductor::safeZoneOffset = 166;
    Conductor::timeScale = 1;
}

// A store with the four directions on one key (an older version allowed it) is mended as it
// is read: the first direction keeps the key, the others get their defaults.
TEST(Controls, FourDirectionsOnOneKeyAreMendedAsTheyAreRead) {
    ControlsGame g;
    auto c = g.controls({{"upBind", "Q"}, {"downBind", "Q"}, {"leftBind", "q"}, {"rightBind", "Q"}});
    EXPECT_EQ(g.tapKey(*c, NxKey::Q).front(), "LEFT LEFT_P");
    EXPECT_EQ(g.tapKey(*c, NxKey::W).front(), "UP UP_P");
    EXPECT_EQ(g.store.data().get("downBind"), rt::Dynamic("S"));
}
