#pragma once
// One libvpx decoder for a VP8 or VP9 stream, and the conversion of its I420 pictures to
// opaque ARGB (BT.601, limited range), row by row.
//
// A VP9 frame may state a new size in any frame, not only in a keyframe, or take one from a
// reference: each frame's header is read before libvpx sees it, and a frame larger than the
// track is refused there, before libvpx sets up anything for its size. As a second wall, the
// decoder's frame buffers come from our own pool, which refuses any buffer larger than a frame
// of the track's size needs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/webm/Vp9Block.h"
#include "platform/webm/WebmDemuxer.h"

struct vpx_codec_ctx;
struct vpx_image;

namespace webmplayer {

class VpxDecoder {
public:
    VpxDecoder();
    ~VpxDecoder();
    VpxDecoder(const VpxDecoder&) = delete;
    VpxDecoder& operator=(const VpxDecoder&) = delete;

    // A fresh decoder for a width × height track; false with the reason in error.
    bool open(VideoCodec codec, int width, int height, std::string& error);
    void close();
    bool isOpen() const { return ctx_ != nullptr; }

    // Decodes one compressed block of a width × height stream (a VP9 block may hold several
    // frames). A frame whose header states a larger size, or for VP8 another size, is refused
    // before the decoder sees it, so a hostile stream cannot make it allocate for any size.
    // picture() is then the shown picture, or null when the block shows none (a hidden
    // reference frame).
    bool decode(const uint8_t* data, size_t size, int width, int height, std::string& error) {
        return decode(data, size, 0, SIZE_MAX, width, height, error);
    }
    // The same for `count` of the block's frames from its frame `first` on (those before it
    // decoded by earlier calls), so that a block of many frames can be spread over several
    // calls; the headers of all of them are read before the decoder sees any.
    bool decode(const uint8_t* data, size_t size, size_t first, size_t count, int width, int height,
                std::string& error);
    const vpx_image* picture() const { return picture_; }

    // How many frames the block holds: those a VP9 superframe index lists (up to eight), else
    // one. A block whose index is damaged counts one; decoding refuses it.
    static size_t framesIn(VideoCodec codec, const uint8_t* data, size_t size);

    // Writes the picture into width × height ARGB pixels (stride: width); false when the
    // picture is not 8-bit I420 or not of that size.
    static bool toArgb(const vpx_image& picture, uint32_t* out, int width, int height, std::string& error);

    // Whether the compressed frame starts a new picture that needs no earlier one.
    static bool isKeyframe(VideoCodec codec, const uint8_t* data, size_t size);

    // The most bytes a VP9 frame buffer may take for a width × height track, in any of the
    // formats VP9 allows (4:4:4, high bit depth), with libvpx's borders and alignment.
    static size_t frameBufferLimit(int width, int height);
    // The most bytes the VP9 frame buffers held at once since open().
    size_t frameBufferPeak() const;

private:
    struct FramePool;
    vpx_codec_ctx* ctx_ = nullptr;
    std::unique_ptr<FramePool> pool_; // outlives ctx_, which borrows its buffers
    VideoCodec codec_ = VideoCodec::VP8;
    const vpx_image* picture_ = nullptr;
    Vp9Slots slots_{};           // the sizes in libvpx's VP9 reference slots; none after a failure
    std::vector<uint8_t> block_; // a VP9 frame given an index of its own
    Vp9Block frames_;
};

} // namespace webmplayer
