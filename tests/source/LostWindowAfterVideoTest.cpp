// The whole game under an X server of its own: a setting changed (in memory only), the
// credits' video played to its end, then the window destroyed by another client. The game
// ends with code 0 and the setting is on disk: the exit flush ran, whatever the video player
// left behind. The game runs in a child process, which a fatal X error or a crash would end.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/util/NxSave.h"
#include "platform/app/Application.h"
#include "platform/app/LostWindowWatch.h"
#include "platform/app/Window.h"
#include "platform/display/Event.h"
#include "platform/display/Lib.h"
#include "platform/display/SharedObject.h"
#include "platform/display/Stage.h"
#include "source/ApplicationMain.h"
#include "source/EndingState.h"
#include "source/MainMenuState.h"
#include "tests/support/GameChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

namespace {

constexpr const char* kLostWindowChild = "TUVOLO_LOST_WINDOW_GAME_CHILD";

// The child: the game as it starts, steered from its frames: the setting and the credits
// at the first frame with a screen, the destroy once the main menu is back.
int lostWindowChild() {
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    enum { Starting, Credits, Closing } step = Starting;
    // Two minutes: the video never ended.
    return testsupport::runSteeredGame(
        120 * 120, [&](app::Application& application, const Ref<NxState>& state) {
            if (step == Starting && state && NxG::save) {
                NxG::save->data.set("accuracyDisplay", false);
                std::printf("SAVE %s\nNAME %s\nPATH %s\n",
                            display::SharedObject::storageDirectory().string().c_str(),
                            NxG::save->name.value_or("").c_str(), NxG::save->path.value_or("").c_str());
                std::fflush(stdout);
                NxG::switchState(make<EndingState>());
                step = Credits;
            } else if (step == Credits && rt::cast<MainMenuState>(state)) {
                const app::LostWindowWatch* watch = application.window()->lostWatch();
                if (!watch || !testsupport::destroyFromOutside(watch->xWindow())) application.exit(3);
                step = Closing;
            }
        });
}

} // namespace

TEST(LostWindowAfterVideo, TheGameEndsWithCodeZeroAndKeepsTheSetting) {
    if (std::getenv(kLostWindowChild)) std::exit(lostWindowChild()); // as the game's own main ends
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    testsupport::TempDir data;

    const testsupport::ChildRun child = testsupport::runGameChild(
        kLostWindowChild, "1", server.display(), data.path().string(), "LostWindowAfterVideo.*");
    const std::string& output = child.output;
    const int status = child.status;
    std::optional<std::string> directory, name, path;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        for (auto [prefix, field] : {std::pair{"SAVE ", &directory}, {"NAME ", &name}, {"PATH ", &path}})
            if (line.rfind(prefix, 0) == 0) *field = line.substr(5);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    ASSERT_TRUE(directory && name && path) << output;

    // The store the game used, read afresh from its folder.
    display::SharedObject::dropCache();
    display::SharedObject::setStorageDirectory(*directory);
    const rt::Dynamic stored =
        display::SharedObject::getLocal(*name, path->empty() ? std::nullopt : std::optional(*path))
            ->data.get("accuracyDisplay");
    display::SharedObject::dropCache();
    display::SharedObject::setStorageDirectory(std::nullopt);
    EXPECT_EQ(stored, rt::Dynamic(false)) << output;
}
