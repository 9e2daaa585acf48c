// The first screen on the song clock: the game run headless for six seconds from its root
// object, with the default transitions set a second in, the menu music fading in, beats every
// 60000 / 71 ms of music time, the application name shown, and the settings on disk after
// the application exits.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/Assets.h"
#include "source/Conductor.h"
#include "source/Main.h"
#include "source/TitleState.h"
#include "tests/source/SettingsStore.h"
#include "tests/source/ShellFixture.h"

namespace {
struct Beat {
    Int beat;
    Float musicTime;
};

void expectDefault(const Ref<TransitionData>& data, Float duration, Float directionY) {
    ASSERT_TRUE(data);
    EXPECT_EQ(data->type, std::optional<std::string>("fade"));
    EXPECT_EQ(data->color.value, static_cast<Int>(0xFF000000u));
    EXPECT_DOUBLE_EQ(data->duration, duration);
    EXPECT_DOUBLE_EQ(data->direction->x, 0);
    EXPECT_DOUBLE_EQ(data->direction->y, directionY);
    EXPECT_EQ(data->tileData->asset, TitleState::diamond);
    EXPECT_EQ(data->tileData->width, 32);
    EXPECT_EQ(data->tileData->height, 32);
    EXPECT_DOUBLE_EQ(data->region->x, -200);
    EXPECT_DOUBLE_EQ(data->region->y, -200);
    EXPECT_DOUBLE_EQ(data->region->width, 1280 * 1.4);
    EXPECT_DOUBLE_EQ(data->region->height, 720 * 1.4);
}
} // namespace

TEST(TitleStateIntro, SixSecondsOnTheSongClock) {
    const auto oldCwd = std::filesystem::current_path();
    std::filesystem::current_path(TUVOLO_BUILD_DIR); // the pack: music, atlas, tile graphic
    display::Assets::reset();
    display::Assets::libraryPaths["default"] = "./manifest/default.json";
    ShellFixture shell;
    ScratchStore store;
    shell.application.setMeta("name", "Tuvolo");
    TitleState::initialized = false;
    Conductor::bpmChangeMap.clear(); // no chart loaded yet
    NxTransitionableState::defaultTransIn = nullptr;
    NxTransitionableState::defaultTransOut = nullptr;

    Main::main();
    Main& main = Main::instance();
    shell.frames(1);
    auto title = rt::cast<TitleState>(main.game->_state);
    ASSERT_TRUE(title);

    shell.frames(110); // under a second: nothing yet
    EXPECT_FALSE(NxTransitionableState::defaultTransIn);
    EXPECT_FALSE(NxG::sound->music);

    shell.frames(20);
    ASSERT_TRUE(TitleState::initialized);
    expectDefault(NxTransitionableState::defaultTransIn, 1.0, -1);
    expectDefault(NxTransitionableState::defaultTransOut, 0.7, 1);
    EXPECT_EQ(title->transIn, NxTransitionableState::defaultTransIn);
    EXPECT_EQ(title->transOut, NxTransitionableState::defaultTransOut);
    EXPECT_TRUE(title->persistentUpdate);
    EXPECT_TRUE(TitleState::diamond->persist);
    ASSERT_TRUE(NxG::sound->music);
    EXPECT_TRUE(NxG::sound->music->get_playing());
    EXPECT_TRUE(NxG::sound->music->looped);
    EXPECT_DOUBLE_EQ(Conductor::bpm, 71);

    // The name, in bold, centred.
    ASSERT_TRUE(title->nameText);
    EXPECT_EQ(title->nameText->listOAlphabets.size(), 6u);
    EXPECT_NEAR(title->nameText->x + title->nameText->get_width() / 2, 640, 1);
    EXPECT_NEAR(title->nameText->y + title->nameText->get_height() / 2, 360, 1);

    std::vector<Beat> beats;
    Int lastBeat = title->curBeat;
    for (int frame = 0; frame < 600; ++frame) {
        shell.frames(1);
        if (title->curBeat != lastBeat) {
            beats.push_back({title->curBeat, NxG::sound->music->get_time()});
            lastBeat = title->curBeat;
        }
    }
    // The music fades in to 0.7 over four seconds.
    EXPECT_NEAR(NxG::sound->music->_volume, 0.7, 1e-9);
    ASSERT_GE(beats.size(), 5u) << "music at " << NxG::sound->music->get_time();
    const Float beatLength = 60000.0 / 71;
    const Float step = beatLength / 4;
    for (const Beat& b : beats) {
        SCOPED_TRACE(b.beat);
        EXPECT_GE(b.musicTime, b.beat * beatLength - 1e-6);
        EXPECT_LT(b.musicTime, b.beat * beatLength + step);
    }
    for (size_t i = 1; i < beats.size(); ++i)
        EXPECT_EQ(beats[i].beat, beats[i - 1].beat + 1);

    // The settings reach the disk when the application exits.
    shell.application.exit(0);
    shell.application.finishExit();
    display::SharedObject::dropCache();
    const auto saved = display::SharedObject::getLocal("tuvolo", "corvane");
    EXPECT_EQ(saved->data.get("fpsCap"), rt::Dynamic(Int(120)));
    EXPECT_EQ(saved->data.get("antialiasing"), rt::Dynamic(true));
    TitleState::initialized = false;
    TitleState::diamond = nullptr;
    Conductor::songPosition = 0;
    Conductor::changeBPM(100);
    NxTransitionableState::defaultTransIn = nullptr;
    NxTransitionableState::defaultTransOut = nullptr;
    display::Assets::reset();
    std::filesystem::current_path(oldCwd);
}
