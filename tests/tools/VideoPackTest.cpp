// The pack's videos read back with libavformat and libavcodec: container, codecs, size, frame
// rate and duration as the generator wrote them, and the four blocks (red, green, blue, white
// quadrants) the players' tests look for on the first frame of the clips that open on them,
// and the credits roll's lines passing between the two figures in its bottom corners.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tests/support/VideoPicture.h"

namespace {

const std::filesystem::path kBuildDir = TUVOLO_BUILD_DIR;

struct VideoCase {
    const char* path; // relative to the build folder
    bool mp4;         // else WebM
    AVCodecID codec;
    int width, height;
    double seconds;
    bool sound; // an AAC track, MP4 only
    bool blocks;
};

void PrintTo(const VideoCase& c, std::ostream* os) {
    *os << c.path;
}

const VideoCase kVideos[] = {
    {"assets/videos/loidcutscene.mp4", true, AV_CODEC_ID_H264, 1280, 720, 6, true, false},
    {"assets/videos/endurancecutscene.mp4", true, AV_CODEC_ID_H264, 1280, 720, 6, true, false},
    {"assets/videos/vocacutscene.mp4", true, AV_CODEC_ID_H264, 1280, 720, 6, true, false},
    {"assets/videos/creditsend.mp4", true, AV_CODEC_ID_H264, 1280, 720, 8, true, false},
    {"assets/videos/tenvar.mp4", true, AV_CODEC_ID_H264, 1280, 720, 3, true, true},
    {"assets/videos/daWeirdVid/dontDelete.webm", false, AV_CODEC_ID_VP8, 640, 360, 2, false, true},
    // Not in the pack: the WebM player's 1280 × 720 VP9 test clip.
    {"test-media/vp9-1280x720.webm", false, AV_CODEC_ID_VP9, 1280, 720, 1, false, true},
};

using testsupport::CodecCloser;
using testsupport::FrameFree;
using testsupport::InputCloser;
using testsupport::PacketFree;
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

Input open(const std::filesystem::path& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    Input input(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) return nullptr;
    return input;
}

std::string head(const std::filesystem::path& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// BT.601 studio range, the matrix the generator writes with.
struct Rgb {
    int r, g, b;
};
Rgb rgbAt(const AVFrame* f, int x, int y) {
    const double Y = f->data[0][y * f->linesize[0] + x] - 16.0;
    const double U = f->data[1][(y / 2) * f->linesize[1] + x / 2] - 128.0;
    const double V = f->data[2][(y / 2) * f->linesize[2] + x / 2] - 128.0;
    const auto clamp = [](double v) {
        return static_cast<int>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
    };
    return {clamp(1.164 * Y + 1.596 * V), clamp(1.164 * Y - 0.392 * U - 0.813 * V),
            clamp(1.164 * Y + 2.017 * U)};
}

class VideoPackTest : public ::testing::TestWithParam<VideoCase> {};

TEST_P(VideoPackTest, ReadsBackAsWritten) {
    const VideoCase& c = GetParam();
    const std::filesystem::path path = kBuildDir / c.path;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const std::string start = head(path, 64);
    if (c.mp4)
        EXPECT_EQ(start.substr(4, 4), "ftyp");
    else // an EBML header whose document type is "webm", not "matroska"
        EXPECT_NE(start.find("\x42\x82\x84webm"), std::string::npos);

    const Input input = open(path);
    ASSERT_TRUE(input) << "libavformat cannot read " << path;
    EXPECT_NE(std::string(input->iformat->name).find(c.mp4 ? "mp4" : "webm"), std::string::npos)
        << input->iformat->name;
    EXPECT_EQ(input->nb_streams, c.sound ? 2u : 1u);
    const int videoIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(videoIndex, 0);
    const AVStream* video = input->streams[videoIndex];
    EXPECT_EQ(video->codecpar->codec_id, c.codec);
    EXPECT_EQ(video->codecpar->width, c.width);
    EXPECT_EQ(video->codecpar->height, c.height);
    EXPECT_EQ(video->codecpar->format, AV_PIX_FMT_YUV420P);
    EXPECT_NEAR(av_q2d(video->avg_frame_rate), 24.0, 0.01);
    EXPECT_NEAR(static_cast<double>(input->duration) / AV_TIME_BASE, c.seconds, 0.05);

    const AVStream* sound = nullptr;
    if (c.sound) {
        const int soundIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        ASSERT_GE(soundIndex, 0);
        sound = input->streams[soundIndex];
        EXPECT_EQ(sound->codecpar->codec_id, AV_CODEC_ID_AAC);
        EXPECT_EQ(sound->codecpar->sample_rate, 44100);
        EXPECT_EQ(sound->codecpar->ch_layout.nb_channels, 2);
    }

    // Every picture is one packet (no hidden frames), so the packets count the frames; the
    // sound's packets add up to the pictures' length.
    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    int pictures = 0;
    std::int64_t soundDuration = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == videoIndex) ++pictures;
        if (sound && packet->stream_index == sound->index) soundDuration += packet->duration;
        av_packet_unref(packet.get());
    }
    EXPECT_EQ(pictures, static_cast<int>(std::lround(c.seconds * 24)));
    if (sound) {
        EXPECT_NEAR(static_cast<double>(soundDuration) * av_q2d(sound->time_base), c.seconds, 0.05);
    }
}

// Decodes the video's pictures in the order they are shown, handing each to `picture` until it
// returns false; the number handed over, or -1 when no decoder opens.
int decodePictures(AVFormatContext* input, const std::function<bool(const AVFrame&)>& picture) {
    const int videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) return -1;
    const AVCodecParameters* parameters = input->streams[videoIndex]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder) return -1;
    const std::unique_ptr<AVCodecContext, CodecCloser> context(avcodec_alloc_context3(decoder));
    if (!context || avcodec_parameters_to_context(context.get(), parameters) < 0) return -1;
    context->thread_count = 1;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) return -1;

    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    int count = 0;
    bool more = true;
    const auto drain = [&] {
        while (more && avcodec_receive_frame(context.get(), frame.get()) >= 0) {
            ++count;
            more = picture(*frame);
        }
    };
    while (more && av_read_frame(input, packet.get()) >= 0) {
        if (packet->stream_index == videoIndex) {
            EXPECT_GE(avcodec_send_packet(context.get(), packet.get()), 0);
            drain();
        }
        av_packet_unref(packet.get());
    }
    if (more) { // an encoder that holds frames back gives them on flushing
        avcodec_send_packet(context.get(), nullptr);
        drain();
    }
    return count;
}

TEST_P(VideoPackTest, OpensOnTheFourBlocks) {
    const VideoCase& c = GetParam();
    if (!c.blocks) GTEST_SKIP() << "a scene, no test pattern";
    const Input input = open(kBuildDir / c.path);
    ASSERT_TRUE(input);
    const std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    const bool decoded = decodePictures(input.get(), [&](const AVFrame& first) {
                             EXPECT_GE(av_frame_ref(frame.get(), &first), 0);
                             return false;
                         }) == 1;
    ASSERT_TRUE(decoded);
    ASSERT_EQ(frame->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(frame->pts, 0) << "the first frame decoded is not the first shown";

    // A quarter of the way into each quadrant from its corner, and its centre: red, green,
    // blue, white, left to right and top to bottom.
    const Rgb expected[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    const int w = frame->width, h = frame->height;
    for (int q = 0; q < 4; ++q) {
        const int x0 = (q % 2) * w / 2, y0 = (q / 2) * h / 2;
        for (const auto& [fx, fy] : {std::pair{0.25, 0.25}, std::pair{0.5, 0.5}, std::pair{0.75, 0.75}}) {
            const int x = x0 + static_cast<int>(fx * w / 2), y = y0 + static_cast<int>(fy * h / 2);
            const Rgb got = rgbAt(frame.get(), x, y);
            EXPECT_NEAR(got.r, expected[q].r, 12) << "quadrant " << q << " at " << x << "," << y;
            EXPECT_NEAR(got.g, expected[q].g, 12) << "quadrant " << q << " at " << x << "," << y;
            EXPECT_NEAR(got.b, expected[q].b, 12) << "quadrant " << q << " at " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pack, VideoPackTest, ::testing::ValuesIn(kVideos), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.path; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

} // namespace

// The roll scrolls up between the lead and the dancer, who stand in the bottom corners. Over
// every picture, the columns where anything but the background shows in the figures' rows (the
// lower third) fall into three runs apart from each other and from the screen's sides: the
// lead, the lines and the dancer. A line that ran behind a figure or off a side would join two
// runs or touch a side.
TEST(CreditsVideo, LinesPassBetweenTheFigures) {
    const Input input = open(kBuildDir / "assets/videos/creditsend.mp4");
    ASSERT_TRUE(input);
    std::vector<bool> drawn;
    const int pictures = decodePictures(input.get(), [&](const AVFrame& f) {
        drawn.resize(static_cast<std::size_t>(f.width));
        for (int y = f.height * 2 / 3; y < f.height; y += 2) {
            const Rgb bare = rgbAt(&f, 0, y); // the background's gradient runs top to bottom
            for (int x = 1; x < f.width; ++x) {
                const Rgb p = rgbAt(&f, x, y);
                if (std::abs(p.r - bare.r) + std::abs(p.g - bare.g) + std::abs(p.b - bare.b) > 40)
                    drawn[static_cast<std::size_t>(x)] = true;
            }
        }
        return true;
    });
    ASSERT_GT(pictures, 0);

    // Runs of drawn columns; a gap narrower than kGap (between two letters, say) joins them.
    constexpr int kGap = 16;
    std::vector<std::pair<int, int>> runs; // first and last column
    for (int x = 0; x < static_cast<int>(drawn.size()); ++x) {
        if (!drawn[static_cast<std::size_t>(x)]) continue;
        if (!runs.empty() && x - runs.back().second <= kGap)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    std::string shown;
    for (const auto& [first, last] : runs)
        shown += " " + std::to_string(first) + ".." + std::to_string(last);
    ASSERT_EQ(runs.size(), 3u) << "drawn columns:" << shown;
    EXPECT_GT(runs.front().first, kGap) << "the lead touches the left side:" << shown;
    EXPECT_LT(runs.back().second, static_cast<int>(drawn.size()) - kGap)
        << "the dancer touches the right side:" << shown;
    EXPECT_NEAR((runs[1].first + runs[1].second) / 2.0, drawn.size() / 2.0, 8)
        << "the lines are off centre:" << shown;
}
