#include "platform/webm/VpxDecoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <vpx/vpx_frame_buffer.h>

namespace webmplayer {

// ---- frame buffers

// The buffers libvpx's VP9 decoder decodes into. It asks for one whenever a frame needs a
// picture; a request past the limit fails the frame.
struct VpxDecoder::FramePool {
    struct Buffer {
        std::unique_ptr<uint8_t[]> data;
        size_t size = 0;
        bool used = false;
    };
    size_t limit = 0;
    size_t held = 0, peak = 0;
    size_t refused = 0; // the size of the last request refused
    std::vector<Buffer> buffers;

    static int get(void* priv, size_t minSize, vpx_codec_frame_buffer_t* fb) {
        auto& pool = *static_cast<FramePool*>(priv);
        if (minSize > pool.limit) {
            pool.refused = minSize;
            return -1;
        }
        Buffer* free = nullptr;
        for (Buffer& b : pool.buffers)
            if (!b.used && (!free || b.size >= minSize)) free = &b;
        if (!free) {
            // libvpx holds a fixed number of buffers; more requests than that are a fault.
            if (pool.buffers.size() >= kMaxBuffers) return -1;
            free = &pool.buffers.emplace_back();
        }
        if (free->size < minSize) {
            pool.held -= free->size;
            free->data.reset();
            free->size = 0;
            // libvpx reads a picture's borders before writing them: the bytes start zeroed.
            free->data.reset(new (std::nothrow) uint8_t[minSize]());
            if (!free->data) return -1;
            free->size = minSize;
            pool.held += minSize;
            pool.peak = std::max(pool.peak, pool.held);
        }
        free->used = true;
        fb->data = free->data.get();
        fb->size = free->size;
        fb->priv = free->data.get();
        return 0;
    }

    static int release(void* priv, vpx_codec_frame_buffer_t* fb) {
        auto& pool = *static_cast<FramePool*>(priv);
        for (Buffer& b : pool.buffers)
            if (b.data.get() == fb->priv) b.used = false;
        return 0;
    }

    static constexpr size_t kMaxBuffers = 64;
};

size_t VpxDecoder::frameBufferLimit(int width, int height) {
    // libvpx's layout: sides rounded up to 8, a border on every side (the encoder's 160 is the
    // widest libvpx uses), rows padded to 32 bytes; three full planes at two bytes a sample
    // cover 4:4:4 at high bit depth, and a little more for alignment.
    constexpr uint64_t border = 160;
    const uint64_t w = (static_cast<uint64_t>(std::max(width, 1)) + 7) & ~uint64_t(7);
    const uint64_t h = (static_cast<uint64_t>(std::max(height, 1)) + 7) & ~uint64_t(7);
    const uint64_t stride = (w + 2 * border + 31) & ~uint64_t(31);
    const uint64_t plane = (h + 2 * border) * stride + 1024;
    return static_cast<size_t>(2 * 3 * plane + 1024);
}

size_t VpxDecoder::frameBufferPeak() const {
    return pool_ ? pool_->peak : 0;
}

// ---- decoding

VpxDecoder::VpxDecoder() = default;

VpxDecoder::~VpxDecoder() {
    close();
}

bool VpxDecoder::open(VideoCodec codec, int width, int height, std::string& error) {
    close();
    auto* ctx = new vpx_codec_ctx_t{};
    vpx_codec_dec_cfg_t cfg{};
    cfg.threads = 1;
    vpx_codec_iface_t* iface = codec == VideoCodec::VP8 ? vpx_codec_vp8_dx() : vpx_codec_vp9_dx();
    if (vpx_codec_dec_init(ctx, iface, &cfg, 0) != VPX_CODEC_OK) {
        error = std::string("the decoder did not start: ") + vpx_codec_error(ctx);
        delete ctx;
        return false;
    }
    auto pool = std::make_unique<FramePool>();
    pool->limit = frameBufferLimit(width, height);
    // VP8 states its size in keyframes only, which decode() checks before decoding; VP9 may
    // state one in any frame, so its buffers are ours.
    if (codec == VideoCodec::VP9 &&
        vpx_codec_set_frame_buffer_functions(ctx, &FramePool::get, &FramePool::release, pool.get()) !=
            VPX_CODEC_OK) {
        error = std::string("the decoder did not start: ") + vpx_codec_error(ctx);
        vpx_codec_destroy(ctx);
        delete ctx;
        return false;
    }
    ctx_ = ctx;
    pool_ = std::move(pool);
    codec_ = codec;
    slots_ = {};
    return true;
}

void VpxDecoder::close() {
    if (!ctx_) return;
    vpx_codec_destroy(ctx_);
    delete ctx_;
    ctx_ = nullptr;
    picture_ = nullptr;
    pool_.reset();
}

bool VpxDecoder::isKeyframe(VideoCodec codec, const uint8_t* data, size_t size) {
    if (!data || size == 0 || size > UINT32_MAX) return false;
    vpx_codec_stream_info_t info{};
    info.sz = sizeof(info);
    vpx_codec_iface_t* iface = codec == VideoCodec::VP8 ? vpx_codec_vp8_dx() : vpx_codec_vp9_dx();
    return vpx_codec_peek_stream_info(iface, data, static_cast<unsigned>(size), &info) == VPX_CODEC_OK &&
           info.is_kf != 0;
}

size_t VpxDecoder::framesIn(VideoCodec codec, const uint8_t* data, size_t size) {
    if (codec != VideoCodec::VP9) return 1;
    Vp9Block index;
    std::string why;
    return readVp9Index(data, size, index, why) ? index.frames.size() : 1;
}

bool VpxDecoder::decode(const uint8_t* data, size_t size, size_t first, size_t count, int width, int height,
                        std::string& error) {
    picture_ = nullptr;
    if (!ctx_) {
        error = "the decoder is not open";
        return false;
    }
    if (!data || size == 0 || size > UINT32_MAX - 6) {
        error = "a frame is empty or too large";
        return false;
    }
    const std::string track = std::to_string(width) + " x " + std::to_string(height);
    auto wrongSize = [&](unsigned w, unsigned h) {
        error = "a frame of " + std::to_string(w) + " x " + std::to_string(h) + " in a track of " + track;
        return false;
    };
    auto failed = [&] {
        slots_ = {}; // the frames before the failing one may have filled slots
        if (pool_->refused) {
            error = "a frame is larger than its track of " + track + " (it asks for " +
                    std::to_string(pool_->refused >> 20) + " MiB of picture)";
            return false;
        }
        const char* detail = vpx_codec_error_detail(ctx_);
        error = std::string("a frame did not decode: ") + vpx_codec_error(ctx_) +
                (detail ? std::string(" (") + detail + ")" : "");
        return false;
    };
    auto takePicture = [&] {
        vpx_codec_iter_t iter = nullptr;
        while (const vpx_image_t* image = vpx_codec_get_frame(ctx_, &iter))
            picture_ = image;
    };
    pool_->refused = 0;
    if (codec_ == VideoCodec::VP8) {
        // VP8 states a size in keyframes alone, and one block is one frame.
        if (first != 0 || count == 0) {
            error = "a VP8 block holds one frame";
            return false;
        }
        vpx_codec_stream_info_t info{};
        info.sz = sizeof(info);
        if (vpx_codec_peek_stream_info(vpx_codec_vp8_dx(), data, static_cast<unsigned>(size), &info) ==
                VPX_CODEC_OK &&
            (info.w != 0 || info.h != 0) &&
            (info.w != static_cast<unsigned>(width) || info.h != static_cast<unsigned>(height)))
            return wrongSize(info.w, info.h);
        if (vpx_codec_decode(ctx_, data, static_cast<unsigned>(size), nullptr, 0) != VPX_CODEC_OK)
            return failed();
        takePicture();
        return true;
    }
    std::string why;
    if (!readVp9Index(data, size, frames_, why)) {
        error = "a frame did not decode: " + why;
        return false;
    }
    if (first >= frames_.frames.size() || count == 0) {
        error = "the block has no frame " + std::to_string(first + 1);
        return false;
    }
    const size_t end = first + std::min(count, frames_.frames.size() - first);
    Vp9Slots slots = slots_;
    for (size_t i = first; i < end; ++i) {
        Vp9Frame& f = frames_.frames[i];
        if (!readVp9Frame(data, slots, f, why)) {
            error = "a frame did not decode: " + why;
            return false;
        }
        if (f.size.width > width || f.size.height > height)
            return wrongSize(static_cast<unsigned>(f.size.width), static_cast<unsigned>(f.size.height));
    }
    for (size_t i = first; i < end; ++i) {
        // Each frame goes alone behind an index of one frame: without one libvpx would go on
        // to decode whatever follows the end of the frame as further frames, unread here.
        const Vp9Frame& f = frames_.frames[i];
        block_.assign(data + f.offset, data + f.offset + f.bytes);
        const uint8_t marker = 0xc0 | 3 << 3; // one frame, four bytes for its size
        block_.push_back(marker);
        for (int shift = 0; shift < 32; shift += 8)
            block_.push_back(static_cast<uint8_t>(f.bytes >> shift));
        block_.push_back(marker);
        // As for a whole superframe, only the last frame's picture shows (none if hidden).
        picture_ = nullptr;
        if (vpx_codec_decode(ctx_, block_.data(), static_cast<unsigned>(block_.size()), nullptr, 0) !=
            VPX_CODEC_OK)
            return failed();
        takePicture();
    }
    slots_ = slots;
    return true;
}

namespace {

// Fixed-point BT.601 limited-range factors, scaled by 2^16, as lookup tables.
struct YuvTables {
    std::array<int32_t, 256> y, rv, gu, gv, bu;
    YuvTables() {
        for (int i = 0; i < 256; ++i) {
            y[i] = 76309 * (i - 16);    // 1.164
            rv[i] = 104597 * (i - 128); // 1.596
            gu[i] = -25675 * (i - 128); // 0.392
            gv[i] = -53279 * (i - 128); // 0.813
            bu[i] = 132201 * (i - 128); // 2.017
        }
    }
};

inline uint32_t clampByte(int32_t v) {
    v >>= 16;
    return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace

bool VpxDecoder::toArgb(const vpx_image& picture, uint32_t* out, int width, int height, std::string& error) {
    if (picture.fmt != VPX_IMG_FMT_I420) {
        error = "the picture is not 8-bit 4:2:0";
        return false;
    }
    if (static_cast<int>(picture.d_w) != width || static_cast<int>(picture.d_h) != height) {
        error = "a picture of " + std::to_string(picture.d_w) + " x " + std::to_string(picture.d_h) +
                " in a track of " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    static const YuvTables t;
    const uint8_t* planeY = picture.planes[VPX_PLANE_Y];
    const uint8_t* planeU = picture.planes[VPX_PLANE_U];
    const uint8_t* planeV = picture.planes[VPX_PLANE_V];
    for (int row = 0; row < height; ++row) {
        const uint8_t* ys = planeY + static_cast<ptrdiff_t>(row) * picture.stride[VPX_PLANE_Y];
        const uint8_t* us = planeU + static_cast<ptrdiff_t>(row >> 1) * picture.stride[VPX_PLANE_U];
        const uint8_t* vs = planeV + static_cast<ptrdiff_t>(row >> 1) * picture.stride[VPX_PLANE_V];
        uint32_t* dst = out + static_cast<ptrdiff_t>(row) * width;
        // Two pixels share one chroma sample: its terms are looked up once per pair.
        for (int x = 0; x < width; x += 2) {
            const uint8_t u = us[x >> 1], v = vs[x >> 1];
            const int32_t r = t.rv[v], g = t.gu[u] + t.gv[v], b = t.bu[u];
            const int pair = x + 1 < width ? 2 : 1;
            for (int k = 0; k < pair; ++k) {
                const int32_t yy = t.y[ys[x + k]] + 32768;
                dst[x + k] =
                    0xff000000u | clampByte(yy + r) << 16 | clampByte(yy + g) << 8 | clampByte(yy + b);
            }
        }
    }
    return true;
}

} // namespace webmplayer
