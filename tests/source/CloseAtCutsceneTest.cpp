// The whole game under an X server of its own, closed while a week's video starts: week 1 is
// confirmed in the story menu as a player does, and the window is destroyed by another client
// a given number of frames after the video screen came (libVLC is still opening the file, or
// has just begun playing it). Whatever the moment, the game ends with code 0, and no libVLC
// player is left running when the game's main returns: its threads would still read the file
// (and its tags) while the process tears down the libraries they use. The game runs in a child
// process, which a crash would end.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "platform/app/Application.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/Window.h"
#include "platform/display/Event.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "platform/vlc/LibVlcPlayer.h"
#include "source/ApplicationMain.h"
#include "source/CutsceneState.h"
#include "source/StoryMenuState.h"
#include "tests/support/GameChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

namespace {

constexpr const char* kCloseAtCutsceneChild = "TUVOLO_CLOSE_AT_CUTSCENE_CHILD";

// The child: the game as it starts, steered from its frames to the story menu, where week 1
// is confirmed; the window goes `closeAt` frames after the video screen is current.
int closeAtCutsceneChild(int closeAt) {
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    enum { Starting, Menu, Confirmed, Cutscene, Closing } step = Starting;
    int cutsceneFrames = 0;
    // A minute: the video screen never came.
    const int code =
        testsupport::runSteeredGame(120 * 60, [&](app::Application& application, const Ref<NxState>& state) {
            if (step == Starting && state && NxG::save) {
                NxG::switchState(make<StoryMenuState>());
                step = Menu;
            } else if (step == Menu && rt::cast<StoryMenuState>(state)) {
                rt::cast<StoryMenuState>(state)->selectWeek(); // week 1, as the menu opens
                step = Confirmed;
            } else if (step == Confirmed && rt::cast<CutsceneState>(state)) {
                step = Cutscene;
            }
            if (step == Cutscene && cutsceneFrames++ == closeAt) {
                const app::LostWindowWatch* watch = application.window()->lostWatch();
                if (!watch || !testsupport::destroyFromOutside(watch->xWindow())) application.exit(3);
                step = Closing;
            }
        });
    std::printf("PLAYERS LEFT %d\n", vlc::LibVlcPlayer::liveInstances());
    std::fflush(stdout);
    return code;
}

} // namespace

TEST(CloseAtCutscene, EveryMomentOfTheVideosStartEndsWithCodeZero) {
    if (const char* closeAt = std::getenv(kCloseAtCutsceneChild))
        std::exit(closeAtCutsceneChild(std::atoi(closeAt))); // as main ends
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    testsupport::TempDir data;

    // From the frame the screen came (the player made, libVLC opening the file) to a few
    // frames into the playing video; each moment twice, since libVLC's threads keep their
    // own time.
    for (const int closeAt : {0, 1, 3, 8, 30})
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE("closed at frame " + std::to_string(closeAt) + ", run " + std::to_string(run));
            const testsupport::ChildRun child =
                testsupport::runGameChild(kCloseAtCutsceneChild, std::to_string(closeAt), server.display(),
                                          data.path().string(), "CloseAtCutscene.*");
            ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
            EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
            EXPECT_NE(child.output.find("PLAYERS LEFT 0\n"), std::string::npos) << child.output;
        }
}
