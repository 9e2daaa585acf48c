// The first screen on the song clock: the game started from its entry and run headless for six
// seconds, with the default transitions set a second into the title screen, the menu music
// fading in, beats every 60000 / 71 ms of music time, the title scene built behind the black
// screen, and the settings on disk after the application exits.

#include <gtest/gtest.h>

#include <vector>

#include "nexus/NxG.h"
#include "nexus/addons/transition/NxTransitionableState.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/display/Assets.h"
#include "platform/display/Font.h"
#include "source/ApplicationMain.h"
#include "source/Conductor.h"
#include "source/Main.h"
#include "source/RiloBG.h"
#include "source/TitleState.h"
#include "tests/platform/display/GLContext.h"
#include "tests/source/SettingsStore.h"
#include "tests/source/ShellFixture.h"
#include "tests/source/TitleFixture.h"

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
    ASSERT_TRUE(data->tileData);
    EXPECT_EQ(data->tileData->asset, TitleState::diamond);
    EXPECT_EQ(data->tileData->width, 32);
    EXPECT_EQ(data->tileData->height, 32);
    EXPECT_DOUBLE_EQ(data->region->x, -200);
    EXPECT_DOUBLE_EQ(data->region->y, -200);
    EXPECT_DOUBLE_EQ(data->region->width, 1280 * 1.4);
    EXPECT_DOUBLE_EQ(data->region->height, 720 * 1.4);
}

} // namespace

TEST(TitleStateIntro, SixSecondsFromTheEntryOnTheSongClock) {
    if (!glReady()) GTEST_SKIP() << "no GL window";
    testsupport::TempDir saves;
    display::SharedObject::dropCache();
    display::SharedObject::setStorageDirectory(saves.path());
    display::Assets::reset();
    display::Font::clearRegistry();
    TitleStatics statics;
    ScratchStore store;

    Ref<TitleState> title;
    double titleAt = -1, defaultsAt = -1;
    std::vector<Beat> beats;
    ApplicationMain::runLoop = [&](app::Application& application) {
        app::Headless headless(application);
        Int lastBeat = 0;
        int framesRun = 0;
        while (headless.nextFrameTime() <= 6000) {
            runTitleFrame(headless, framesRun);
            const double now = application.clock().nowMs();
            if (!title) {
                if (Main* main = Main::find(); main && main->game)
                    if ((title = rt::cast<TitleState>(main->game->_state))) titleAt = now;
                continue;
            }
            if (defaultsAt < 0 && NxTransitionableState::defaultTransIn) defaultsAt = now;
            if (title->curBeat != lastBeat) {
                beats.push_back({title->curBeat, NxG::sound->music->get_time()});
                lastBeat = title->curBeat;
            }
        }
        application.exit(0);
        headless.runFrames(1);
        return headless.exitCode().value_or(-2);
    };
    EXPECT_EQ(testsupport::InProcessGame::main(), 0);
    ApplicationMain::runLoop = nullptr;

    ASSERT_TRUE(title);
    EXPECT_NEAR(defaultsAt - titleAt, 1000, 1000.0 / 60) << "a second after the title screen's create";
    ASSERT_TRUE(TitleState::initialized);
    expectDefault(NxTransitionableState::defaultTransIn, 1.0, -1);
    expectDefault(NxTransitionableState::defaultTransOut, 0.7, 1);
    EXPECT_EQ(title->transIn, NxTransitionableState::defaultTransIn);
    EXPECT_EQ(title->transOut, NxTransitionableState::defaultTransOut);
    EXPECT_TRUE(title->persistentUpdate);
    ASSERT_TRUE(TitleState::diamond);
    EXPECT_TRUE(TitleState::diamond->persist);
    EXPECT_DOUBLE_EQ(Conductor::bpm, 71);

    // The scene in its drawing order, behind the black screen until the intro ends.
    std::vector<Ref<NxBasic>> order;
    for (const auto& member : *title->members)
        if (member) order.push_back(member);
    ASSERT_EQ(order.size(), 7u);
    EXPECT_TRUE(rt::cast<RiloBG>(order[0]));
    EXPECT_EQ(order[2], title->gfDance);
    EXPECT_EQ(order[3], title->logoBl);
    EXPECT_EQ(order[4], title->titleText);
    EXPECT_EQ(order[5], title->credGroup);
    EXPECT_EQ(order[6], title->ngSpr);
    EXPECT_EQ(title->credGroup->members->at(0), title->blackScreen);
    EXPECT_DOUBLE_EQ(title->blackScreen->get_width(), 1280);
    EXPECT_DOUBLE_EQ(title->blackScreen->height, 720);
    EXPECT_FALSE(title->ngSpr->visible);
    EXPECT_FALSE(title->skippedIntro);
    EXPECT_EQ(title->logoBl->animation->get_name(), std::optional<std::string>("bump"));

    // The music played, looped, and faded in to 0.7 over four seconds.
    ASSERT_TRUE(NxG::sound->music);
    EXPECT_TRUE(NxG::sound->music->looped);
    EXPECT_NEAR(NxG::sound->music->_volume, 0.7, 1e-9);

    // A beat every 845.07 ms of music time, each within a step of its time.
    ASSERT_GE(beats.size(), 5u);
    const Float beatLength = 60000.0 / 71;
    for (size_t i = 0; i < beats.size(); ++i) {
        SCOPED_TRACE(beats[i].beat);
        EXPECT_EQ(beats[i].beat, static_cast<Int>(i) + 1);
        EXPECT_GE(beats[i].musicTime, beats[i].beat * beatLength - 1e-6);
        EXPECT_LT(beats[i].musicTime, beats[i].beat * beatLength + beatLength / 4);
    }

    // The settings reached the disk when the application exited.
    display::SharedObject::dropCache();
    const auto saved = display::SharedObject::getLocal("tuvolo", "corvane");
    EXPECT_EQ(saved->data.get("fpsCap"), rt::Dynamic(Int(120)));
    EXPECT_EQ(saved->data.get("antialiasing"), rt::Dynamic(true));

    ShellFixture::restoreShellStatics();
    display::Assets::reset();
}
