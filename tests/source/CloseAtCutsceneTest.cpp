// The whole game under an X server of its own, closed while a week's video starts: week 1 is
// confirmed in the story menu as a player does, and the window is destroyed by another client
// a given number of frames after the video screen came (libVLC is still opening the file, or
// has just begun playing it). Whatever the moment, the game ends with code 0, and no libVLC
// player is left running when the game's main returns: its threads would still read the file
// (and its tags) while the process tears down the libraries they use. The game runs in a child
// process, which a crash would end. A close ends the process within about two seconds, also when
// a player's stop never ends (libVLC's stand-in below holds it, as a player caught opening its
// file may): the game then ends without its teardown, still with code 0.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "platform/app/Application.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/Window.h"
#include "platform/display/Event.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "platform/vlc/LibVlcPlayer.h"
#include "platform/vlc/ReleaseThread.h"
#include "source/ApplicationMain.h"
#include "source/CutsceneState.h"
#include "source/StoryMenuState.h"
#include "tests/support/FakeVlcBackend.h"
#include "tests/support/GameChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

namespace {

constexpr const char* kCloseAtCutsceneChild = "TUVOLO_CLOSE_AT_CUTSCENE_CHILD";

// libVLC's stand-in whose stop never ends; releases run on the release thread, as libVLC's do.
class StuckStopVlcBackend : public FakeVlcBackend {
public:
    void stop(vlc::Player*) override { std::this_thread::sleep_for(std::chrono::minutes(2)); }
    void releaseLater(std::function<void()> release) override {
        vlc::ReleaseThread::shared().post(std::move(release));
    }
    bool waitReleases(double timeoutMs) override { return vlc::ReleaseThread::shared().waitIdle(timeoutMs); }
};

// What the parent reads of a child: its exit, what it printed, and how long it lived on after
// the close.
struct Closed {
    testsupport::ChildRun child;
    double secondsAfterClose = -1; // -1 when the child printed no close
};

Closed runClosingChild(const std::string& value, const std::string& display, const std::string& dataDir) {
    Closed closed;
    closed.child =
        testsupport::runGameChild(kCloseAtCutsceneChild, value, display, dataDir, "CloseAtCutscene.*");
    const double ended = testsupport::steadySeconds();
    const size_t at = closed.child.output.find("CLOSED AT ");
    if (at != std::string::npos)
        closed.secondsAfterClose = ended - std::atof(closed.child.output.c_str() + at + 10);
    return closed;
}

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
                std::printf("CLOSED AT %.6f\n", testsupport::steadySeconds());
                std::fflush(stdout);
                step = Closing;
            }
        });
    std::printf("PLAYERS LEFT %d\n", vlc::LibVlcPlayer::liveInstances());
    std::fflush(stdout);
    return code;
}

// About two seconds, with room for the window's and the sanitizers' teardown on a loaded
// machine; a wait for the stop alone would be ten.
constexpr double kLongestAfterClose = 5;

} // namespace

TEST(CloseAtCutscene, EveryMomentOfTheVideosStartEndsWithCodeZero) {
    if (const char* closeAt = std::getenv(kCloseAtCutsceneChild)) {
        if (std::string(closeAt) == "stuck") {
            vlc::VlcBackend::setCurrent(std::make_shared<StuckStopVlcBackend>());
            std::exit(closeAtCutsceneChild(10));
        }
        std::exit(closeAtCutsceneChild(std::atoi(closeAt))); // as main ends
    }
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
            const Closed closed =
                runClosingChild(std::to_string(closeAt), server.display(), data.path().string());
            const testsupport::ChildRun& child = closed.child;
            ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
            EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
            // Either every player stopped before main returned, or the process ended without
            // the teardown their threads could still be in.
            EXPECT_TRUE(child.output.find("PLAYERS LEFT 0\n") != std::string::npos ||
                        child.output.find("a video did not stop within 1.5 s") != std::string::npos)
                << child.output;
            EXPECT_GE(closed.secondsAfterClose, 0) << child.output;
            EXPECT_LT(closed.secondsAfterClose, kLongestAfterClose) << child.output;
        }
}

TEST(CloseAtCutscene, AStopThatNeverEndsHoldsTheCloseForAboutTwoSeconds) {
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    testsupport::TempDir data;

    const Closed closed = runClosingChild("stuck", server.display(), data.path().string());
    const testsupport::ChildRun& child = closed.child;
    ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
    EXPECT_NE(child.output.find("a video did not stop within 1.5 s"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("PLAYERS LEFT"), std::string::npos) << child.output;
    EXPECT_GE(closed.secondsAfterClose, 1.5) << child.output;
    EXPECT_LT(closed.secondsAfterClose, kLongestAfterClose) << child.output;
}
