#pragma once
// Finds the first video track of a WebM file and where each of its frames lies, with its
// time, using libwebm's callback parser over the bytes in memory. Audio and other tracks are
// skipped. Every size read from the file is checked against the bytes that are there before
// it is believed, so a hostile file is refused with a message, never followed.

#include <cstdint>
#include <string>
#include <vector>

namespace webmplayer {

enum class VideoCodec { VP8, VP9 };

struct WebmFrame {
    uint64_t offset = 0; // into the file's bytes
    uint64_t size = 0;
    double timeMs = 0; // from the start of the video; never earlier than the frame before
};

struct WebmTrack {
    VideoCodec codec = VideoCodec::VP8;
    int width = 0, height = 0;
    std::vector<WebmFrame> frames;
    double durationMs = 0; // the time the last frame stays on screen ends
};

class WebmDemuxer {
public:
    static constexpr int kMaxSide = 4096;
    static constexpr size_t kMaxFrames = 1u << 20;

    // The track, or false with the reason in error.
    static bool read(const std::vector<uint8_t>& bytes, WebmTrack& track, std::string& error);
};

} // namespace webmplayer
