// The whole game under an X server of its own, closed while a week's video starts: week 1 is
// confirmed in the story menu as a player does, and the window is closed by another client at a
// given moment of the video screen, either destroyed or asked to close as a window manager's
// close button asks, also when SDL follows the request with no quit of its own (libVLC is still
// opening the file, has just said the video is loaded, has shown its first picture, or is
// playing). Whatever the moment, the game ends with code 0, and
// no libVLC player is left running when the game's main returns: its threads would still read
// the file (and its tags) while the process tears down the libraries they use. The game runs in
// a child process, which a crash would end. When libVLC holds a video's play, volume or stop for
// good (its stand-in below does, as libVLC's locks may), the game's frames go on all the same,
// and a close ends the process one second after the loop ends: the game then ends without its
// teardown, still with code 0.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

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
#include "source/MP4Handler.h"
#include "source/StoryMenuState.h"
#include "source/vlc/VlcBitmap.h"
#include "tests/support/FakeVlcBackend.h"
#include "tests/support/GameChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

namespace {

constexpr const char* kCloseAtCutsceneChild = "TUVOLO_CLOSE_AT_CUTSCENE_CHILD";

// What the parent reads of a child: its exit, what it printed, and how long it lived on after
// the close.
// The game's part of a close runs to its main's return; what follows in the child (static
// teardown and the sanitizers' leak check, which scans the whole heap) is the test build's, and
// under memory-heavy load alone it takes seconds: it is bounded only against a hang.
struct Closed {
    testsupport::ChildRun child;
    double secondsAfterClose = -1; // to main's return, or the process's end without it; -1 when
                                   // the child printed no close
    double secondsAfterMain = 0;   // from main's return to the process's end
};

Closed runClosingChild(const std::string& value, const std::string& display, const std::string& dataDir) {
    Closed closed;
    closed.child =
        testsupport::runGameChild(kCloseAtCutsceneChild, value, display, dataDir, "CloseAtCutscene.*");
    const double ended = testsupport::steadySeconds();
    const std::string& output = closed.child.output;
    const double closedAt = testsupport::numberAfter(output, "CLOSED AT ");
    const double mainEndedAt = testsupport::numberAfter(output, "MAIN ENDED AT ");
    const double gameEnded = mainEndedAt >= 0 ? mainEndedAt : ended;
    if (closedAt >= 0) closed.secondsAfterClose = gameEnded - closedAt;
    closed.secondsAfterMain = ended - gameEnded;
    return closed;
}

// Frames the game may still run after a close request before the child calls the close lost:
// the request is on the game's connection when the close returns, and the loop reads events
// after every frame, so the game runs none; a second's worth leaves room without a clock.
constexpr int kFramesAfterClose = 120;

// When the child closes the window: a frame number of the video screen (0: the frame it
// came), or a moment of the video named by what the game has reached.
enum class Moment { Frame, Loading, Loaded, FirstPicture, Playing };

struct CloseOrder {
    bool ask = false; // the close button's request; otherwise the window is destroyed
    // SDL told not to follow the request with a quit (SDL_QUIT_ON_LAST_WINDOW_CLOSE=0 in a
    // player's environment does so too): the request alone must end the run.
    bool requestAlone = false;
    Moment moment = Moment::Frame;
    int frame = 0;
};

// "<frame>", or "ask:" (or "alone:", a request SDL adds no quit to) and a moment's name.
CloseOrder parseOrder(const std::string& text) {
    CloseOrder order;
    order.requestAlone = text.rfind("alone:", 0) == 0;
    if (text.rfind("ask:", 0) != 0 && !order.requestAlone) {
        order.frame = std::atoi(text.c_str());
        return order;
    }
    order.ask = true;
    const std::string name = text.substr(text.find(':') + 1);
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])))
        order.frame = std::atoi(name.c_str());
    for (auto [known, moment] : {std::pair{"loading", Moment::Loading},
                                 {"loaded", Moment::Loaded},
                                 {"first-picture", Moment::FirstPicture},
                                 {"playing", Moment::Playing}})
        if (name == known) order.moment = moment;
    return order;
}

// The child: the game as it starts, steered from its frames to the story menu, where week 1
// is confirmed; the window is closed at the moment ordered.
int closeAtCutsceneChild(const CloseOrder& order) {
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    if (order.requestAlone) SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    enum { Starting, Menu, Confirmed, Cutscene, Closing } step = Starting;
    int cutsceneFrames = 0;
    int framesAfterClose = 0;
    int framesSincePicture = 0;
    bool hooked = false;
    app::Application* running = nullptr;
    auto close = [&] {
        const app::LostWindowWatch* watch = running->window()->lostWatch();
        const bool sent = watch && (order.ask ? testsupport::askToCloseFromOutside(watch->xWindow())
                                              : testsupport::destroyFromOutside(watch->xWindow()));
        if (!sent) running->exit(3);
        std::printf("CLOSED AT %.6f\n", testsupport::steadySeconds());
        std::fflush(stdout);
        step = Closing;
    };
    // A minute: the video screen never came.
    const int code =
        testsupport::runSteeredGame(120 * 60, [&](app::Application& application, const Ref<NxState>& state) {
            running = &application;
            if (step == Starting && state && NxG::save) {
                NxG::switchState(make<StoryMenuState>());
                step = Menu;
            } else if (step == Menu && rt::cast<StoryMenuState>(state)) {
                rt::cast<StoryMenuState>(state)->selectWeek(); // week 1, as the menu opens
                step = Confirmed;
            } else if (step == Confirmed && rt::cast<CutsceneState>(state)) {
                step = Cutscene;
            }
            if (step == Closing && ++framesAfterClose > kFramesAfterClose) {
                std::printf("STILL RUNNING %d frames after the close\n", kFramesAfterClose);
                std::fflush(stdout);
                application.exit(4);
                return;
            }
            if (step != Cutscene) return;
            const Ref<VlcBitmap> video = MP4Handler::vlcBitmap;
            // Closed from the video's ready hook, right after "video loaded!" and before the
            // frame's first picture is copied.
            if (order.moment == Moment::Loaded && video && !hooked) {
                hooked = true;
                if (video->initComplete) return close();
                video->onVideoReady = [next = std::move(video->onVideoReady), &close] {
                    if (next) next();
                    close();
                };
            }
            const bool shown = video && video->shownFrame() > 0;
            if (shown) ++framesSincePicture;
            const int frame = cutsceneFrames++;
            const bool due = order.moment == Moment::Frame          ? frame == order.frame
                             : order.moment == Moment::Loading      ? frame == 0
                             : order.moment == Moment::FirstPicture ? framesSincePicture == 1
                             : order.moment == Moment::Playing      ? framesSincePicture == 30
                                                                    : false;
            if (due) close();
        });
    std::printf("PLAYERS LEFT %d\nMAIN ENDED AT %.6f\n", vlc::LibVlcPlayer::liveInstances(),
                testsupport::steadySeconds());
    std::fflush(stdout);
    return code;
}

// Only a hang reaches it, so it is minutes: the game's part of a close is about a second, but a
// sanitized child on a loaded machine has taken seven, and a verdict must not hang on that. That no frame and
// no close waits on libVLC is shown by the held calls below (a call made on the game thread is recorded); how
// long a close takes is measured by bench_close_at_cutscene.
constexpr double kLongestAfterClose = 180;
// The child's exit after main: a hang, not a slow leak check.
constexpr double kLongestAfterMain = 180;

} // namespace

// The child with libVLC's stand-in holding one kind of call for good ("blocked:play"): the close
// comes ten frames into the video screen, which the game reaches only if its frames go on. Once
// the game has given up on its videos and leaves without its teardown, the test (not the game)
// waits for the video's thread to be held in the call: it was asked (the stop only by the close),
// and it had not returned, nor ever will, when the game left. A starved video thread that has not
// reached the call by the close's second is then no different from one that has. What the stand-in
// holds, and the held calls asked for where nothing may wait (see BlockingVlcBackend::misplaced),
// are printed before the process ends.
int blockedChild(const std::string& call) {
    const auto stand = std::make_shared<BlockingVlcBackend>(std::set<std::string>{call});
    vlc::VlcBackend::setCurrent(stand);
    ApplicationMain::leaveWithoutTeardown = [stand, call](int code) {
        // The game's main thread or its close's watch, whichever leaves first; the other stays
        // here until the process ends.
        static std::once_flag leaving;
        std::call_once(leaving, [&] {
            stand->waitHeld(call);
            std::string held;
            for (const std::string& name : stand->held())
                held += " " + name;
            std::string misplaced;
            for (const std::string& name : stand->misplaced())
                misplaced += ", " + name;
            std::printf("HELD AT THE END:%s\nMISPLACED%s\n", held.c_str(), misplaced.c_str());
            std::fflush(stdout);
            std::_Exit(code);
        });
    };
    return closeAtCutsceneChild(parseOrder("10"));
}

TEST(CloseAtCutscene, EveryMomentOfTheVideosStartEndsWithCodeZero) {
    if (const char* closeAt = std::getenv(kCloseAtCutsceneChild)) {
        const std::string order = closeAt;
        if (order.rfind("blocked:", 0) == 0) std::exit(blockedChild(order.substr(8)));
        std::exit(closeAtCutsceneChild(parseOrder(closeAt))); // as main ends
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
                        child.output.find("a video did not stop within 1 s") != std::string::npos)
                << child.output;
            EXPECT_GE(closed.secondsAfterClose, 0) << child.output;
            EXPECT_LT(closed.secondsAfterClose, kLongestAfterClose) << child.output;
            EXPECT_LT(closed.secondsAfterMain, kLongestAfterMain) << child.output;
        }
}

TEST(CloseAtCutscene, TheCloseButtonAtEveryMomentOfTheVideosStartEndsWithCodeZero) {
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    testsupport::TempDir data;

    for (const char* order :
         {"ask:loading", "ask:loaded", "ask:first-picture", "ask:playing", "alone:loaded"}) {
        SCOPED_TRACE(std::string("closed as ") + order);
        const Closed closed = runClosingChild(order, server.display(), data.path().string());
        const testsupport::ChildRun& child = closed.child;
        ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
        EXPECT_EQ(child.output.find("STILL RUNNING"), std::string::npos) << child.output;
        EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
        EXPECT_GE(closed.secondsAfterClose, 0) << child.output;
        EXPECT_LT(closed.secondsAfterClose, kLongestAfterClose) << child.output;
        EXPECT_LT(closed.secondsAfterMain, kLongestAfterMain) << child.output;
    }
}

// libVLC holds the play, the volume or the stop for good: the game's frames go on to the close,
// which ends the game with code 0 one second after its loop, without its teardown, the video's
// thread still held.
TEST(CloseAtCutscene, ACallLibVlcHoldsForGoodHoldsNeitherTheFramesNorTheClose) {
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    testsupport::TempDir data;

    for (const std::string call : {"play", "volume", "stop"}) {
        SCOPED_TRACE(call);
        const Closed closed = runClosingChild("blocked:" + call, server.display(), data.path().string());
        const testsupport::ChildRun& child = closed.child;
        ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
        EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
        EXPECT_NE(child.output.find("CLOSED AT"), std::string::npos) << "the frames stopped" << child.output;
        EXPECT_NE(child.output.find("a video did not stop within 1 s"), std::string::npos) << child.output;
        EXPECT_NE(child.output.find("HELD AT THE END: " + call + "\n"), std::string::npos) << child.output;
        EXPECT_NE(child.output.find("MISPLACED\n"), std::string::npos) << child.output;
        EXPECT_EQ(child.output.find("PLAYERS LEFT"), std::string::npos) << child.output;
        EXPECT_GE(closed.secondsAfterClose, ApplicationMain::VIDEO_STOP_WAIT_MS / 1000) << child.output;
        EXPECT_LT(closed.secondsAfterClose, kLongestAfterClose) << child.output;
    }
}
