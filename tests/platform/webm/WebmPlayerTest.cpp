// The WebM player over the generated clips (the 640 × 360 VP8 placeholder, 2 s at 24 fps,
// and the 1280 × 720 VP9 test clip): size, frames and duration, the four coloured blocks of
// the first picture, playback on an injected clock with its events, and hostile files that
// must end in a clear error with the player left empty.

#include <gtest/gtest.h>

#include <algorithm>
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
#include "tests/support/LargestAllocation.h"
#include "tests/support/WebmFiles.h"

using webmplayer::WebmIoFile;
using webmplayer::WebmPlayer;
using namespace testsupport::webm;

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

namespace {

// The compressed frames of a clip, in order.
std::vector<std::vector<uint8_t>> framesOf(const std::string& path) {
    const std::vector<uint8_t> bytes = fileBytes(path);
    webmplayer::WebmTrack track;
    std::string why;
    if (!webmplayer::WebmDemuxer::read(bytes, track, why)) return {};
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& f : track.frames)
        frames.emplace_back(bytes.begin() + static_cast<long>(f.offset),
                            bytes.begin() + static_cast<long>(f.offset + f.size));
    return frames;
}

} // namespace

// Files whose frames come due many at once: one update decodes within its budget of frames
// and pixels, from the last keyframe due, and later updates catch up; a frame stating a size
// larger than its track, wherever it sits in its block, is refused before libvpx sets up
// anything for that size.
TEST(WebmPlayerTest, FramesDueAtOnceDecodeWithinBounds) {
    const auto vp8 = framesOf(kPlaceholder);
    const auto vp9 = framesOf(kVp9);
    ASSERT_EQ(vp8.size(), 48u);
    ASSERT_EQ(vp9.size(), 24u);
    const double frameMs = 1000.0 / 24;

    std::vector<Frame> sameKeyframe;
    for (int i = 0; i < 200; ++i)
        sameKeyframe.push_back({vp8[0], 0});
    // The placeholder's second keyframe, its 35 inter frames, and those twice more.
    std::vector<Frame> interFrames;
    for (int copy = 0; copy < 3; ++copy)
        for (size_t i = copy == 0 ? 12 : 13; i < vp8.size(); ++i)
            interFrames.push_back({vp8[i], 0});
    std::vector<Frame> longClip;
    for (int copy = 0; copy < 4; ++copy)
        for (size_t i = 0; i < vp8.size(); ++i)
            longClip.push_back({vp8[i], static_cast<double>(longClip.size()) * frameMs});
    // Tiny clips whose every frame is due at once.
    auto allAtZero = [](const std::vector<std::vector<uint8_t>>& frames) {
        std::vector<Frame> out;
        for (const auto& f : frames)
            out.push_back({f, 0});
        return out;
    };
    const auto tinyVp8 = allAtZero(encode(false, 2, 2, 1001));
    const auto tinyVp9 = allAtZero(encode(true, 16, 16, 301));
    ASSERT_EQ(tinyVp8.size(), 1001u);
    ASSERT_EQ(tinyVp9.size(), 301u);
    // Blocks of eight frames each (a superframe index after them), all due at once.
    auto inSuperframes = [](const std::vector<std::vector<uint8_t>>& frames) {
        std::vector<Frame> out;
        for (size_t first = 0; first < frames.size(); first += 8)
            out.push_back({superframe(std::vector<std::vector<uint8_t>>(
                               frames.begin() + static_cast<long>(first),
                               frames.begin() + static_cast<long>(std::min(first + 8, frames.size())))),
                           0});
        return out;
    };
    const auto tinySuperframes = inSuperframes(encode(true, 16, 16, 301));
    ASSERT_EQ(tinySuperframes.size(), 38u);
    const auto largeSuperframes = inSuperframes(encode(true, 1280, 720, 56));
    ASSERT_EQ(largeSuperframes.size(), 7u);
    const long largePerUpdate = static_cast<long>(WebmPlayer::kDecodePixelsPerUpdate / (1280 * 720));
    const auto huge = withStatedSize(vp9[2], 16384, 8192);
    const std::vector<Frame> hugeInterFrame = {{vp9[0], 0}, {withStatedSize(vp9[1], 16384, 8192), 40}};
    const std::vector<Frame> hugeInSuperframe = {{vp9[0], 0}, {superframe({vp9[1], huge}), 40}};
    const std::vector<Frame> hugeAfterFrame = {{vp9[0], 0}, {superframe({vp9[1], huge}, false), 40}};

    const long perUpdate = static_cast<long>(
        std::min(WebmPlayer::kDecodeFramesPerUpdate, WebmPlayer::kDecodePixelsPerUpdate / (640 * 360)));
    const long tinyPerUpdate = static_cast<long>(WebmPlayer::kDecodeFramesPerUpdate);
    const char* tooLarge = "a frame of 16384 x 8192 in a track of 1280 x 720";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        double atMs;
        long decoded;      // in the first update
        long shown;        // the frame on screen after it
        long caughtUp;     // after the updates that follow
        const char* error; // a part of the error, "" for none
    };
    const Case cases[] = {
        {"200 keyframes at 0 ms", makeWebm("V_VP8", 640, 360, sameKeyframe), 0, 1, 199, 199, ""},
        {"a keyframe and 105 inter frames at 0 ms", makeWebm("V_VP8", 640, 360, interFrames), 0, perUpdate,
         perUpdate, 105, ""},
        {"192 frames, far behind", makeWebm("V_VP8", 640, 360, longClip), 180 * frameMs + 1, 25, 180, 180,
         ""},
        {"1001 VP8 frames of 2 x 2 at 0 ms", makeWebm("V_VP8", 2, 2, tinyVp8), 0, tinyPerUpdate,
         tinyPerUpdate, 1000, ""},
        {"301 VP9 frames of 16 x 16 at 0 ms", makeWebm("V_VP9", 16, 16, tinyVp9), 0, tinyPerUpdate,
         tinyPerUpdate, 300, ""},
        // Each frame of a superframe counts against both bounds; a block the budget cannot
        // take whole is finished by the next update and shows then.
        {"38 blocks of eight 16 x 16 frames at 0 ms", makeWebm("V_VP9", 16, 16, tinySuperframes), 0,
         tinyPerUpdate, tinyPerUpdate / 8, 37, ""},
        {"7 blocks of eight 1280 x 720 frames at 0 ms", makeWebm("V_VP9", 1280, 720, largeSuperframes), 0,
         largePerUpdate, largePerUpdate / 8, 6, ""},
        {"an inter frame stating 16384 x 8192", makeWebm("V_VP9", 1280, 720, hugeInterFrame), 50, 1, 0, 0,
         tooLarge},
        {"that frame second in a superframe", makeWebm("V_VP9", 1280, 720, hugeInSuperframe), 50, 2, 0, 0,
         tooLarge},
        // libvpx would read on past the first frame's end; the block is one frame.
        {"that frame after another, without an index", makeWebm("V_VP9", 1280, 720, hugeAfterFrame), 50, 1, 1,
         1, ""},
    };
    std::vector<std::string> traced;
    const rt::TraceSink old = rt::setTraceSink([&](const std::string& line) { traced.push_back(line); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        ASSERT_TRUE(f.player->fuck(WebmIoFile::fromBytes(c.bytes, c.what), false)) << f.player->error();
        f.player->play();
        const size_t before = f.player->framesDecoded();
        {
            testsupport::LargestAllocation watch;
            f.at(c.atMs);
            if (watch.available()) {
                EXPECT_LT(watch.allocated(), 4u << 20) << "bytes allocated in one update";
            }
        }
        EXPECT_EQ(static_cast<long>(f.player->framesDecoded() - before), c.decoded) << f.player->error();
        EXPECT_EQ(f.player->currentFrame(), c.shown);
        for (int i = 0; i < 100 && f.player->playing(); ++i)
            f.at(c.atMs);
        EXPECT_EQ(f.player->currentFrame(), c.caughtUp);
        EXPECT_NE(f.player->error().find(c.error), std::string::npos) << f.player->error();
        if (*c.error) {
            EXPECT_FALSE(f.player->playing()) << "a refused frame stops playback";
        }
        EXPECT_LE(f.player->decoder().frameBufferPeak(),
                  webmplayer::VpxDecoder::frameBufferLimit(f.player->videoWidth(), f.player->videoHeight()));
    }
    rt::setTraceSink(old);

    // Starting from the last keyframe shows the same picture as decoding every frame.
    Fixture far, stepwise;
    ASSERT_TRUE(far.player->fuck(WebmIoFile::fromBytes(makeWebm("V_VP8", 640, 360, longClip), "far"), false));
    ASSERT_TRUE(stepwise.player->fuck(make<WebmIoFile>(kPlaceholder), false));
    far.player->play();
    stepwise.player->play();
    far.at(180 * frameMs + 1);
    for (int i = 1; i <= 36; ++i)
        stepwise.at(i * frameMs + 1);
    ASSERT_EQ(stepwise.player->currentFrame(), 36);
    EXPECT_EQ(stepwise.player->framesDecoded(), 37u);
    const auto& a = *far.player->bitmapData;
    const auto& b = *stepwise.player->bitmapData;
    EXPECT_TRUE(std::equal(a.pixels(), a.pixels() + 640 * 360, b.pixels()));
}
