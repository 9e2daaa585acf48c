// The hidden video with the real libVLC, headless, at real time: "tenvar.mp4" from the pack
// plays to its end, its first frames show the four blocks in their colours, opaque and at the
// file's own size (neither stretched nor cut), and the next screen comes; then, with the file
// missing, the screen restarts itself again and again with never more than one libVLC
// instance in use. A video stopped or left as it starts
// is opened first; one left is released off the game thread.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxGame.h"
#include "nexus/NxState.h"
#include "nexus/util/NxTimer.h"
#include "nexus/util/NxTimerManager.h"
#include "platform/app/AudioDevice.h"
#include "platform/vlc/LibVlcBackend.h"
#include "platform/vlc/LibVlcPlayer.h"
#include "platform/vlc/PlayerThread.h"
#include "platform/vlc/VlcBackend.h"
#include "source/CrashState.h"
#include "source/EndingState.h"
#include "source/LuaApi.h"
#include "source/LuaSandbox.h"
#include "source/MP4Handler.h"
#include "tests/nexus/GameHarness.h"
#include "tests/support/TempDir.h"

namespace {

class IdleState : public NxState {
    RT_CLASS(IdleState)
};
RT_REFLECT(IdleState, "VlcPlaybackTest.IdleState", NxState) {
    r.factory();
}

const std::filesystem::path kBuild = TUVOLO_BUILD_DIR;
// Releases run one after another, each waiting up to 3 s for its video to open and then for
// libVLC's threads to stop: slow under a loaded machine, but never stuck.
constexpr double kReleaseWaitMs = 120000;

class VlcPlaybackTest : public ::testing::Test {
protected:
    std::filesystem::path oldCwd = std::filesystem::current_path();
    GameHarness harness;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    static void SetUpTestSuite() {
        vlc::VlcBackend::setCurrent(nullptr); // libVLC itself
    }

    void SetUp() override {
        std::filesystem::current_path(kBuild);
        harness.start(&IdleState::staticClass());
        frame();
    }
    void TearDown() override {
        std::filesystem::current_path(oldCwd);
        NxTimer::globalManager->clear();
        NxG::switchState(make<IdleState>());
        frame();
        MP4Handler::vlcBitmap = nullptr;
        MP4Handler::finishCallback = nullptr;
        // Players left are released on their own threads; the next test counts from none.
        EXPECT_TRUE(vlc::PlayerThread::waitAll(kReleaseWaitMs));
        EXPECT_EQ(vlc::LibVlcPlayer::liveInstances(), 0);
    }

    // One frame event at the real time since the start, then a wait for libVLC. Each frame
    // comes at least one update step after the one before, so a switch asked for between two
    // frames is made in the second however quickly the first ran.
    double lastFrameMs = 0;
    void frame(int waitMs = 8) {
        const double now =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        lastFrameMs = std::max(now, lastFrameMs + 1000.0 / 60);
        harness.frameAt(lastFrameMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    }
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // A wait that lasts as long as libVLC gets on with the video: a loaded machine decodes
    // late, not never. It goes on for `atLeast` seconds since the test's start, and after
    // that until `slack` seconds after the video's time last moved; two minutes at most.
    struct Progress {
        double atLeast, slack;
        Int seenTime = -1;
        double movedAt = 0;
    };
    bool waitingOn(const VlcBitmap& bitmap, Progress& progress) const {
        const double now = seconds();
        if (bitmap.time != progress.seenTime) {
            progress.seenTime = bitmap.time;
            progress.movedAt = now;
        }
        return now < 120 && (now < progress.atLeast || now < progress.movedAt + progress.slack);
    }
};

// libVLC itself, noting each of its calls made on the game thread (the thread that made it):
// any of them may wait on what libVLC is reading, and a frame that made one could hold the
// game for as long as a file that never answers.
class GameThreadWatch : public vlc::LibVlcBackend {
private:
    template <class Call> auto note(const char* name, Call call) {
        if (std::this_thread::get_id() == game_) {
            std::lock_guard lock(mutex_);
            calls_.push_back(name);
        }
        return call();
    }
    const std::thread::id game_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::vector<std::string> calls_;

public:
    std::vector<std::string> onGameThread() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    vlc::Instance* newInstance() override {
        return note("newInstance", [&] { return LibVlcBackend::newInstance(); });
    }
    vlc::Media* newMediaPath(vlc::Instance* i, const std::string& path) override {
        return note("newMediaPath", [&] { return LibVlcBackend::newMediaPath(i, path); });
    }
    vlc::Media* newMediaLocation(vlc::Instance* i, const std::string& location) override {
        return note("newMediaLocation", [&] { return LibVlcBackend::newMediaLocation(i, location); });
    }
    vlc::Player* newPlayer(vlc::Media* m) override {
        return note("newPlayer", [&] { return LibVlcBackend::newPlayer(m); });
    }
    void releaseInstance(vlc::Instance* i) override {
        note("releaseInstance", [&] { LibVlcBackend::releaseInstance(i); });
    }
    void releaseMedia(vlc::Media* m) override {
        note("releaseMedia", [&] { LibVlcBackend::releaseMedia(m); });
    }
    void releasePlayer(vlc::Player* p) override {
        note("releasePlayer", [&] { LibVlcBackend::releasePlayer(p); });
    }
    void parseMedia(vlc::Media* m) override {
        note("parseMedia", [&] { LibVlcBackend::parseMedia(m); });
    }
    void addMediaOption(vlc::Media* m, const std::string& option) override {
        note("addMediaOption", [&] { LibVlcBackend::addMediaOption(m, option); });
    }
    int64_t mediaDuration(vlc::Media* m) override {
        return note("mediaDuration", [&] { return LibVlcBackend::mediaDuration(m); });
    }
    void attachEvent(vlc::Player* p, int type, Sink* sink) override {
        note("attachEvent", [&] { LibVlcBackend::attachEvent(p, type, sink); });
    }
    void detachEvent(vlc::Player* p, int type, Sink* sink) override {
        note("detachEvent", [&] { LibVlcBackend::detachEvent(p, type, sink); });
    }
    void setVideoCallbacks(vlc::Player* p, Sink* sink) override {
        note("setVideoCallbacks", [&] { LibVlcBackend::setVideoCallbacks(p, sink); });
    }
    void play(vlc::Player* p) override {
        note("play", [&] { LibVlcBackend::play(p); });
    }
    void stop(vlc::Player* p) override {
        note("stop", [&] { LibVlcBackend::stop(p); });
    }
    void setVolume(vlc::Player* p, int volume) override {
        note("setVolume", [&] { LibVlcBackend::setVolume(p, volume); });
    }
    void setFullscreen(vlc::Player* p, bool on) override {
        note("setFullscreen", [&] { LibVlcBackend::setFullscreen(p, on); });
    }
    unsigned videoWidth(vlc::Player* p) override {
        return note("videoWidth", [&] { return LibVlcBackend::videoWidth(p); });
    }
    unsigned videoHeight(vlc::Player* p) override {
        return note("videoHeight", [&] { return LibVlcBackend::videoHeight(p); });
    }
    bool videoTrackSize(vlc::Media* m, unsigned* width, unsigned* height) override {
        return note("videoTrackSize", [&] { return LibVlcBackend::videoTrackSize(m, width, height); });
    }
    int64_t length(vlc::Player* p) override {
        return note("length", [&] { return LibVlcBackend::length(p); });
    }
};

bool near(uint32_t argb, uint32_t expected) {
    for (int shift : {0, 8, 16, 24}) {
        const int a = (argb >> shift) & 0xff, b = (expected >> shift) & 0xff;
        if (std::abs(a - b) > 24) return false;
    }
    return true;
}

// Whether the process's own lookup, the one every library's undefined names go through,
// finds `name`. A miss leaves error text the C library frees only on a later call.
bool visibleToEveryLibrary(const char* name) {
    const bool found = dlsym(RTLD_DEFAULT, name) != nullptr;
    dlerror();
    dlerror();
    return found;
}

} // namespace

TEST_F(VlcPlaybackTest, TheHiddenVideoPlaysToItsEnd) {
    ASSERT_TRUE(std::filesystem::exists("assets/videos/tenvar.mp4"));
    const Ref<NxState> screen = make<CrashState>();
    NxG::switchState(screen);
    frame();
    const Ref<VlcBitmap> bitmap = MP4Handler::vlcBitmap;
    ASSERT_TRUE(bitmap);

    // The blocks stand for the first half second: red, green, blue and white quadrants.
    bool blocksSeen = false;
    Progress opening{10, 10};
    while (!blocksSeen && waitingOn(*bitmap, opening)) {
        frame();
        if (!bitmap->bitmapData || !bitmap->isPlaying) continue;
        const auto& bd = *bitmap->bitmapData;
        if (bd.getPixel32(640, 360) == 0) continue; // nothing copied yet
        ASSERT_EQ(bd.width, 1280);
        ASSERT_EQ(bd.height, 720);
        EXPECT_TRUE(near(bd.getPixel32(320, 180), 0xffff0000u)) << std::hex << bd.getPixel32(320, 180);
        EXPECT_TRUE(near(bd.getPixel32(960, 180), 0xff00ff00u)) << std::hex << bd.getPixel32(960, 180);
        EXPECT_TRUE(near(bd.getPixel32(320, 540), 0xff0000ffu)) << std::hex << bd.getPixel32(320, 540);
        EXPECT_TRUE(near(bd.getPixel32(960, 540), 0xffffffffu)) << std::hex << bd.getPixel32(960, 540);
        for (Int y = 0; y < 720; y += 45)
            for (Int x = 0; x < 1280; x += 80)
                ASSERT_EQ(bd.getPixel32(x, y) >> 24, 0xffu) << "opaque at " << x << "," << y;
        // At the file's own size: the blocks meet half way down and half way across, and the
        // last row is still the bottom blocks'. A picture stretched into the decoder's padded
        // height put the middle edge rows lower and cut the bottom off.
        const auto channel = [&](Int x, Int y, int shift) { return (bd.getPixel32(x, y) >> shift) & 0xff; };
        Int middleRow = 0, middleColumn = 0;
        while (middleRow < 720 && channel(320, middleRow, 16) > channel(320, middleRow, 0))
            ++middleRow; // red, then blue
        while (middleColumn < 1280 && channel(middleColumn, 180, 16) > channel(middleColumn, 180, 8))
            ++middleColumn; // red, then green
        EXPECT_NEAR(middleRow, 360, 1);
        EXPECT_NEAR(middleColumn, 640, 1);
        EXPECT_TRUE(near(bd.getPixel32(320, 719), 0xff0000ffu)) << std::hex << bd.getPixel32(320, 719);
        EXPECT_TRUE(near(bd.getPixel32(960, 719), 0xffffffffu)) << std::hex << bd.getPixel32(960, 719);
        blocksSeen = true;
    }
    EXPECT_TRUE(blocksSeen);
    EXPECT_EQ(bitmap->videoWidth, 1280);
    EXPECT_NEAR(bitmap->duration, 3000, 100);

    // The clip is three seconds long; then, 0.3 s after its end, a new hidden video.
    Progress playing{20, 20};
    while (NxG::get_state() == screen && waitingOn(*bitmap, playing))
        frame();
    EXPECT_NE(NxG::get_state(), screen);
    EXPECT_TRUE(std::dynamic_pointer_cast<CrashState>(NxG::get_state()));
    EXPECT_TRUE(bitmap->isDisposed);
    EXPECT_FALSE(NxG::game->contains(bitmap));
    EXPECT_GE(seconds(), 3);
}

TEST_F(VlcPlaybackTest, RestartsOnAMissingFileKeepOneInstance) {
    testsupport::TempDir empty;
    std::filesystem::current_path(empty.path());
    Ref<NxState> screen = make<CrashState>();
    NxG::switchState(screen);
    int restarts = 0;
    while (restarts < 50 && seconds() < 180) {
        frame();
        // Those left are released on their own threads, the one in use alone is not.
        ASSERT_LE(vlc::LibVlcPlayer::liveInstances() - vlc::LibVlcPlayer::releasing(), 1);
        if (NxG::get_state() != screen) {
            screen = NxG::get_state();
            ++restarts;
        }
    }
    EXPECT_EQ(restarts, 50);
    EXPECT_TRUE(vlc::PlayerThread::waitAll(kReleaseWaitMs));
    EXPECT_LE(vlc::LibVlcPlayer::liveInstances(), 1) << "the released ones went";
    Int bitmaps = 0;
    for (Int k = 0; k < NxG::game->get_numChildren(); ++k)
        bitmaps += std::dynamic_pointer_cast<VlcBitmap>(NxG::game->getChildAt(k)) != nullptr;
    EXPECT_LE(bitmaps, 1);
}

// A stop right after play waits for libVLC to open the file: its input thread probes it and
// reads its header and tags then, and a stop cut those reads short under the plugins (the tag
// reader crashed on them). So the video has played before it stops.
TEST_F(VlcPlaybackTest, AStopRightAfterPlayLetsTheFileOpenFirst) {
    const std::string location = "file://" + (kBuild / "assets/videos/creditsend.mp4").string();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        vlc::LibVlcPlayer player;
        player.playToMemory(location);
        player.stop();
        ASSERT_TRUE(vlc::PlayerThread::waitAll(kReleaseWaitMs)); // the player's calls made
        EXPECT_TRUE(vlc::LibVlcPlayer::take(player.playing));
        EXPECT_EQ(player.error.load(), 0);
        // The same player again, from stopped, released at once.
        player.resume();
        player.dispose();
        ASSERT_TRUE(vlc::PlayerThread::waitAll(kReleaseWaitMs));
        EXPECT_EQ(player.playing.load(), 1);
    }
}

// Leaving the credits at once, while libVLC is still opening their video, or after a few
// frames of it: the player is stopped and released at a different point of its start each
// time, on their own threads, while the next rounds open their videos.
TEST_F(VlcPlaybackTest, LeavingTheCreditsAsTheirVideoStarts) {
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        NxG::switchState(make<EndingState>());
        const bool atOnce = round % 2 == 0;
        frame(atOnce ? 0 : round);
        const Ref<VlcBitmap> bitmap = MP4Handler::vlcBitmap;
        ASSERT_TRUE(bitmap);
        ASSERT_TRUE(bitmap->libvlc);
        for (int wait = 0; !atOnce && wait < round % 4; ++wait)
            frame();
        NxG::switchState(make<IdleState>());
        frame(0);
        EXPECT_TRUE(bitmap->isDisposed);
        EXPECT_FALSE(bitmap->libvlc);
    }
    EXPECT_TRUE(vlc::PlayerThread::waitAll(kReleaseWaitMs));
    EXPECT_EQ(vlc::LibVlcPlayer::releasing(), 0);
    EXPECT_EQ(vlc::LibVlcPlayer::liveInstances(), 0);
}

// libVLC's plugins carry a Lua 5.2; with LuaJIT's names in the process they bound to it and
// crashed on libVLC's threads. A script now runs before, during and after a video.
TEST_F(VlcPlaybackTest, AScriptRunsWhileAVideoPlays) {
    lua_State* L = LuaSandbox::open();
    ASSERT_NE(L, nullptr) << LuaApi::error();
    const auto runScript = [L] {
        LuaSandbox::startBudget(L);
        if (LuaSandbox::load(L, "local t = {} for i = 1, 500 do t[i] = string.rep('x', i % 7) end return #t",
                             "=test") != 0 ||
            lua_pcall(L, 0, 1, 0) != 0)
            return -1.0;
        const double n = lua_tonumber(L, -1);
        lua_settop(L, 0);
        return n;
    };
    EXPECT_EQ(runScript(), 500);

    const Ref<NxState> screen = make<CrashState>();
    NxG::switchState(screen);
    frame();
    const Ref<VlcBitmap> bitmap = MP4Handler::vlcBitmap;
    ASSERT_TRUE(bitmap);
    int copied = 0;
    Progress playing{20, 20};
    while (NxG::get_state() == screen && waitingOn(*bitmap, playing)) {
        frame();
        ASSERT_EQ(runScript(), 500);
        if (bitmap->bitmapData && bitmap->bitmapData->getPixel32(640, 360) != 0) ++copied;
    }
    EXPECT_NE(NxG::get_state(), screen) << "the video ended";
    EXPECT_GT(copied, 0) << "frames arrived";
    EXPECT_EQ(runScript(), 500);
    lua_close(L);
    for (const char* name : {"lua_gettop", "lua_pcall", "luaL_newstate"})
        EXPECT_FALSE(visibleToEveryLibrary(name)) << name;
}

// Files libVLC cannot open: a named pipe, which it opens and then never says a word about,
// and a file of noise. Neither holds the game thread (libVLC read the pipe for seconds on it
// before): the game thread makes none of libVLC's calls; the screen moves on, the pipe's at the
// deadline.
TEST_F(VlcPlaybackTest, AFileLibVlcCannotOpenEndsTheVideo) {
    const auto watch = std::make_shared<GameThreadWatch>();
    vlc::VlcBackend::setCurrent(watch);
    for (bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a named pipe" : "noise");
        testsupport::TempDir folder;
        std::filesystem::create_directories(folder.path() / "assets/videos");
        const std::filesystem::path file = folder.path() / "assets/videos/tenvar.mp4";
        if (pipe) {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        } else {
            std::ofstream out(file, std::ios::binary);
            for (int i = 0; i < 5000; ++i)
                out.put(static_cast<char>((i * 7919) >> 3));
        }
        std::filesystem::current_path(folder.path());
        const Ref<NxState> screen = make<CrashState>();
        NxG::switchState(screen);
        const double begun = seconds();
        while (NxG::get_state() == screen && seconds() - begun < 120)
            frame();
        EXPECT_NE(NxG::get_state(), screen);
        std::filesystem::current_path(kBuild);
        NxG::switchState(make<IdleState>());
        frame();
    }
    EXPECT_TRUE(vlc::PlayerThread::waitAll(kReleaseWaitMs));
    vlc::VlcBackend::setCurrent(nullptr);
    std::string made;
    for (const std::string& call : watch->onGameThread())
        made += " " + call;
    EXPECT_EQ(made, "") << "libVLC's calls made on the game thread";
}

// A video played with no sound output writes a handful of log lines, each thing once:
// libVLC's outputs were tried again for every block of sound (fourteen lines each time), and
// converters it does not have for every picture.
TEST_F(VlcPlaybackTest, APlayedVideoLogsEachThingOnce) {
    ASSERT_FALSE(app::AudioDevice::soundOutputPresent()) << "run with SDL_AUDIODRIVER=dummy";
    std::vector<std::string> traced;
    const rt::TraceSink oldSink = rt::setTraceSink([&](const std::string& line) { traced.push_back(line); });
    // What libVLC's plugins and the sound libraries write themselves goes to standard error.
    testsupport::TempDir folder;
    const std::filesystem::path errors = folder.path() / "stderr.txt";
    std::fflush(stderr);
    const int savedStderr = dup(2);
    const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(errorFile, 0);
    dup2(errorFile, 2);
    close(errorFile);
    {
        auto player = std::make_unique<vlc::LibVlcPlayer>();
        player->playToMemory("file://" + (kBuild / "assets/videos/creditsend.mp4").string());
        while (!vlc::LibVlcPlayer::take(player->ended) && seconds() < 180)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        player->dispose();
    }
    std::fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    rt::setTraceSink(oldSink);

    std::string all;
    for (const std::string& line : traced)
        all += line + "\n";
    all += testsupport::slurp(errors);
    const auto lines = std::count(all.begin(), all.end(), '\n');
    EXPECT_LE(lines, 30) << all;
    EXPECT_LT(seconds(), 180) << "the video ended";
}
