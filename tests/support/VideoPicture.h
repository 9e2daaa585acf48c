#pragma once
// One picture of a video, decoded with libavcodec on the calling thread: a test that shows a
// video on a screen hands the screen a picture it chose, whatever a real-time player would have
// decoded, dropped or shown by the time of the shot. Pictures are counted in the order they are
// shown, from 0; the colours are those of a limited-range BT.601 video (as the pack's are),
// with each chroma sample covering its 2×2 pixels.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace testsupport {

// What frees each of libav's objects, for its unique_ptr.
struct InputCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

struct VideoPicture {
    int width = 0, height = 0;
    int64_t pts = -1;          // in the stream's time base
    std::vector<uint32_t> rgb; // 0xRRGGBB, row after row
    std::string error;         // why there is no picture
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

inline VideoPicture decodeVideoPicture(const std::string& path, int number) {
    VideoPicture out;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        out.error = "cannot open " + path;
        return out;
    }
    const std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        out.error = "no streams in " + path;
        return out;
    }
    const int videoIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex < 0) {
        out.error = "no video in " + path;
        return out;
    }
    const AVCodecParameters* parameters = input->streams[videoIndex]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    const std::unique_ptr<AVCodecContext, CodecCloser> context(decoder ? avcodec_alloc_context3(decoder)
                                                                       : nullptr);
    if (!context || avcodec_parameters_to_context(context.get(), parameters) < 0) {
        out.error = "no decoder for " + path;
        return out;
    }
    context->thread_count = 1;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) {
        out.error = "the decoder does not open for " + path;
        return out;
    }

    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    int shown = 0;
    bool found = false;
    const auto drain = [&] {
        while (!found && avcodec_receive_frame(context.get(), frame.get()) >= 0)
            found = shown++ == number;
    };
    while (!found && av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == videoIndex && avcodec_send_packet(context.get(), packet.get()) >= 0)
            drain();
        av_packet_unref(packet.get());
    }
    if (!found) { // a decoder that holds pictures back gives them on flushing
        avcodec_send_packet(context.get(), nullptr);
        drain();
    }
    if (!found) {
        out.error = path + " has " + std::to_string(shown) + " pictures";
        return out;
    }
    if (frame->format != AV_PIX_FMT_YUV420P) {
        out.error = path + " is not in planar 4:2:0";
        return out;
    }

    out.width = frame->width;
    out.height = frame->height;
    out.pts = frame->pts;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height);
    const auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const int c = frame->data[0][y * frame->linesize[0] + x] - 16;
            const int d = frame->data[1][(y / 2) * frame->linesize[1] + x / 2] - 128;
            const int e = frame->data[2][(y / 2) * frame->linesize[2] + x / 2] - 128;
            const uint32_t r = clamp((298 * c + 409 * e + 128) >> 8);
            const uint32_t g = clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
            const uint32_t b = clamp((298 * c + 516 * d + 128) >> 8);
            out.rgb[static_cast<size_t>(y) * out.width + x] = r << 16 | g << 8 | b;
        }
    return out;
}

} // namespace testsupport
