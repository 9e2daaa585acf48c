// The title screen's version check over HTTPS against a server on 127.0.0.1 with a CA and
// certificates made for the test: a valid answer is data, every failure is traced as an
// error, and each ends on the main menu while the title screen kept running meanwhile. A
// server that never answers ends at the game's own deadline of 5 s, counted on a clock the
// test moves (NetworkClock): not a moment before it, and with nothing left to chance.

#include <gtest/gtest.h>

#include <optional>

#include "nexus/input/keyboard/NxKey.h"
#include "source/MainMenuState.h"
#include "tests/source/TitleFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/NetworkClock.h"
#include "tests/support/WaitFor.h"

using testsupport::LocalHttpServer;
using testsupport::TestPki;

namespace {

class TitleStateVersionCheck : public TitleRun {
protected:
    static const TestPki& pki() {
        static const TestPki made = TestPki::make("Test CA", "localhost");
        return made;
    }
    static const TestPki& otherName() {
        static const TestPki made = TestPki::make("Test CA", "elsewhere.test");
        return made;
    }
    static const TestPki& stranger() {
        static const TestPki made = TestPki::make("Stranger CA", "localhost");
        return made;
    }
};

} // namespace

TEST_F(TitleStateVersionCheck, EveryAnswerEndsOnTheMainMenuWithTheTitleRunningMeanwhile) {
    struct Case {
        const char* name;
        std::optional<LocalHttpServer::Reply> reply; // none: a closed port
        std::string error;                           // the traced error's start; "" for data
        bool silent = false;                         // ends at the deadline alone
    };
    const std::string overCap(64 * 1024 + 1, 'v');
    const Case cases[] = {
        {"a valid answer", LocalHttpServer::Reply{LocalHttpServer::ok("0.2.7.1"), false, &pki()}, ""},
        {"a certificate for another name",
         LocalHttpServer::Reply{LocalHttpServer::ok("x"), false, &otherName()},
         "error: the server's certificate is not for host \"localhost\""},
        {"an unknown CA", LocalHttpServer::Reply{LocalHttpServer::ok("x"), false, &stranger()},
         "error: the server's certificate is not signed by a trusted authority"},
        {"a closed port", std::nullopt, "error: cannot connect to localhost:"},
        {"a body over 64 KiB", LocalHttpServer::Reply{LocalHttpServer::ok(overCap), false, &pki()},
         "error: body of 65537 bytes is larger than the limit"},
        {"a silent server", LocalHttpServer::Reply{"", true, &pki()}, "error: no complete response", true},
    };
    testsupport::TempDir dir;
    TitleState::versionOptions.caFile = (dir.path() / "ca.pem").string();
    pki().writeCa(TitleState::versionOptions.caFile);
    const double deadlineMs = TitleState::versionOptions.totalTimeoutMs;
    EXPECT_EQ(deadlineMs, 5000);
    testsupport::NetworkClock clock;

    run([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::optional<LocalHttpServer> server;
            if (c.reply) server.emplace(*c.reply);
            const int port = server ? server->port() : LocalHttpServer::closedPort();
            TitleState::versionUrl = "https://localhost:" + std::to_string(port) + "/version.downloadMe";
            traces.clear();
            clock.set(0);

            if (!title()) {
                NxG::switchState(make<TitleState>());
                until(now() + 3000, [&] { return title() != nullptr; });
            }
            Ref<TitleState> screen = title();
            ASSERT_TRUE(screen);
            until(now() + 1100);
            if (!screen->skippedIntro) press(kEnter);
            ASSERT_TRUE(screen->skippedIntro);
            // The request goes out on one of the frames after this press.
            press(kEnter);
            until(now() + 2500, [] { return app::HttpGet::inFlight() > 0; });
            ASSERT_EQ(app::HttpGet::inFlight(), 1u);

            const Float clockAtAsk = Conductor::songPosition;
            int framesPending = 0;
            const auto pendingFrame = [&] {
                frame();
                ++framesPending;
            };
            if (c.silent) {
                // The request reached the server, which never answers: the title runs on while
                // the clock stands still, and the request waits until the deadline.
                EXPECT_TRUE(testsupport::waitFor([&] { return !server->requests().empty(); }, pendingFrame));
                pendingFrame();
                EXPECT_GT(Conductor::songPosition, clockAtAsk) << "the title kept running";
                clock.setAndWaitForLooks(deadlineMs - 1);
                pendingFrame();
                EXPECT_EQ(app::HttpGet::inFlight(), 1u) << "gave up before the deadline";
                clock.set(deadlineMs);
            }
            EXPECT_TRUE(testsupport::waitFor([] { return app::HttpGet::inFlight() == 0; }, pendingFrame));
            EXPECT_GE(framesPending, 1);

            bool errorTraced = false;
            for (const auto& line : traces)
                if (line.rfind("error: ", 0) == 0) {
                    errorTraced = true;
                    if (!c.error.empty()) {
                        EXPECT_EQ(line.substr(0, c.error.size()), c.error);
                    }
                }
            EXPECT_EQ(errorTraced, !c.error.empty());

            until(now() + 2000, [&] { return rt::cast<MainMenuState>(state()) != nullptr; });
            EXPECT_TRUE(rt::cast<MainMenuState>(state()));
        }
    });
}
