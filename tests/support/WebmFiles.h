#pragma once
// WebM files made in memory for the player's tests and benchmark: small clips encoded here
// with libvpx, a container around any frames at any times, and the rewrites of a VP9 frame
// that hostile files are made of (a stated size, several frames in one block).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

namespace testsupport::webm {

struct Frame {
    std::vector<uint8_t> bytes;
    double ms;
};

inline void putId(std::vector<uint8_t>& out, uint32_t id) {
    for (int shift = 24; shift >= 0; shift -= 8)
        if ((id >> shift) != 0) out.push_back(static_cast<uint8_t>(id >> shift));
}
inline std::vector<uint8_t> element(uint32_t id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    putId(out, id);
    out.push_back(0x01); // an eight-byte size
    for (int shift = 48; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(body.size()) >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
inline std::vector<uint8_t> uintElement(uint32_t id, uint64_t value) {
    std::vector<uint8_t> body;
    for (int shift = 56; shift >= 0; shift -= 8)
        body.push_back(static_cast<uint8_t>(value >> shift));
    return element(id, body);
}
inline std::vector<uint8_t> textElement(uint32_t id, const std::string& text) {
    return element(id, std::vector<uint8_t>(text.begin(), text.end()));
}
inline std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A WebM file of one video track ("V_VP8" or "V_VP9") holding the frames at their times in
// milliseconds; a cluster holds up to 4096 frames of the same time.
inline std::vector<uint8_t> makeWebm(const std::string& codec, int width, int height,
                                     const std::vector<Frame>& frames) {
    std::vector<uint8_t> segment = join(
        {element(0x1549A966, uintElement(0x2AD7B1, 1000000)),
         element(0x1654AE6B,
                 element(0xAE,
                         join({uintElement(0xD7, 1), uintElement(0x73C5, 1), uintElement(0x83, 1),
                               textElement(0x86, codec),
                               element(0xE0, join({uintElement(0xB0, static_cast<uint64_t>(width)),
                                                   uintElement(0xBA, static_cast<uint64_t>(height))}))})))});
    for (size_t first = 0; first < frames.size();) {
        std::vector<uint8_t> body = uintElement(0xE7, static_cast<uint64_t>(frames[first].ms));
        size_t end = first;
        for (; end < frames.size() && end - first < 4096 && frames[end].ms == frames[first].ms; ++end) {
            std::vector<uint8_t> block = {0x81, 0x00, 0x00, 0x80};
            block.insert(block.end(), frames[end].bytes.begin(), frames[end].bytes.end());
            const auto simpleBlock = element(0xA3, block);
            body.insert(body.end(), simpleBlock.begin(), simpleBlock.end());
        }
        const auto cluster = element(0x1F43B675, body);
        segment.insert(segment.end(), cluster.begin(), cluster.end());
        first = end;
    }
    return join(
        {element(0x1A45DFA3, join({uintElement(0x4286, 1), uintElement(0x42F7, 1), uintElement(0x42F2, 4),
                                   uintElement(0x42F3, 8), textElement(0x4282, "webm"),
                                   uintElement(0x4287, 2), uintElement(0x4285, 2)})),
         element(0x18538067, segment)});
}

// The first `count` frames of a width × height clip whose picture drifts a little each frame,
// encoded with libvpx (one keyframe, then inter frames, no hidden frames); empty on failure.
inline std::vector<std::vector<uint8_t>> encode(bool vp9, int width, int height, int count) {
    vpx_codec_iface_t* iface = vp9 ? vpx_codec_vp9_cx() : vpx_codec_vp8_cx();
    vpx_codec_enc_cfg_t cfg;
    if (vpx_codec_enc_config_default(iface, &cfg, 0) != VPX_CODEC_OK) return {};
    cfg.g_w = static_cast<unsigned>(width);
    cfg.g_h = static_cast<unsigned>(height);
    cfg.g_timebase = {1, 24};
    cfg.g_threads = 1;
    cfg.g_lag_in_frames = 0;
    cfg.rc_target_bitrate = 500;
    cfg.kf_mode = VPX_KF_DISABLED;
    cfg.kf_max_dist = 1u << 30;
    vpx_codec_ctx_t ctx;
    if (vpx_codec_enc_init(&ctx, iface, &cfg, 0) != VPX_CODEC_OK) return {};
    vpx_codec_control(&ctx, VP8E_SET_CPUUSED, vp9 ? 8 : 16);
    vpx_image_t image;
    vpx_img_alloc(&image, VPX_IMG_FMT_I420, static_cast<unsigned>(width), static_cast<unsigned>(height), 1);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i <= count; ++i) {
        vpx_image_t* in = i < count ? &image : nullptr; // null drains the encoder
        if (in)
            for (int plane = 0; plane < 3; ++plane) {
                const int w = plane ? (width + 1) / 2 : width, h = plane ? (height + 1) / 2 : height;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        in->planes[plane][y * in->stride[plane] + x] =
                            static_cast<uint8_t>(plane ? 128 + 8 * plane : x * 4 + y * 2 + i * 3);
            }
        if (vpx_codec_encode(&ctx, in, i, 1, 0, VPX_DL_REALTIME) != VPX_CODEC_OK) break;
        vpx_codec_iter_t iter = nullptr;
        while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data(&ctx, &iter))
            if (pkt->kind == VPX_CODEC_CX_FRAME_PKT) {
                const auto* data = static_cast<const uint8_t*>(pkt->data.frame.buf);
                frames.emplace_back(data, data + pkt->data.frame.sz);
            }
    }
    vpx_img_free(&image);
    vpx_codec_destroy(&ctx);
    if (frames.size() != static_cast<size_t>(count)) return {};
    return frames;
}

// A VP9 inter frame (profile 0, shown, not error resilient, its size taken from a reference)
// rewritten to state its own size instead: the size follows the three reference indices, at
// bit 30.
inline std::vector<uint8_t> withStatedSize(const std::vector<uint8_t>& frame, int width, int height) {
    auto bit = [&](size_t i) { return (frame[i / 8] >> (7 - i % 8)) & 1; };
    std::vector<int> bits;
    for (size_t i = 0; i < 30; ++i)
        bits.push_back(bit(i));
    bits.insert(bits.end(), {0, 0, 0}); // no reference has the size
    for (const int side : {width - 1, height - 1})
        for (int k = 15; k >= 0; --k)
            bits.push_back((side >> k) & 1);
    for (size_t i = 31; i < frame.size() * 8; ++i)
        bits.push_back(bit(i));
    std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        out[i / 8] |= static_cast<uint8_t>(bits[i] << (7 - i % 8));
    return out;
}

// VP9 frames in one block: with a superframe index after them (four-byte sizes), or, without
// one, just one after the other.
inline std::vector<uint8_t> superframe(const std::vector<std::vector<uint8_t>>& frames, bool index = true) {
    std::vector<uint8_t> out;
    for (const auto& f : frames)
        out.insert(out.end(), f.begin(), f.end());
    if (!index) return out;
    const auto marker = static_cast<uint8_t>(0xc0 | 3 << 3 | (frames.size() - 1));
    out.push_back(marker);
    for (const auto& f : frames)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<uint8_t>(f.size() >> shift));
    out.push_back(marker);
    return out;
}

} // namespace testsupport::webm
