// Sounds streamed from a URL in a running headless game, served from 127.0.0.1: a valid
// file plays once it has arrived; a body that is no sound, a server that never answers and
// an unknown CA end in a traced error; a stream replaced while loading is ignored; and the
// frames go on at their pace while the network is slow.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/display/Sound.h"
#include "runtime/Error.h"
#include "tests/nexus/input/InputHarness.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

using testsupport::LocalHttpServer;
using testsupport::TestPki;

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string packSound() {
    std::ifstream in(std::string(TUVOLO_BUILD_DIR) + "/assets/sounds/scrollMenu.ogg", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const TestPki& pki() {
    static const TestPki made = TestPki::make("Test CA", "localhost");
    return made;
}

struct StreamGame : InputHarness {
    testsupport::TempDir dir;
    app::HttpGet::Options saved = display::Sound::streamOptions;
    std::vector<std::string> traces;
    rt::TraceSink previousSink;
    double longestFrameMs = 0;

    StreamGame() {
        display::Sound::streamOptions.caFile = (dir.path() / "ca.pem").string();
        pki().writeCa(display::Sound::streamOptions.caFile);
        display::Sound::streamOptions.connectTimeoutMs = 600;
        display::Sound::streamOptions.totalTimeoutMs = 600;
        previousSink = rt::setTraceSink([this](const std::string& line) { traces.push_back(line); });
    }
    ~StreamGame() {
        rt::setTraceSink(std::move(previousSink));
        display::Sound::streamOptions = saved;
    }

    // Runs frames until done() holds or the wall time runs out; the slowest frame is kept.
    template <class F> bool runUntil(F done, double limitMs = 5000) {
        const auto start = std::chrono::steady_clock::now();
        while (!done() && msSince(start) < limitMs) {
            const auto before = std::chrono::steady_clock::now();
            headless.runFrames(1);
            longestFrameMs = std::max(longestFrameMs, msSince(before));
        }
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

TEST(SoundStreamTest, FailuresAreTracedOnTimeAndTheFramesGoOn) {
    struct Case {
        const char* name;
        LocalHttpServer::Reply reply;
        const char* host;
        std::string error;
    };
    const Case cases[] = {
        {"a body that is no sound",
         {LocalHttpServer::ok(std::string(10 << 20, 'n')), false, nullptr},
         "127.0.0.1",
         "Cannot decode sound: not OGG Vorbis"},
        {"a server that never answers", {"", true, nullptr}, "127.0.0.1", "no complete response"},
        {"an unknown CA",
         {LocalHttpServer::ok(packSound()), false, nullptr},
         "localhost",
         "the server's certificate is not signed by a trusted authority"},
    };
    const TestPki stranger = TestPki::make("Stranger CA", "localhost");
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "an unknown CA") c.reply.tls = &stranger;
        StreamGame game;
        display::Sound::streamOptions.totalTimeoutMs = 3000;
        if (c.reply.neverAnswer) display::Sound::streamOptions.totalTimeoutMs = 600;
        LocalHttpServer server(c.reply);
        int loads = 0;
        const std::string url = server.url("/song.ogg", c.host);
        Ref<NxSound> sound =
            NxG::sound->load(nullptr, 1, false, nullptr, false, true, url, nullptr, [&] { ++loads; });
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(game.runUntil([&] { return !game.traces.empty(); }));
        EXPECT_LT(msSince(start), display::Sound::streamOptions.totalTimeoutMs + 1000);
        ASSERT_EQ(game.traces.size(), 1u);
        EXPECT_NE(game.traces[0].find("Cannot stream sound from " + url + ": " + c.error), std::string::npos)
            << game.traces[0];
        EXPECT_EQ(loads, 0);
        EXPECT_TRUE(sound->exists); // loaded without data, as an unknown asset leaves it
        EXPECT_FALSE(sound->get_playing());
        EXPECT_EQ(sound->get_length(), 0);
        EXPECT_LT(game.longestFrameMs, 250); // a frame never waits for the network
    }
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
