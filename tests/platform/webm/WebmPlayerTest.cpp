// The WebM player over the generated clips (the 640 × 360 VP8 placeholder, 2 s at 24 fps,
// and the 1280 × 720 VP9 test clip): size, frames and duration, the four coloured blocks of
// the first picture, playback on an injected clock with its events, and hostile files that
// must end in a clear error with the player left empty.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/display/Event.h"
#include "platform/webm/WebmDemuxer.h"
#include "platform/webm/WebmIoFile.h"
#include "platform/webm/WebmPlayer.h"
#include "runtime/Error.h"

using webmplayer::WebmIoFile;
using webmplayer::WebmPlayer;

namespace {

const std::filesystem::path kBuild = TUVOLO_BUILD_DIR;
const std::string kPlaceholder = (kBuild / "assets/videos/daWeirdVid/dontDelete.webm").string();
const std::string kVp9 = (kBuild / "test-media/vp9-1280x720.webm").string();

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Within a few levels of the colour: the encoder's rounding moves the pixels a little.
bool near(uint32_t argb, uint32_t expected) {
    if ((argb >> 24) != 0xff) return false;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = (argb >> shift) & 0xff, b = (expected >> shift) & 0xff;
        if (a - b > 24 || b - a > 24) return false;
    }
    return true;
}

struct Fixture {
    double now = 0;
    std::vector<std::string> events;
    Ref<WebmPlayer> player = make<WebmPlayer>();

    Fixture() {
        player->clock = [this] { return now; };
        for (const char* type :
             {WebmPlayer::PLAY, WebmPlayer::COMPLETE, WebmPlayer::STOP, WebmPlayer::RESTART})
            player->addEventListener(type, [this](display::Event& e) { events.push_back(e.type); });
    }
    void at(double ms) {
        now = ms;
        player->update();
    }
};

} // namespace

TEST(WebmPlayerTest, OpensBothClipsWithTheFourBlocksOnTheFirstFrame) {
    struct Case {
        std::string path;
        int width, height;
        size_t frames;
        double durationMs;
    };
    for (const Case& c : {Case{kPlaceholder, 640, 360, 48, 2000}, Case{kVp9, 1280, 720, 24, 1000}}) {
        SCOPED_TRACE(c.path);
        Fixture f;
        ASSERT_TRUE(f.player->fuck(make<WebmIoFile>(c.path), false)) << f.player->error();
        EXPECT_EQ(f.player->videoWidth(), c.width);
        EXPECT_EQ(f.player->videoHeight(), c.height);
        EXPECT_EQ(f.player->frameCount(), c.frames);
        EXPECT_NEAR(f.player->durationMs(), c.durationMs, 1);
        ASSERT_TRUE(f.player->bitmapData);
        const auto& bitmap = *f.player->bitmapData;
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_FALSE(bitmap.transparent);
        EXPECT_EQ(f.player->currentFrame(), 0);
        EXPECT_FALSE(f.player->playing()) << "opening does not play";
        // Red, green on top, blue, white below: each block's centre.
        const uint32_t colours[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
        for (int i = 0; i < 4; ++i) {
            const uint32_t pixel =
                bitmap.getPixel32((i % 2) * c.width / 2 + c.width / 4, (i / 2) * c.height / 2 + c.height / 4);
            EXPECT_TRUE(near(pixel, colours[i])) << "block " << i << ": " << std::hex << pixel;
        }
        EXPECT_TRUE(f.events.empty());
    }
}

TEST(WebmPlayerTest, FramesFollowTheClockAndTheEventsComeInOrder) {
    Fixture f;
    ASSERT_TRUE(f.player->fuck(make<WebmIoFile>(kPlaceholder), false));
    const double frameMs = 1000.0 / 24;
    f.now = 500;
    f.player->play();
    EXPECT_TRUE(f.player->playing());
    const uint64_t shown = f.player->bitmapData->version();
    f.at(500 + frameMs / 2);
    EXPECT_EQ(f.player->currentFrame(), 0);
    EXPECT_EQ(f.player->bitmapData->version(), shown) << "no new frame, no new pixels";
    f.at(500 + 5 * frameMs + 1);
    EXPECT_EQ(f.player->currentFrame(), 5) << "frames passed over are decoded, the last one shown";

    // Held: the clock runs on, the frame stays, and playing goes on from it.
    f.player->changePlaying(false);
    EXPECT_FALSE(f.player->playing());
    f.at(5000);
    EXPECT_EQ(f.player->currentFrame(), 5);
    f.player->changePlaying(true);
    f.at(5000 + frameMs + 1);
    EXPECT_EQ(f.player->currentFrame(), 6);

    f.at(1e9); // a very late frame: every frame once, then the end
    EXPECT_EQ(f.player->currentFrame(), 47);
    EXPECT_FALSE(f.player->playing());

    f.player->restart();
    EXPECT_EQ(f.player->currentFrame(), 0);
    EXPECT_TRUE(f.player->playing());
    f.at(1e9 + 3 * frameMs + 1);
    EXPECT_EQ(f.player->currentFrame(), 3);

    f.player->stop();
    EXPECT_FALSE(f.player->playing());
    EXPECT_EQ(f.player->currentFrame(), 0) << "stop goes back to the start";
    f.at(2e9);
    EXPECT_EQ(f.player->currentFrame(), 0);
    EXPECT_EQ(f.events, (std::vector<std::string>{"play", "complete", "restart", "stop"}));
}

TEST(WebmPlayerTest, AListenerMayDropThePlayer) {
    Fixture f;
    ASSERT_TRUE(f.player->fuck(make<WebmIoFile>(kVp9), false));
    WebmPlayer* raw = f.player.get();
    raw->addEventListener(WebmPlayer::COMPLETE, [&](display::Event&) { f.player = nullptr; });
    raw->play();
    f.now = 5000;
    raw->update();
    EXPECT_EQ(f.player, nullptr);
}

TEST(WebmPlayerTest, HostileFilesEndInAClearErrorAndAnEmptyPlayer) {
    const std::vector<uint8_t> good = fileBytes(kPlaceholder);
    ASSERT_GT(good.size(), 1000u);
    // Byte patterns of the placeholder's own elements, to change them in place.
    auto find = [&](std::vector<uint8_t> pattern) {
        auto at = std::search(good.begin(), good.end(), pattern.begin(), pattern.end());
        return at == good.end() ? std::string::npos : static_cast<size_t>(at - good.begin());
    };
    const size_t width = find({0xB0, 0x82, 0x02, 0x80}); // PixelWidth, 2 bytes: 640
    const size_t cluster = find({0x1F, 0x43, 0xB6, 0x75});
    const size_t codec = find({0x86, 0x85, 'V', '_', 'V', 'P', '8'});
    ASSERT_NE(width, std::string::npos);
    ASSERT_NE(cluster, std::string::npos);
    ASSERT_NE(codec, std::string::npos);

    std::vector<uint8_t> huge = good;
    huge[width + 2] = 0xff, huge[width + 3] = 0xff; // 65 535 wide
    std::vector<uint8_t> narrow = good;
    narrow[width + 2] = 0x01, narrow[width + 3] = 0x40; // 320 wide, frames of 640
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(cluster + 200));
    std::vector<uint8_t> garbage(good.begin(), good.begin() + static_cast<long>(cluster));
    garbage.insert(garbage.end(), 4000, 0xA5);
    std::vector<uint8_t> h264 = good;
    std::copy_n("V_MPG", 5, h264.begin() + static_cast<long>(codec + 2));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message; // a part of the error
    };
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"a 65535 wide track", huge, "4096"},
        {"frames larger than their track", narrow, "in a track of 320 x 360"},
        {"a truncated cluster", truncated, "end"},
        {"garbage after the header", garbage, ""},
        {"not VP8 or VP9", h264, "neither VP8 nor VP9"},
        {"not WebM at all", std::vector<uint8_t>(64, 0x00), ""},
    };
    std::vector<std::string> traced;
    const rt::TraceSink old = rt::setTraceSink([&](const std::string& line) { traced.push_back(line); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        traced.clear();
        Ref<WebmPlayer> player = make<WebmPlayer>();
        EXPECT_FALSE(player->fuck(WebmIoFile::fromBytes(c.bytes, c.what), false));
        EXPECT_FALSE(player->opened());
        EXPECT_EQ(player->bitmapData, nullptr);
        EXPECT_NE(player->error().find(c.message), std::string::npos) << player->error();
        EXPECT_FALSE(traced.empty()) << "the failure is traced";
        player->play();
        player->restart();
        player->update();
        EXPECT_FALSE(player->playing());
    }
    rt::setTraceSink(old);

    const Ref<WebmIoFile> missing = make<WebmIoFile>((kBuild / "no-such.webm").string());
    EXPECT_FALSE(missing->ok());
    EXPECT_TRUE(missing->bytes().empty());
}
