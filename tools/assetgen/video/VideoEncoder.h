#pragma once
// Encodes drawn frames, and optionally a synthesised stereo track, into one video file in
// memory through libavcodec and libavformat.
//
// Every encoder runs on one thread with the bit-exact flags and fixed settings, and the
// muxers write no version strings, times or random ids, so the same frames and samples give
// the same bytes on every run.

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/assetgen/audio/Synth.h"

namespace assetgen::video {

enum class Codec {
    H264, // libx264, in MP4, with an AAC track when a sound track is given
    VP8,  // libvpx, in WebM
    VP9,  // libvpx-vp9, in WebM
};

struct VideoFormat {
    Codec codec;
    int width, height; // even
    int fps;
};

class VideoEncoder {
public:
    // A sound track is encoded only for H.264; it is cut or padded to the video's length.
    VideoEncoder(const VideoFormat& format, int frameCount, const audio::Track* sound = nullptr);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // The next frame: an opaque cairo ARGB32 surface of the format's size.
    void addFrame(cairo_surface_t* frame);
    // Flushes the encoders and returns the whole file; throws std::runtime_error when a frame
    // is missing or the libraries fail.
    std::vector<std::uint8_t> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace assetgen::video
