// The whole game under an X server of its own, on a machine whose resolver never answers (no
// network, a dead name server): Enter on the server's keyboard skips the intro, the next Enter
// leaves the title, and the main menu comes once the version check's bound of five seconds, the
// name lookup included, has ended it (how that bound is counted is shown on a clock the test
// moves, in TitleStateVersionCheckTest). The lookup still waits when the game ends, which it
// does at once with code 0. The game runs in a child process, which a crash would end.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/app/Application.h"
#include "platform/app/HttpGet.h"
#include "source/MainMenuState.h"
#include "source/TitleState.h"
#include "tests/support/GameChild.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbServer.h"

namespace {

constexpr const char* kTitleWithoutNetworkChild = "TUVOLO_TITLE_WITHOUT_NETWORK_CHILD";

// The child: the game as it starts, its name lookups held far past the bound on the exit below;
// Enter until the title takes it as leaving, then the main menu awaited and the game ended.
int titleWithoutNetworkChild() {
    std::filesystem::current_path(TUVOLO_BUILD_DIR);
    app::HttpGet::lookupHook = [](const std::string&) {
        std::this_thread::sleep_for(std::chrono::minutes(10));
    };
    int wait = 0;
    // Two minutes: the title never took the keys, or the menu never came.
    return testsupport::runSteeredGame(
        120 * 120, [&](app::Application& application, const Ref<NxState>& state) {
            const Ref<TitleState> title = rt::cast<TitleState>(state);
            if (title && !title->transitioning && TitleState::initialized && --wait < 0) {
                if (!testsupport::pressKeyFromOutside("Return")) application.exit(3);
                wait = 30;
            }
            if (rt::cast<MainMenuState>(state)) {
                std::printf("ENDING AT %.6f\n", testsupport::steadySeconds());
                std::fflush(stdout);
                application.exit(0);
            }
        });
}

} // namespace

TEST(TitleWithoutNetwork, TheMainMenuComesAfterFiveSecondsOfVersionCheck) {
    if (std::getenv(kTitleWithoutNetworkChild)) std::exit(titleWithoutNetworkChild()); // as main ends
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(server.display().empty()) << "Xvfb gave no display";
    testsupport::TempDir data;

    const testsupport::ChildRun child = testsupport::runGameChild(
        kTitleWithoutNetworkChild, "1", server.display(), data.path().string(), "TitleWithoutNetwork.*");
    const double ended = testsupport::steadySeconds();
    ASSERT_TRUE(child.status != -1 && WIFEXITED(child.status)) << child.output;
    EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.output;
    EXPECT_NE(child.output.find("error: timed out connecting to tuvolo.dev:443 after 5000 ms"),
              std::string::npos)
        << child.output;
    const double endingAt = testsupport::numberAfter(child.output, "ENDING AT ");
    ASSERT_GT(endingAt, 0) << child.output;
    // The lookup holds for ten minutes; the child's exit (its teardown and the sanitizers' leak
    // check) takes seconds under memory-heavy load: only a wait for the lookup reaches minutes.
    EXPECT_LT(ended - endingAt, 180.0) << "the ending waited for the lookup\n" << child.output;
}
