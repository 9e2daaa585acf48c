// Sounds streamed from a URL in a running headless game, served from 127.0.0.1: a valid
// file plays once it has arrived; a body that is no sound and an unknown CA end in a traced
// error; a server that never answers is given up at the deadline; a stream replaced while
// loading is ignored; and the frames go on while the answer is held back.
//
// Only the deadline case is decided by the clock: every other request has a deadline no
// loaded machine reaches, and the frames that go on are counted, not timed.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/Sound.h"
#include "runtime/Error.h"
#include "tests/nexus/input/InputHarness.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/NetworkClock.h"
#include "tests/support/TempDir.h"

using testsupport::LocalHttpServer;
using testsupport::TestPki;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string packSound() {
    std::ifstream in(std::string(TUVOLO_BUILD_DIR) + "/assets/sounds/scrollMenu.ogg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const TestPki& pki() {
    static const TestPki made = TestPki::make("Test CA", "localhost");
    return made;
}

// A deadline for requests whose outcome the data decides: far beyond what a loaded machine
// takes, so that only a hang meets it.
constexpr double kUnreachableMs = 120000;

struct StreamGame : InputHarness {
    testsupport::TempDir dir;
    app::HttpGet::Options saved = display::Sound::streamOptions;
    std::vector<std::string> traces;
    rt::TraceSink previousSink;

    StreamGame() {
        display::Sound::streamOptions.caFile = (dir.path() / "ca.pem").string();
        pki().writeCa(display::Sound::streamOptions.caFile);
        display::Sound::streamOptions.connectTimeoutMs = kUnreachableMs;
        display::Sound::streamOptions.totalTimeoutMs = kUnreachableMs;
        previousSink = rt::setTraceSink([this](const std::string& line) { traces.push_back(line); });
    }
    ~StreamGame() {
        rt::setTraceSink(std::move(previousSink));
        display::Sound::streamOptions = saved;
    }

    // Runs frames until done() holds; the wall limit only stops a hang.
    template <class F> bool runUntil(F done, double limitMs = 2 * kUnreachableMs) {
        const auto start = Clock::now();
        while (!done() && msSince(start) < limitMs)
            headless.runFrames(1);
        return done();
    }
};

} // namespace

TEST(SoundStreamTest, AValidFilePlaysOnceItHasArrived) {
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "https" : "http");
        StreamGame game;
        const std::string ogg = packSound();
        ASSERT_GT(ogg.size(), 1000u);
        LocalHttpServer server({LocalHttpServer::ok(ogg), false, tls ? &pki() : nullptr});
        int loads = 0;
        Ref<NxSound> sound = NxG::sound->load(nullptr, 0.5, false, nullptr, false, true,
                                              server.url("/menu.ogg", tls ? "localhost" : "127.0.0.1"),
                                              nullptr, [&] { ++loads; });
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->exists);
        EXPECT_EQ(sound->get_length(), 0); // nothing has arrived yet
        EXPECT_FALSE(sound->get_playing());
        ASSERT_TRUE(game.runUntil([&] { return loads > 0; }));
        EXPECT_EQ(loads, 1);
        EXPECT_GT(sound->get_length(), 0);
        EXPECT_TRUE(sound->get_playing()); // auto-play starts it before the load callback
        EXPECT_EQ(sound->get_volume(), 0.5);
        EXPECT_EQ(sound->get_group(), NxG::sound->defaultSoundGroup);
        EXPECT_TRUE(game.traces.empty());
    }
}

// A frame that waited for the network would not come back while the server holds its reply:
// the frames run while it does, then the reply is let go and the sound arrives.
TEST(SoundStreamTest, TheFramesGoOnWhileTheAnswerIsHeld) {
    StreamGame game;
    LocalHttpServer server({LocalHttpServer::ok(packSound()), false, nullptr, false, true});
    int loads = 0;
    Ref<NxSound> sound = NxG::sound->load(nullptr, 1, false, nullptr, false, true, server.url("/held.ogg"),
                                          nullptr, [&] { ++loads; });
    ASSERT_TRUE(game.runUntil([&] { return server.requests().size() == 1; }));
    game.headless.runFrames(30);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(app::HttpGet::inFlight(), 1u);
    EXPECT_FALSE(sound->get_playing());
    server.answer();
    ASSERT_TRUE(game.runUntil([&] { return loads > 0; }));
    EXPECT_TRUE(sound->get_playing());
    EXPECT_TRUE(game.traces.empty());
}

TEST(SoundStreamTest, FailuresAreTraced) {
    struct Case {
        const char* name;
        LocalHttpServer::Reply reply;
        const char* host;
        std::string error;
    };
    const TestPki stranger = TestPki::make("Stranger CA", "localhost");
    const Case cases[] = {
        {"a body that is no sound",
         {LocalHttpServer::ok(std::string(4096, 'n')), false, nullptr},
         "127.0.0.1",
         "Cannot decode sound: not OGG Vorbis"},
        {"an unknown CA",
         {LocalHttpServer::ok(packSound()), false, &stranger},
         "localhost",
         "the server's certificate is not signed by a trusted authority"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamGame game;
        LocalHttpServer server(c.reply);
        int loads = 0;
        const std::string url = server.url("/song.ogg", c.host);
        Ref<NxSound> sound =
            NxG::sound->load(nullptr, 1, false, nullptr, false, true, url, nullptr, [&] { ++loads; });
        ASSERT_TRUE(game.runUntil([&] { return !game.traces.empty(); }));
        ASSERT_EQ(game.traces.size(), 1u);
        EXPECT_NE(game.traces[0].find("Cannot stream sound from " + url + ": " + c.error), std::string::npos)
            << game.traces[0];
        EXPECT_EQ(loads, 0);
        EXPECT_TRUE(sound->exists); // loaded without data, as an unknown asset leaves it
        EXPECT_FALSE(sound->get_playing());
        EXPECT_EQ(sound->get_length(), 0);
    }
}

// The deadline is counted on a clock the test moves: the request waits until it and not a
// moment less, and at it the worker reports its own timeout (the game abandons a request only
// a while after its deadline).
TEST(SoundStreamTest, ASilentServerIsGivenUpAtTheDeadline) {
    constexpr double kDeadlineMs = 600;
    StreamGame game;
    testsupport::NetworkClock clock;
    display::Sound::streamOptions.totalTimeoutMs = kDeadlineMs;
    LocalHttpServer server({"", true, nullptr});
    int loads = 0;
    const std::string url = server.url("/song.ogg");
    Ref<NxSound> sound =
        NxG::sound->load(nullptr, 1, false, nullptr, false, true, url, nullptr, [&] { ++loads; });
    ASSERT_TRUE(game.runUntil([&] { return !server.requests().empty(); }));
    clock.setAndWaitForLooks(kDeadlineMs - 1);
    game.headless.runFrames(1);
    EXPECT_TRUE(game.traces.empty()) << "gave up before the deadline";
    clock.set(kDeadlineMs);
    ASSERT_TRUE(game.runUntil([&] { return !game.traces.empty(); }));
    ASSERT_EQ(game.traces.size(), 1u);
    EXPECT_NE(
        game.traces[0].find("Cannot stream sound from " + url + ": no complete response from 127.0.0.1:"),
        std::string::npos)
        << game.traces[0];
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(sound->get_playing());
    EXPECT_EQ(sound->get_length(), 0);
}

TEST(SoundStreamTest, AStreamReplacedWhileLoadingIsIgnored) {
    StreamGame game;
    LocalHttpServer server({LocalHttpServer::ok(packSound()), false, nullptr});
    LocalHttpServer broken({"HTTP/1.1 500 Oops\r\n\r\n", false, nullptr});
    int oldLoads = 0, newLoads = 0;
    Ref<NxSound> sound = make<NxSound>();
    sound->loadStream(server.url("/old.ogg"), false, false, nullptr, [&] { ++oldLoads; });
    sound->loadStream(broken.url("/broken.ogg"), false, false, nullptr, [&] { ++newLoads; });
    ASSERT_TRUE(game.runUntil([&] { return !game.traces.empty(); }));
    EXPECT_NE(game.traces[0].find("HTTP status 500 Oops"), std::string::npos) << game.traces[0];
    // Reset while loading: nothing of that stream arrives either.
    sound->loadStream(server.url("/again.ogg"), false, false, nullptr, [&] { ++newLoads; });
    sound->reset();
    game.runUntil([] { return app::HttpGet::inFlight() == 0; });
    game.headless.runFrames(5);
    EXPECT_EQ(oldLoads + newLoads, 0);
    EXPECT_EQ(game.traces.size(), 1u);
    EXPECT_FALSE(sound->exists);
    EXPECT_EQ(app::HttpGet::inFlight(), 0u);
}
