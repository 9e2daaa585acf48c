// The libVLC player object over the fake backend: the calls of a start in order (locations,
// media options, events), the event slots as levels, the volume scale, objects libVLC cannot
// make, the release of everything, and the frame buffers: only complete frames are copied,
// frames come at the video track's own size, a format change never reads past a buffer, and
// a decoder on its own thread never tears a copy; calls that block inside libVLC hold only the
// video's own thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/vlc/LibVlcPlayer.h"
#include "platform/vlc/PlayerThread.h"
#include "tests/support/FakeVlcBackend.h"

using vlc::LibVlcPlayer;
using vlc::PlayerEvent;

namespace {

std::vector<std::string> range(const std::vector<std::string>& log, const std::string& from, size_t count) {
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == from)
            return std::vector<std::string>(log.begin() + i, log.begin() + std::min(log.size(), i + count));
    return {};
}

Ref<display::BitmapData> bitmap(Int w, Int h) {
    return make<display::BitmapData>(w, h, true, 0);
}

} // namespace

TEST(LibVlcPlayer, StartingInMemoryMakesTheCallsInOrder) {
    struct Case {
        std::string location;
        Int repeat;
        std::string media;
    };
    // A "file://" location is the file's own path after the scheme, blanks, "#" and "%" as
    // they are; anything else goes to libVLC as it was given.
    const Case cases[] = {
        {"file:///home/p/a b#1%.mp4", -1, "media path /home/p/a b#1%.mp4"},
        {"file:///C:\\g//assets/videos/a.mp4", 0, "media path /C:\\g//assets/videos/a.mp4"},
        {"http://example.invalid/a.mp4", 3, "media location http://example.invalid/a.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        FakeVlcGuard fake;
        LibVlcPlayer player;
        player.repeat = c.repeat;
        player.playToMemory(c.location);
        const std::vector<std::string> expected = {
            "new instance",
            c.media,
            "new player",
            "parse",
            "option :hwdec=vaapi",
            "option :ffmpeg-hw",
            "option :avcodec-hw=dxva2.lo",
            "option :avcodec-hw=any",
            "option :avcodec-hw=dxva2",
            "option --avcodec-hw=dxva2",
            "option :avcodec-hw=vaapi",
            "option input-repeat=" + std::to_string(c.repeat),
            "option :no-audio", // no sound card in this run
            "video callbacks",
            "attach 260",
            "attach 267",
            "attach 261",
            "attach 262",
            "attach 265",
            "attach 266",
            "attach 269",
            "play",
            "volume 0",
        };
        EXPECT_EQ(fake->log, expected);
    }
}

TEST(LibVlcPlayer, WindowModeMakesNoFrameCallbacks) {
    FakeVlcGuard fake;
    LibVlcPlayer player;
    player.playInWindow(std::string("file:///v/a.mp4"), true);
    EXPECT_TRUE(fake->calls("video callbacks").empty());
    EXPECT_EQ(fake->calls("attach").size(), 7u);
    EXPECT_EQ(range(fake->log, "play", 2), (std::vector<std::string>{"play", "fullscreen on"}));

    // Again without a location: the same player, its events attached once.
    player.playInWindow(std::nullopt, false);
    EXPECT_EQ(fake->calls("new player").size(), 1u);
    EXPECT_EQ(fake->calls("attach").size(), 7u);
    EXPECT_EQ(fake->log.back(), "fullscreen off");
}

TEST(LibVlcPlayer, EventSlotsAreLevels) {
    FakeVlcGuard fake;
    LibVlcPlayer player;
    player.playToMemory("file:///v/a.mp4");
    struct Case {
        int event;
        std::atomic<int32_t>& slot;
    };
    const Case cases[] = {
        {PlayerEvent::Playing, player.playing},        {PlayerEvent::Paused, player.paused},
        {PlayerEvent::Stopped, player.stopped},        {PlayerEvent::EndReached, player.ended},
        {PlayerEvent::EncounteredError, player.error}, {PlayerEvent::SeekableChanged, player.seekable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_FALSE(LibVlcPlayer::take(c.slot)) << "nothing raised yet";
        fake->event(c.event);
        fake->event(c.event);
        EXPECT_TRUE(LibVlcPlayer::take(c.slot));
        EXPECT_FALSE(LibVlcPlayer::take(c.slot)) << "two events before a poll are handled once";
        EXPECT_EQ(c.slot.load(), -1);
        fake->event(c.event);
        EXPECT_TRUE(LibVlcPlayer::take(c.slot)) << "a later event is raised again";
    }
    EXPECT_EQ(fake->log.back(), "volume 1") << "a Playing event sets libVLC's volume to 1";

    // The time slot keeps the low 32 bits of the latest time; other events are ignored.
    fake->event(PlayerEvent::TimeChanged, (int64_t{1} << 32) + 1500);
    EXPECT_EQ(player.time.load(), 1500);
    fake->event(PlayerEvent::TimeChanged, 3'000'000'000);
    EXPECT_EQ(player.time.load(), static_cast<int32_t>(3'000'000'000 - (int64_t{1} << 32)));
    fake->event(256);
    fake->event(268, 99);
    EXPECT_EQ(player.time.load(), static_cast<int32_t>(3'000'000'000 - (int64_t{1} << 32)));
}

TEST(LibVlcPlayer, VolumeScale) {
    struct Case {
        float given;
        std::string sent;
    };
    const Case cases[] = {
        {static_cast<float>(0.29 * 100), "volume 29"}, // 28.999999999999996 rounds to 29 as a float
        {static_cast<float>(0.6 * 150), "volume 90"},  // 89.99999999999999 likewise
        {99.9f, "volume 99"},
        {130.0f, "volume 100"},
        {-5.0f, "volume -5"},
        {std::numeric_limits<float>::quiet_NaN(), "volume 0"},
    };
    FakeVlcGuard fake;
    LibVlcPlayer player;
    player.setVolume(50);
    EXPECT_TRUE(fake->calls("volume").empty()) << "no player yet";
    player.playToMemory("file:///v/a.mp4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        player.setVolume(c.given);
        EXPECT_EQ(fake->log.back(), c.sent);
    }
}

// An object libVLC cannot make raises the error slot; every later call stays harmless.
TEST(LibVlcPlayer, ObjectsLibVlcCannotMakeCountAsAnError) {
    struct Case {
        const char* what;
        bool instance, media, player;
    };
    const Case cases[] = {
        {"instance", true, false, false}, {"media", false, true, false}, {"player", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeVlcGuard fake;
        const int before = LibVlcPlayer::liveInstances();
        {
            fake->instancesFail = c.instance;
            fake->mediaFails = c.media;
            fake->playersFail = c.player;
            LibVlcPlayer player;
            player.playToMemory("file:///v/a.mp4");
            EXPECT_TRUE(LibVlcPlayer::take(player.error));
            player.setVolume(40);
            player.stop();
            player.resume();
            EXPECT_EQ(LibVlcPlayer::liveInstances(), before + (c.instance ? 0 : 1));
        }
        EXPECT_EQ(fake->instances + fake->media + fake->players, 0);
        EXPECT_EQ(LibVlcPlayer::liveInstances(), before);
    }
}

TEST(LibVlcPlayer, DisposeStopsThenReleasesEverything) {
    FakeVlcGuard fake;
    const int before = LibVlcPlayer::liveInstances();
    LibVlcPlayer player;
    player.playToMemory("file:///v/a.mp4");
    ASSERT_TRUE(fake->frame(8, 8, 0x102030));
    // A second video in the same player lets the first go first.
    player.playToMemory("file:///v/b.mp4");
    EXPECT_EQ(fake->players, 1);
    EXPECT_EQ(fake->media, 1);
    EXPECT_EQ(LibVlcPlayer::liveInstances(), before + 1);

    fake->log.clear();
    player.dispose();
    EXPECT_EQ(fake->log, (std::vector<std::string>{"stop", "detach 260", "detach 267", "detach 261",
                                                   "detach 262", "detach 265", "detach 266", "detach 269",
                                                   "release player", "release media", "release instance"}));
    EXPECT_EQ(fake->instances + fake->media + fake->players, 0);
    EXPECT_EQ(LibVlcPlayer::liveInstances(), before);
    auto target = bitmap(8, 8);
    EXPECT_FALSE(player.copyFrame(*target, 8, 8)) << "the buffers went too";
    fake->log.clear();
    player.dispose();
    EXPECT_TRUE(fake->log.empty());
}

TEST(LibVlcPlayer, OnlyCompleteFramesAreCopied) {
    FakeVlcGuard fake;
    LibVlcPlayer player;
    player.playToMemory("file:///v/a.mp4");
    auto target = bitmap(4, 4);
    EXPECT_FALSE(player.copyFrame(*target, 4, 4)) << "no frame yet";

    ASSERT_TRUE(fake->frame(4, 4, 0x112233));
    ASSERT_TRUE(player.copyFrame(*target, 4, 4));
    EXPECT_EQ(target->getPixel32(3, 3), 0xff112233u) << "the fourth byte never becomes alpha";

    // While the decoder writes the next frame, a copy still shows the last complete one.
    void* planes[3] = {};
    fake->sink->lockCallback(planes);
    std::memset(planes[0], 0xcc, 4 * 4 * 4);
    ASSERT_TRUE(player.copyFrame(*target, 4, 4));
    EXPECT_EQ(target->getPixel32(0, 0), 0xff112233u);
    fake->sink->unlockCallback(nullptr, planes);
    ASSERT_TRUE(player.copyFrame(*target, 4, 4));
    EXPECT_EQ(target->getPixel32(0, 0), 0xffccccccu);
}

// The bitmap keeps the size read at the start while the decoder's format changes: the copy
// covers only what both have (ASan checks the reads).
TEST(LibVlcPlayer, AFormatChangeCopiesTheSharedRectangle) {
    FakeVlcGuard fake;
    LibVlcPlayer player;
    player.playToMemory("file:///v/a.mp4");
    auto target = bitmap(16, 8);
    struct Case {
        unsigned w, h;
        uint32_t rgb;
        Int coveredW, coveredH;
    };
    const Case cases[] = {{16, 8, 0x0000ff, 16, 8},
                          {6, 4, 0x00ff00, 6, 4},
                          {40, 30, 0xff0000, 16, 8},
                          {20, 2, 0xffffff, 16, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        target->fillRect(*make<display::Rectangle>(0, 0, 16, 8), 0);
        ASSERT_TRUE(fake->frame(c.w, c.h,
                                [&](unsigned x, unsigned y) { return x < 16 && y < 8 ? c.rgb : 0x123456; }));
        ASSERT_TRUE(player.copyFrame(*target, 16, 8));
        for (Int y = 0; y < 8; ++y)
            for (Int x = 0; x < 16; ++x)
                ASSERT_EQ(target->getPixel32(x, y),
                          x < c.coveredW && y < c.coveredH ? (0xff000000u | c.rgb) : 0u)
                    << x << "," << y;
    }
}

// Sizes out of bounds, and pictures in a graphics card's memory, which no converter turns
// into the frame buffers' RV32: the decoder then offers software pictures.
TEST(LibVlcPlayer, FormatsTheBuffersCannotTakeAreRefused) {
    FakeVlcGuard fake;
    LibVlcPlayer player;
    player.playToMemory("file:///v/a.mp4");
    struct Case {
        const char* chroma;
        unsigned width;
        unsigned accepted;
    };
    const Case cases[] = {
        {"I420", 0, 0},  {"I420", 16385, 0}, {"I420", 4000000000u, 0}, {"VAOP", 64, 0},
        {"VDV0", 64, 0}, {"I420", 64, 1},    {"NV12", 64, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chroma) + " " + std::to_string(c.width));
        char chroma[5] = {};
        std::memcpy(chroma, c.chroma, 4);
        unsigned fw = c.width, fh = 16, pitches[3] = {}, lines[3] = {};
        EXPECT_EQ(fake->sink->formatCallback(chroma, &fw, &fh, pitches, lines), c.accepted);
    }
}

// libVLC proposes the decoder's picture, padded beyond the video's size (a 720-row H.264
// video decodes into 738 rows), and stretches the video over whatever size it is answered.
// The answer is the track's own size when that fits inside the proposal, else the proposal;
// a proposal out of bounds is refused whatever the track says.
TEST(LibVlcPlayer, FramesComeAtTheTracksOwnSize) {
    struct Case {
        const char* name;
        unsigned trackW, trackH, proposedW, proposedH;
        unsigned answeredW, answeredH; // 0: refused
    };
    const Case cases[] = {
        {"padded rows", 64, 36, 64, 38, 64, 36},
        {"padded rows and columns", 60, 36, 64, 48, 60, 36},
        {"no padding", 64, 36, 64, 36, 64, 36},
        {"no track known", 0, 0, 64, 38, 64, 38},
        {"a track larger than the picture", 64, 40, 64, 38, 64, 38},
        {"a proposal out of bounds", 64, 36, 64, 16385, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeVlcGuard fake;
        fake->trackWidth = c.trackW;
        fake->trackHeight = c.trackH;
        LibVlcPlayer player;
        player.playToMemory("file:///v/a.mp4");
        char chroma[5] = "I420";
        unsigned w = c.proposedW, h = c.proposedH, pitches[3] = {}, lines[3] = {};
        const unsigned buffers = fake->sink->formatCallback(chroma, &w, &h, pitches, lines);
        if (c.answeredW == 0) {
            EXPECT_EQ(buffers, 0u);
            continue;
        }
        ASSERT_EQ(buffers, 1u);
        EXPECT_EQ(std::string(chroma), "RV32");
        EXPECT_EQ(w, c.answeredW);
        EXPECT_EQ(h, c.answeredH);
        EXPECT_EQ(pitches[0], c.answeredW * 4);
        EXPECT_EQ(lines[0], c.answeredH);
        // A frame at that size is copied whole, its last row included (ASan checks the reads).
        ASSERT_TRUE(fake->frame(c.proposedW, c.proposedH, [](unsigned x, unsigned y) { return y << 8 | x; }));
        auto target = bitmap(c.answeredW, c.answeredH);
        ASSERT_TRUE(player.copyFrame(*target, c.answeredW, c.answeredH));
        EXPECT_EQ(target->getPixel32(c.answeredW - 1, c.answeredH - 1),
                  0xff000000u | (c.answeredH - 1) << 8 | (c.answeredW - 1));
    }
}

// libVLC's decoder runs on its own thread: every copy taken meanwhile is one whole frame.
TEST(LibVlcPlayer, ADecoderThreadNeverTearsACopy) {
    FakeVlcGuard fake;
    LibVlcPlayer player;
    player.playToMemory("file:///v/a.mp4");
    ASSERT_TRUE(fake->frame(64, 64, 0));
    std::atomic<bool> done{false};
    std::thread decoder([&] {
        for (uint32_t n = 1; n <= 300; ++n)
            fake->frame(64, 64, n * 0x010101u);
        done = true;
    });
    auto target = bitmap(64, 64);
    int copies = 0;
    while (!done || copies == 0) {
        if (!player.copyFrame(*target, 64, 64)) continue;
        ++copies;
        const uint32_t first = target->getPixel32(0, 0);
        for (Int i = 0; i < 64 * 64; ++i)
            ASSERT_EQ(target->pixels()[i], first) << "a torn frame at pixel " << i;
    }
    decoder.join();
    EXPECT_GT(copies, 0);
}

// Play, the volume and a stop may each block inside libVLC for seconds or for good (a volume
// set while libVLC's own thread brought the audio output up hung the game for good). Each is
// made on the video's own thread: the game thread that asks for it goes on, asks again, takes
// the frames the decoder delivers meanwhile and lets the player go; the calls come in the order
// asked once libVLC lets them through, the volume asked for every frame once, at its latest.
TEST(LibVlcPlayer, CallsThatBlockHoldOnlyTheVideosThread) {
    struct Case {
        std::string blocked;
        std::vector<std::string> calls; // from the first play on
    };
    // Held in the start, the frames' volumes wait behind it; held in the stop, the volume asked
    // before it has gone through.
    const Case cases[] = {
        {"play", {"play", "volume 0", "volume 99", "stop", "play", "stop"}},
        {"volume", {"play", "volume 0", "volume 99", "stop", "play", "stop"}},
        {"stop", {"play", "volume 0", "volume 40", "stop", "play", "volume 99"}},
    };
    for (const Case& c : cases) {
        const std::string& blocked = c.blocked;
        SCOPED_TRACE(blocked);
        BlockingVlcGuard fake({blocked});
        const int releasing = LibVlcPlayer::releasing();
        auto player = std::make_unique<LibVlcPlayer>();
        player->playToMemory("file:///v/a.mp4");
        player->setVolume(40);
        player->stop();
        player->resume();
        if (blocked == "stop") {
            ASSERT_TRUE(fake->waitHeld(1));
        }
        for (int frame = 0; frame < 100; ++frame)
            player->setVolume(static_cast<float>(frame));
        ASSERT_TRUE(fake->waitHeld(1));
        EXPECT_EQ(fake->held(), std::vector<std::string>{blocked});
        EXPECT_EQ(fake->misplaced(), std::vector<std::string>{});

        // The decoder's frames still reach the game.
        ASSERT_TRUE(fake->frame(4, 4, 0x102030));
        auto target = bitmap(4, 4);
        EXPECT_TRUE(player->copyFrame(*target, 4, 4));
        LibVlcPlayer::release(std::move(player));
        EXPECT_EQ(LibVlcPlayer::releasing(), releasing + 1);

        fake->letGo();
        ASSERT_TRUE(vlc::PlayerThread::waitAll(60000));
        EXPECT_EQ(LibVlcPlayer::releasing(), releasing);
        EXPECT_EQ(fake->instances + fake->media + fake->players, 0);
        EXPECT_EQ(range(fake->log, "play", 6), c.calls);
        EXPECT_EQ(fake->misplaced(), std::vector<std::string>{});
    }
}

// A Playing event comes on libVLC's thread, in the middle of libVLC's own work: the player
// calls nothing from there. The video's thread reads the size and sets the volume, and only
// then raises the slot the game polls, so the game finds them read.
TEST(LibVlcPlayer, APlayingEventCallsNothingFromLibVlcsThread) {
    BlockingVlcGuard fake({"volume"});
    LibVlcPlayer player;
    player.playToMemory("file:///v/a.mp4");
    ASSERT_TRUE(fake->waitHeld(1)); // "volume 0", right after the play
    fake->width = 640;
    fake->height = 360;
    const size_t logged = fake->log.size();
    std::thread libVlcThread([&] { fake->event(PlayerEvent::Playing); });
    libVlcThread.join(); // returns with the video's thread still held
    EXPECT_EQ(fake->log.size(), logged);
    EXPECT_EQ(fake->misplaced(), std::vector<std::string>{});
    EXPECT_EQ(player.playing.load(), 0);
    fake->letGo();
    ASSERT_TRUE(vlc::PlayerThread::waitAll(60000));
    EXPECT_EQ(player.playing.load(), 1);
    EXPECT_EQ(player.videoWidth(), 640u);
    EXPECT_EQ(player.videoHeight(), 360u);
    EXPECT_EQ(player.length(), 3000);
    EXPECT_EQ(fake->log.back(), "volume 1");
}
