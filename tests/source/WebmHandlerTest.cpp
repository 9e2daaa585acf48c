// The WebM handler and the current-video holder: the path kept through an empty source, the
// pause flag, the holder before and after setWebm and after release, and the player's events
// turned into the handler's flags (the end traced), with the placeholder clip from the pack.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/Error.h"
#include "runtime/Reflect.h"
#include "source/GlobalVideo.h"
#include "source/WebmHandler.h"

namespace {

const std::string kPlaceholder =
    (std::filesystem::path(TUVOLO_BUILD_DIR) / "assets/videos/daWeirdVid/dontDelete.webm").string();
const std::string kVp9 = (std::filesystem::path(TUVOLO_BUILD_DIR) / "test-media/vp9-1280x720.webm").string();

Ref<rt::Object> asObject(const Ref<WebmHandler>& handler) {
    return handler;
}

class WebmHandlerTest : public ::testing::Test {
protected:
    std::vector<std::string> traced;
    rt::TraceSink oldSink;
    double now = 0;

    void SetUp() override {
        oldSink = rt::setTraceSink([this](const std::string& line) { traced.push_back(line); });
    }
    void TearDown() override {
        rt::setTraceSink(oldSink);
        GlobalVideo::webm = nullptr;
        GlobalVideo::isWebm = false;
    }

    Ref<WebmHandler> opened(const std::string& path) {
        Ref<WebmHandler> handler = make<WebmHandler>();
        handler->source(path);
        handler->makePlayer();
        if (handler->webm) handler->webm->clock = [this] { return now; };
        return handler;
    }
};

} // namespace

TEST_F(WebmHandlerTest, PathAndPauseFlags) {
    Ref<WebmHandler> handler = make<WebmHandler>();
    EXPECT_EQ(handler->vidPath, "");
    handler->source("a.webm");
    handler->source("");
    EXPECT_EQ(handler->vidPath, "a.webm");

    // Without a player the flags still follow the calls.
    handler->pause();
    handler->pause();
    EXPECT_TRUE(handler->paused);
    handler->resume();
    EXPECT_FALSE(handler->paused);
    handler->pause();
    handler->clearPause();
    EXPECT_FALSE(handler->paused);
    EXPECT_FALSE(rt::Reflect::getProperty(asObject(handler), "playing").toBool());
}

TEST_F(WebmHandlerTest, TheHolderGivesTheLastHandlerUntilItIsReleased) {
    EXPECT_EQ(GlobalVideo::get(), nullptr);
    EXPECT_EQ(GlobalVideo::getVid(), nullptr);
    Ref<WebmHandler> first = make<WebmHandler>(), second = make<WebmHandler>();
    GlobalVideo::setWebm(first);
    EXPECT_EQ(GlobalVideo::get(), first);
    GlobalVideo::setWebm(second);
    EXPECT_EQ(GlobalVideo::get(), second);
    EXPECT_EQ(GlobalVideo::getWebm(), second);
    GlobalVideo::release(first.get()); // no longer the current one: nothing changes
    EXPECT_EQ(GlobalVideo::get(), second);
    GlobalVideo::release(second.get());
    EXPECT_EQ(GlobalVideo::get(), nullptr);
    EXPECT_FALSE(GlobalVideo::isWebm);
}

TEST_F(WebmHandlerTest, ThePlayersEventsSetTheFlags) {
    Ref<WebmHandler> handler = opened(kPlaceholder);
    ASSERT_TRUE(handler->webm);
    EXPECT_TRUE(handler->initialized);
    EXPECT_FALSE(handler->webm->visible);
    EXPECT_EQ(handler->webm->videoWidth(), 640);
    EXPECT_FALSE(handler->get_playing()) << "making the player does not play";

    handler->play();
    EXPECT_TRUE(handler->played);
    EXPECT_TRUE(rt::Reflect::getProperty(asObject(handler), "playing").toBool());
    handler->pause();
    EXPECT_FALSE(handler->get_playing());
    handler->resume();
    now = 3000;
    handler->webm->update();
    EXPECT_TRUE(handler->ended);
    EXPECT_FALSE(handler->get_playing());
    ASSERT_FALSE(traced.empty());
    EXPECT_NE(traced.back().find("IT ENDED!"), std::string::npos);

    handler->restart();
    EXPECT_TRUE(handler->restarted);
    EXPECT_TRUE(handler->ended) << "an end stays";
    EXPECT_TRUE(handler->get_playing());
    handler->stop();
    EXPECT_TRUE(handler->stopped);
    EXPECT_FALSE(handler->get_playing());
}

// makePlayer opens the path it has; a later source takes effect with updatePlayer.
TEST_F(WebmHandlerTest, UpdatePlayerOpensTheNewPath) {
    Ref<WebmHandler> handler = opened(kPlaceholder);
    handler->source(kVp9);
    EXPECT_EQ(handler->webm->videoWidth(), 640);
    const Ref<webmplayer::WebmPlayer> player = handler->webm;
    handler->updatePlayer();
    EXPECT_EQ(handler->webm, player) << "the same player, listened to as before";
    EXPECT_EQ(handler->webm->videoWidth(), 1280);
    handler->restart();
    EXPECT_TRUE(handler->restarted);

    // A file that cannot play leaves the player empty and the calls harmless.
    handler->source(kVp9 + ".missing");
    handler->updatePlayer();
    EXPECT_FALSE(handler->webm->opened());
    handler->restart();
    handler->resume();
    EXPECT_FALSE(handler->get_playing());
}
