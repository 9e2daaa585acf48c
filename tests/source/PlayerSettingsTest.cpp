// The players made at start-up, with and without gamepads.

#include <gtest/gtest.h>

#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/gamepad/NxGamepadManager.h"
#include "source/PlayerSettings.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"
#include "tests/source/SettingsStore.h"

namespace {
// The scripted manager is the base class, so it is in place before the scratch store is made and
// before the constructor body clears the players. PlayerSettings holds its players in statics, so
// one left by an earlier test would otherwise still be there when init() runs.
struct Pads : ScriptedPadManager {
    ScratchStore store;
    Pads() { ScratchStore::resetPlayers(); }
};

// The pads whose default layout (the left stick's up among them) the controls carry.
std::vector<Int> padsWithDefaultLayout(const Controls& c) {
    // One entry per matching binding, with repeats kept: a layout bound twice for pad 0 gives {0,
    // 0}, which is how a test sees the second binding.
    std::vector<Int> ids;
    for (const auto& input : *c._up->inputs)
        if (input->device == NxInputDevice::GAMEPAD &&
            input->inputID == NxGamepadInputID::LEFT_STICK_DIGITAL_UP)
            ids.push_back(input->deviceID);
    return ids;
}
} // namespace

TEST(PlayerSettings, WithoutPadsOnePlayerIsMadeOnce) {
    Pads p;
    PlayerSettings::init();
    const auto first = PlayerSettings::player1;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 0);
    EXPECT_EQ(first->controls->name, "player0");
    EXPECT_EQ(PlayerSettings::player2, nullptr);
    EXPECT_EQ(PlayerSettings::numPlayers, 1);
    EXPECT_TRUE(padsWithDefaultLayout(*first->controls).empty());

    // A second init() must keep the player it finds: the same object, with the count still at 1.
    PlayerSettings::init();
    EXPECT_EQ(PlayerSettings::player1, first);
    EXPECT_EQ(PlayerSettings::numPlayers, 1);
}

TEST(PlayerSettings, TwoPadsGiveTwoPlayersEachWithItsOwnPad) {
    Pads p;
    // The scripted device numbers 1 and 2 come out as gamepad ids 0 and 1, the ids expected below.
    p.pads.connect(1, "a");
    p.pads.connect(2, "b");
    PlayerSettings::init();
    ASSERT_NE(PlayerSettings::player2, nullptr);
    EXPECT_EQ(PlayerSettings::numPlayers, 2);
    EXPECT_EQ(PlayerSettings::player2->id, 1);
    EXPECT_EQ(PlayerSettings::player2->controls->name, "player1");
    EXPECT_EQ(padsWithDefaultLayout(*PlayerSettings::player1->controls), std::vector<Int>{0});
    EXPECT_EQ(padsWithDefaultLayout(*PlayerSettings::player2->controls), std::vector<Int>{1});
    EXPECT_EQ(PlayerSettings::player2->controls->gamepadsAdded, (std::vector<Int>{0, 1}));

    PlayerSettings::init();
    EXPECT_EQ(PlayerSettings::numPlayers, 2);
    EXPECT_EQ(padsWithDefaultLayout(*PlayerSettings::player1->controls), (std::vector<Int>{0, 0}))
        << "each call adds the layout again";
}

// The one pad left after the first was unplugged sits at id 1; this used to end the game.
TEST(PlayerSettings, APadMissingFromItsIdIsSkipped) {
    Pads p;
    p.pads.connect(1, "a");
    p.pads.connect(2, "b");
    p.pads.disconnect(1);
    ASSERT_EQ(p.manager->get_numActiveGamepads(), 1);
    ASSERT_EQ(p.manager->getByID(0), nullptr);
    // Drops the traces gathered so far, so that the take() after init() holds only what came
    // later.
    p.store.take();
    EXPECT_NO_THROW(PlayerSettings::init());
    ASSERT_NE(PlayerSettings::player1, nullptr);
    EXPECT_TRUE(padsWithDefaultLayout(*PlayerSettings::player1->controls).empty());
    // Id 0 is still recorded as added, although no layout was bound for it.
    EXPECT_EQ(PlayerSettings::player1->controls->gamepadsAdded, std::vector<Int>{0});
    const auto traces = p.store.take();
    EXPECT_NE(std::find(traces.begin(), traces.end(), "No gamepad at id 0: its default layout is not bound"),
              traces.end());
}
