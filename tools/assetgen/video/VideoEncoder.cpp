// Sections: memory output, codec set-up, colour conversion, encoding, finish.
#include "tools/assetgen/video/VideoEncoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace assetgen::video {

// ---- memory output ---------------------------------------------------------------------
// The MP4 muxer goes back to fill in sizes, so the output is a seekable byte vector. These
// types are members' types of the encoder's state, so they are not file-local.
struct MemoryFile {
    // The vector's size is the file's length. The position is kept apart from it and may lie
    // before the end or past it.
    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0;

    // AVIO write callback; opaque is the MemoryFile given to avio_alloc_context. It overwrites in
    // place and grows the vector only when the write passes the end: with 100 bytes held, 8 bytes
    // written at position 40 end at 48, so the length stays 100 and the position becomes 48.
    static int write(void* opaque, std::uint8_t* data, int size) {
        auto* file = static_cast<MemoryFile*>(opaque);
        if (size < 0) return AVERROR(EINVAL);
        const std::size_t end = static_cast<std::size_t>(file->position) + static_cast<std::size_t>(size);
        if (end > file->bytes.size()) file->bytes.resize(end);
        std::memcpy(file->bytes.data() + file->position, data, static_cast<std::size_t>(size));
        file->position = static_cast<std::int64_t>(end);
        return size;
    }
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* file = static_cast<MemoryFile*>(opaque);
        const auto size = static_cast<std::int64_t>(file->bytes.size());
        std::int64_t to;
        // AVSEEK_FORCE is a flag that may be combined with the mode; left in, it would send a
        // valid request to the default case. AVSEEK_SIZE asks for the length and must not move the
        // position.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            to = offset;
            break;
        case SEEK_CUR:
            to = file->position + offset;
            break;
        case SEEK_END:
            to = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        // A target past the end is accepted; the resize in the next write then fills the gap with
        // zeros.
        if (to < 0) return AVERROR(EINVAL);
        file->position = to;
        return to;
    }
};

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

namespace {

// FFmpeg calls report failure as a negative number, and some return a positive value on success,
// so the test is for the sign and not for zero.
void check(int result, const char* what) {
    if (result >= 0) return;
    char message[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(result, message, sizeof message);
    throw std::runtime_error(std::string("video: ") + what + ": " + message);
}

// ---- codec set-up ----------------------------------------------------------------------
void setOption(AVCodecContext* c, const char* name, const char* value) {
    // These are the codec's private options. With search flags of 0 a name the encoder lacks is an
    // error, so a misspelt or unsupported option throws here.
    check(av_opt_set(c->priv_data, name, value, 0), name);
}

// Returns an opened context that the caller must own. Settings have to be in place before
// avcodec_open2, which reads them and prepares the stream headers.
AVCodecContext* openVideo(const VideoFormat& f, bool globalHeader) {
    const char* name = f.codec == Codec::H264 ? "libx264" : f.codec == Codec::VP8 ? "libvpx" : "libvpx-vp9";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) throw std::runtime_error(std::string("video: no encoder ") + name);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) throw std::runtime_error("video: out of memory");
    c->width = f.width;
    c->height = f.height;
    // One tick per picture, which lets addFrame use the frame's index as its timestamp.
    c->time_base = {1, f.fps};
    c->framerate = {f.fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // These four tags convert nothing; they tell a player how to decode the samples. They must
    // change together with the coefficients in toYuv420, or the colours shift on playback.
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_SMPTE170M;
    c->color_trc = AVCOL_TRC_SMPTE170M;
    // At most two seconds between key frames, for example 48 pictures at 24 fps.
    c->gop_size = 2 * f.fps;
    c->thread_count = 1; // several threads would let timing decide the bits
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    // Puts the codec headers in the context's extradata instead of in the packets, as containers
    // such as MP4 require.
    if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    switch (f.codec) {
    case Codec::H264:
        setOption(c, "preset", "veryfast");
        setOption(c, "crf", "27");
        break;
    case Codec::VP8:
    case Codec::VP9:
        // No hidden reference frames and no look-ahead: every block of the file is one shown
        // frame, which keeps the game's own WebM reader simple.
        c->bit_rate = f.codec == Codec::VP8 ? 700000 : 1500000;
        // VP8's real-time mode picks its speed from the clock, so it would not give the same
        // bytes twice; its "good" mode at a fixed speed does. VP9's real-time speed is fixed.
        setOption(c, "deadline", f.codec == Codec::VP8 ? "good" : "realtime");
        setOption(c, "cpu-used", f.codec == Codec::VP8 ? "4" : "8");
        setOption(c, "lag-in-frames", "0");
        setOption(c, "auto-alt-ref", "0");
        if (f.codec == Codec::VP9) {
            setOption(c, "row-mt", "0");
            setOption(c, "tile-columns", "0");
        }
        break;
    }
    const int opened = avcodec_open2(c, codec, nullptr);
    // The context is freed before check throws, because no owner holds it yet; the error code
    // lives on in its own variable.
    if (opened < 0) avcodec_free_context(&c);
    check(opened, "opening the video encoder");
    return c;
}

AVCodecContext* openAudio(bool globalHeader) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw std::runtime_error("video: no AAC encoder");
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) throw std::runtime_error("video: out of memory");
    // Planar float: one plane per channel, which is why sendSound fills data[0] and data[1]
    // separately.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = audio::kRate;
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = 96000;
    c->time_base = {1, audio::kRate};
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(c, codec, nullptr);
    if (opened < 0) avcodec_free_context(&c);
    check(opened, "opening the AAC encoder");
    return c;
}

// ---- colour conversion ---------------------------------------------------------------------
// Opaque ARGB32 to 4:2:0 with the BT.601 studio-range matrix the streams are tagged with; the
// chroma of each 2 × 2 block is taken from the block's mean colour.
void toYuv420(cairo_surface_t* s, AVFrame* out) {
    // Finishes any pending cairo drawing before the pixels are read directly.
    cairo_surface_flush(s);
    const int w = out->width, h = out->height;
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const auto row = [&](int y) {
        // The stride counts bytes, so the offset is applied before the cast to 32-bit pixels.
        // ARGB32 is a native-endian word, so the shifts below hold on any byte order.
        return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    };
    for (int y = 0; y < h; ++y) { // plain loops over whole rows, which the compiler vectorises
        const std::uint32_t* px = row(y);
        std::uint8_t* luma = out->data[0] + static_cast<std::ptrdiff_t>(y) * out->linesize[0];
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = px[x];
            const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                      b = static_cast<int>(p & 0xFF);
            // The weights add up to 220 of 256, giving 16 to 235: black is (128 >> 8) + 16 = 16,
            // and white is (56228 >> 8) + 16 = 219 + 16 = 235.
            luma[x] = static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
    }
    // Reads rows and columns in pairs, so it relies on the even width and height that the
    // constructor enforces.
    for (int y = 0; y < h; y += 2) {
        const std::uint32_t* top = row(y);
        const std::uint32_t* bottom = row(y + 1);
        std::uint8_t* u = out->data[1] + static_cast<std::ptrdiff_t>(y / 2) * out->linesize[1];
        std::uint8_t* v = out->data[2] + static_cast<std::ptrdiff_t>(y / 2) * out->linesize[2];
        for (int x = 0; x < w / 2; ++x) {
            const std::uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            const auto sum = [&](int shift) {
                return static_cast<int>(((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) +
                                        ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF));
            };
            const int rs = sum(16), gs = sum(8), bs = sum(0);
            // The sums cover four pixels, so the shift by 10 divides by 256 and by 4 at once, and
            // 512 rounds. Each row of weights adds up to zero, so greys give 128. Pure red has rs
            // = 1020, which gives u = -38 + 128 = 90 and v = 112 + 128 = 240.
            u[x] = static_cast<std::uint8_t>(((-38 * rs - 74 * gs + 112 * bs + 512) >> 10) + 128);
            v[x] = static_cast<std::uint8_t>(((112 * rs - 94 * gs - 18 * bs + 512) >> 10) + 128);
        }
    }
}

} // namespace

// ---- encoding ------------------------------------------------------------------------------
struct VideoEncoder::State {
    VideoFormat format;
    int frameCount = 0, framesAdded = 0;
    // The AVIO context keeps this member's address, so the State must not move while io exists; it
    // stays put on the heap behind state_.
    MemoryFile file;
    AVFormatContext* muxer = nullptr;
    AVIOContext* io = nullptr;
    std::unique_ptr<AVCodecContext, CodecDeleter> video, sound;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    std::unique_ptr<AVFrame, FrameDeleter> picture, samples;
    std::unique_ptr<AVPacket, PacketDeleter> packet{av_packet_alloc()};
    // A copy, so the caller's track need not outlive the constructor.
    audio::Track track;
    // Counted per channel. samplesSent is also the timestamp of the next sound frame.
    std::int64_t samplesSent = 0, samplesTotal = 0;
    bool finished = false;

    // The muxer goes first because it still points at io. The buffer is freed through io->buffer,
    // since the library may have replaced the one it was given. The codec contexts, frames and
    // packet follow through their own deleters.
    ~State() {
        if (muxer) avformat_free_context(muxer);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Hands every packet the encoder has ready to the muxer.
    void drain(AVCodecContext* c, AVStream* stream) {
        for (;;) {
            const int got = avcodec_receive_packet(c, packet.get());
            // Both are normal ends: EAGAIN means the encoder wants more input, EOF that it has
            // been flushed and is empty.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            check(got, "encoding");
            // The muxer may have chosen another time base when the header was written. WebM counts
            // milliseconds, so picture 1 at 24 fps becomes 42.
            av_packet_rescale_ts(packet.get(), c->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves it blank, so the same packet serves the next
            // round. The muxer holds packets back until it can order the streams by time.
            check(av_interleaved_write_frame(muxer, packet.get()), "muxing");
        }
    }

    // Encodes the sound up to `until` samples, in the encoder's frame size; the last frame
    // may be short.
    void sendSound(std::int64_t until) {
        if (!sound) return;
        until = std::min(until, samplesTotal);
        // The constructor sizes the buffer with the same fallback of 1024; the two must agree or
        // the loop below would write past the planes.
        const int frameSize = sound->frame_size > 0 ? sound->frame_size : 1024;
        // Whole frames are sent, so the sound may run ahead of `until`: with frames of 1024 and
        // `until` at 1837, two frames go out and samplesSent becomes 2048, provided the total
        // reaches that far.
        while (samplesSent < until) {
            const int n = static_cast<int>(std::min<std::int64_t>(frameSize, samplesTotal - samplesSent));
            // Encoders with a fixed frame size take a shorter frame only as the final one. With a
            // total of 2500, the last 452 samples wait until `until` reaches 2500.
            if (n < frameSize && until < samplesTotal) return; // the short one comes last
            // The encoder may still hold a reference to the previous frame's buffer; this gives a
            // private one before the samples are overwritten.
            check(av_frame_make_writable(samples.get()), "sound frame");
            samples->nb_samples = n;
            auto* left = reinterpret_cast<float*>(samples->data[0]);
            auto* right = reinterpret_cast<float*>(samples->data[1]);
            for (int i = 0; i < n; ++i) {
                const auto at = static_cast<std::size_t>(samplesSent + i);
                left[i] = at < track.size() ? track.left[at] : 0.0f;
                right[i] = at < track.size() ? track.right[at] : 0.0f;
            }
            samples->pts = samplesSent;
            check(avcodec_send_frame(sound.get(), samples.get()), "encoding sound");
            drain(sound.get(), soundStream);
            samplesSent += n;
        }
    }
};

// The order matters: the muxer comes first because its format decides the global-header flag, then
// the opened encoders and their streams, and the header last. If a step throws, state_ is already
// built, so its destructor releases what was made.
VideoEncoder::VideoEncoder(const VideoFormat& format, int frameCount, const audio::Track* sound)
    : state_(std::make_unique<State>()) {
    // The encoders' statistics would fill the build log; their errors still come through.
    av_log_set_level(AV_LOG_ERROR);
    State& s = *state_;
    if (format.width <= 0 || format.height <= 0 || format.width % 2 || format.height % 2 || format.fps <= 0 ||
        frameCount <= 0)
        throw std::runtime_error("video: bad format");
    s.format = format;
    s.frameCount = frameCount;
    const bool mp4 = format.codec == Codec::H264;
    check(avformat_alloc_output_context2(&s.muxer, nullptr, mp4 ? "mp4" : "webm", nullptr), "muxer");
    s.muxer->flags |= AVFMT_FLAG_BITEXACT;
    constexpr int kBuffer = 1 << 16;
    // Must come from av_malloc, because the AVIO context may free or reallocate it.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    if (!buffer) throw std::runtime_error("video: out of memory");
    s.io = avio_alloc_context(buffer, kBuffer, 1, &s.file, nullptr, &MemoryFile::write, &MemoryFile::seek);
    if (!s.io) {
        // No context took the buffer, so State's destructor could not reach it.
        av_free(buffer);
        throw std::runtime_error("video: out of memory");
    }
    s.muxer->pb = s.io;
    // Marks pb as the caller's, so the library leaves closing it to State.
    s.muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    const bool globalHeader = (s.muxer->oformat->flags & AVFMT_GLOBALHEADER) != 0;

    s.video.reset(openVideo(format, globalHeader));
    s.videoStream = avformat_new_stream(s.muxer, nullptr);
    if (!s.videoStream) throw std::runtime_error("video: out of memory");
    // Copies the codec headers too, so it has to follow the opening of the encoder.
    check(avcodec_parameters_from_context(s.videoStream->codecpar, s.video.get()), "stream parameters");
    s.videoStream->time_base = s.video->time_base;
    s.videoStream->avg_frame_rate = {format.fps, 1};

    if (mp4 && sound) {
        s.sound.reset(openAudio(globalHeader));
        s.soundStream = avformat_new_stream(s.muxer, nullptr);
        if (!s.soundStream) throw std::runtime_error("video: out of memory");
        check(avcodec_parameters_from_context(s.soundStream->codecpar, s.sound.get()), "stream parameters");
        s.soundStream->time_base = s.sound->time_base;
        s.track = *sound;
        // Widened to 64 bits and multiplied before dividing, so the product does not overflow an
        // int and only the final fraction is dropped.
        s.samplesTotal = static_cast<std::int64_t>(frameCount) * audio::kRate / format.fps;
        s.samples.reset(av_frame_alloc());
        if (!s.samples) throw std::runtime_error("video: out of memory");
        s.samples->format = AV_SAMPLE_FMT_FLTP;
        s.samples->sample_rate = audio::kRate;
        check(av_channel_layout_copy(&s.samples->ch_layout, &s.sound->ch_layout), "sound layout");
        // av_frame_get_buffer allocates by this count; sendSound may later lower it but must not
        // exceed it.
        s.samples->nb_samples = s.sound->frame_size > 0 ? s.sound->frame_size : 1024;
        check(av_frame_get_buffer(s.samples.get(), 0), "sound frame");
    }

    s.picture.reset(av_frame_alloc());
    if (!s.picture) throw std::runtime_error("video: out of memory");
    s.picture->format = AV_PIX_FMT_YUV420P;
    s.picture->width = format.width;
    s.picture->height = format.height;
    check(av_frame_get_buffer(s.picture.get(), 0), "picture");
    // Fixes the set of streams and their final time bases, which drain depends on.
    check(avformat_write_header(s.muxer, nullptr), "writing the header");
}

VideoEncoder::~VideoEncoder() = default;

// The pixels are converted during the call, so the caller may redraw the same surface for the next
// frame.
void VideoEncoder::addFrame(cairo_surface_t* frame) {
    State& s = *state_;
    if (s.finished || s.framesAdded >= s.frameCount) throw std::runtime_error("video: too many frames");
    if (cairo_image_surface_get_width(frame) != s.format.width ||
        cairo_image_surface_get_height(frame) != s.format.height ||
        cairo_image_surface_get_format(frame) != CAIRO_FORMAT_ARGB32)
        throw std::runtime_error("video: frame of the wrong size");
    // The encoder may still refer to the last picture's planes, so they must not be overwritten in
    // place.
    check(av_frame_make_writable(s.picture.get()), "picture");
    toYuv420(frame, s.picture.get());
    s.picture->pts = s.framesAdded;
    check(avcodec_send_frame(s.video.get(), s.picture.get()), "encoding video");
    s.drain(s.video.get(), s.videoStream);
    ++s.framesAdded;
    // The sound keeps pace with the pictures, so the muxer holds few packets back.
    s.sendSound(static_cast<std::int64_t>(s.framesAdded) * audio::kRate / s.format.fps);
}

// ---- finish --------------------------------------------------------------------------------
std::vector<std::uint8_t> VideoEncoder::finish() {
    State& s = *state_;
    if (s.finished) throw std::runtime_error("video: finished twice");
    if (s.framesAdded != s.frameCount) throw std::runtime_error("video: frames missing");
    // Set before the flush, so after a failure partway neither addFrame nor finish can run again
    // on half-closed encoders.
    s.finished = true;
    // A null frame starts draining; the drain that follows then runs to EOF instead of stopping at
    // EAGAIN.
    check(avcodec_send_frame(s.video.get(), nullptr), "flushing video");
    s.drain(s.video.get(), s.videoStream);
    if (s.sound) {
        // The last addFrame reaches the same total by the same formula, so this has work left only
        // if that call threw partway.
        s.sendSound(s.samplesTotal);
        check(avcodec_send_frame(s.sound.get(), nullptr), "flushing sound");
        s.drain(s.sound.get(), s.soundStream);
    }
    // Writes out the packets still held for interleaving and completes the container, for which
    // the MP4 muxer seeks back into the file.
    check(av_write_trailer(s.muxer), "writing the trailer");
    // Moves what is left in the AVIO buffer into file.bytes before the vector is handed over.
    avio_flush(s.io);
    return std::move(s.file.bytes);
}

} // namespace assetgen::video
