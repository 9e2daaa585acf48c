// Sound.load from a local HTTP server: the events a stream announces on the game thread, in
// order and with the decoded tags, the reason of a failure, and the silence of a load that
// was dropped before it finished.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/IOErrorEvent.h"
#include "platform/display/Sound.h"
#include "platform/display/SoundChannel.h"
#include "tests/platform/display/OggFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/WaitFor.h"

using display::Sound;
using testsupport::LocalHttpServer;

namespace {

// Every event of the sound, by type; an error with its text.
void listen(const Ref<Sound>& sound, std::vector<std::string>& seen) {
    for (const char* type : {Sound::ID3, display::Event::COMPLETE, display::IOErrorEvent::IO_ERROR})
        sound->addEventListener(type, [&seen](display::Event& e) {
            auto* failed = dynamic_cast<display::IOErrorEvent*>(&e);
            seen.push_back(failed ? e.type + ": " + failed->text : e.type);
        });
}

// Pumps as the stage does once per frame until no request is left.
void pumpUntilDone() {
    testsupport::waitFor([] { return app::HttpGet::inFlight() == 0; },
                         [] { app::HttpGet::pumpCompletions(); });
}

// The sound played here opens the default output (SDL's); it is closed again, so that the
// next suites in this process can open theirs.
class SoundLoadTest : public ::testing::Test {
protected:
    void TearDown() override {
        app::AudioMixer::shared().reset();
        display::SoundChannel::pumpEvents();
        display::SoundChannel::closeDefaultOutput();
    }
};

} // namespace

TEST_F(SoundLoadTest, AnnouncesTagsThenCompletionOrTheReasonItFailed) {
    const auto ogg = fixture::encodeOgg(
        22050, 44100, 2, [](long, int) { return 0.1f; }, "Stream Song", "Someone");
    LocalHttpServer good({LocalHttpServer::ok(std::string(ogg.begin(), ogg.end())), false, nullptr});
    LocalHttpServer missing({"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, nullptr});

    std::vector<std::string> seen;
    auto sound = make<Sound>();
    listen(sound, seen);
    sound->load(good.url("/a.ogg"));
    EXPECT_TRUE(seen.empty()); // nothing before the game thread pumps
    pumpUntilDone();
    EXPECT_EQ(seen, (std::vector<std::string>{"id3", "complete"}));
    EXPECT_EQ(sound->length, 500);
    EXPECT_EQ(sound->id3.songName, "Stream Song");
    EXPECT_EQ(sound->id3.artist, "Someone");
    EXPECT_NE(sound->play(), nullptr);

    seen.clear();
    auto failing = make<Sound>();
    listen(failing, seen);
    failing->load(missing.url("/b.ogg"));
    pumpUntilDone();
    EXPECT_EQ(seen, (std::vector<std::string>{"ioError: HTTP status 404 Not Found"}));
    EXPECT_EQ(failing->length, 0);

    // Loaded again, closed, or gone before the data came: no event of that load follows.
    seen.clear();
    failing->load(good.url("/first.ogg"));
    failing->load(missing.url("/second.ogg"));
    sound->load(good.url("/c.ogg"));
    sound->close();
    auto dropped = make<Sound>();
    listen(dropped, seen);
    dropped->load(good.url("/d.ogg"));
    dropped = nullptr;
    pumpUntilDone();
    EXPECT_EQ(seen, (std::vector<std::string>{"ioError: HTTP status 404 Not Found"}));
    EXPECT_EQ(sound->length, 0);
    EXPECT_EQ(app::HttpGet::inFlight(), 0u);
}
