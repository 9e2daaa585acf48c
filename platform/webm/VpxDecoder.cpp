#include "platform/webm/VpxDecoder.h"

#include <array>
#include <cstdint>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

namespace webmplayer {

VpxDecoder::~VpxDecoder() {
    close();
}

bool VpxDecoder::open(VideoCodec codec, std::string& error) {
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
    ctx_ = ctx;
    codec_ = codec;
    return true;
}

void VpxDecoder::close() {
    if (!ctx_) return;
    vpx_codec_destroy(ctx_);
    delete ctx_;
    ctx_ = nullptr;
    picture_ = nullptr;
}

bool VpxDecoder::decode(const uint8_t* data, size_t size, int width, int height, std::string& error) {
    picture_ = nullptr;
    if (!ctx_) {
        error = "the decoder is not open";
        return false;
    }
    if (size > UINT32_MAX) {
        error = "a frame is too large";
        return false;
    }
    vpx_codec_stream_info_t info{};
    info.sz = sizeof(info);
    vpx_codec_iface_t* iface = codec_ == VideoCodec::VP8 ? vpx_codec_vp8_dx() : vpx_codec_vp9_dx();
    if (vpx_codec_peek_stream_info(iface, data, static_cast<unsigned>(size), &info) == VPX_CODEC_OK &&
        (info.w != 0 || info.h != 0) &&
        (info.w != static_cast<unsigned>(width) || info.h != static_cast<unsigned>(height))) {
        error = "a frame of " + std::to_string(info.w) + " x " + std::to_string(info.h) + " in a track of " +
                std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    if (vpx_codec_decode(ctx_, data, static_cast<unsigned>(size), nullptr, 0) != VPX_CODEC_OK) {
        const char* detail = vpx_codec_error_detail(ctx_);
        error = std::string("a frame did not decode: ") + vpx_codec_error(ctx_) +
                (detail ? std::string(" (") + detail + ")" : "");
        return false;
    }
    vpx_codec_iter_t iter = nullptr;
    // The last picture the frame gives is the one to show.
    while (const vpx_image_t* image = vpx_codec_get_frame(ctx_, &iter))
        picture_ = image;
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
