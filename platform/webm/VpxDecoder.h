#pragma once
// One libvpx decoder for a VP8 or VP9 stream, and the conversion of its I420 pictures to
// opaque ARGB (BT.601, limited range), row by row.

#include <cstdint>
#include <string>

#include "platform/webm/WebmDemuxer.h"

struct vpx_codec_ctx;
struct vpx_image;

namespace webmplayer {

class VpxDecoder {
public:
    VpxDecoder() = default;
    ~VpxDecoder();
    VpxDecoder(const VpxDecoder&) = delete;
    VpxDecoder& operator=(const VpxDecoder&) = delete;

    // A fresh decoder; false with the reason in error.
    bool open(VideoCodec codec, std::string& error);
    void close();
    bool isOpen() const { return ctx_ != nullptr; }

    // Decodes one compressed frame of a width × height stream. A frame whose own header
    // states another size is refused before the decoder sees it, so a hostile stream cannot
    // make it allocate pictures of any size. picture() is then the shown picture, or null
    // when the frame shows none (a hidden reference frame).
    bool decode(const uint8_t* data, size_t size, int width, int height, std::string& error);
    const vpx_image* picture() const { return picture_; }

    // Writes the picture into width × height ARGB pixels (stride: width); false when the
    // picture is not 8-bit I420 or not of that size.
    static bool toArgb(const vpx_image& picture, uint32_t* out, int width, int height, std::string& error);

private:
    vpx_codec_ctx* ctx_ = nullptr;
    VideoCodec codec_ = VideoCodec::VP8;
    const vpx_image* picture_ = nullptr;
};

} // namespace webmplayer
