// VP9 blocks as the WebM player's decoder reads them before libvpx does. The input is a run of
// blocks, each a two-byte big-endian length and its bytes (the corpus starts with a keyframe),
// decoded in turn for a 64 × 64 track, every other one a frame at a time. Each block's reading
// keeps its frames inside the block with sizes of 1 .. 65536, or refuses it with a message; a
// frame larger than the track never reaches libvpx, whose frame buffers would otherwise be the
// ones to refuse it.

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/webm/Vp9Block.h"
#include "platform/webm/VpxDecoder.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int kSide = 64;
    webmplayer::VpxDecoder decoder;
    std::string error;
    fuzz::check(decoder.open(webmplayer::VideoCodec::VP9, kSide, kSide, error), "the decoder did not open");
    webmplayer::Vp9Slots slots{};
    size_t blocks = 0;
    for (size_t at = 0; at + 2 <= size;) {
        const size_t length =
            std::min<size_t>(size - at - 2, static_cast<size_t>(data[at] << 8 | data[at + 1]));
        const uint8_t* block = data + at + 2;
        at += 2 + length;

        webmplayer::Vp9Block read;
        std::string why;
        webmplayer::Vp9Slots after = slots;
        if (webmplayer::readVp9Block(block, length, after, read, why)) {
            fuzz::check(!read.frames.empty() && read.frames.size() <= 8, "a block of no frames or too many");
            for (const webmplayer::Vp9Frame& f : read.frames) {
                fuzz::check(f.bytes > 0 && f.offset <= length && f.bytes <= length - f.offset,
                            "a frame outside its block");
                fuzz::check(f.showExisting || (f.size.width >= 1 && f.size.width <= 65536 &&
                                               f.size.height >= 1 && f.size.height <= 65536),
                            "a frame size out of range");
            }
        } else {
            fuzz::check(!why.empty(), "a refused block has no message");
        }

        // Every other block goes to the decoder one frame at a time, as a player short of
        // budget gives it.
        error.clear();
        bool decoded = true;
        if (blocks++ % 2 == 0) {
            decoded = decoder.decode(block, length, kSide, kSide, error);
        } else {
            const size_t frames =
                webmplayer::VpxDecoder::framesIn(webmplayer::VideoCodec::VP9, block, length);
            fuzz::check(frames >= 1 && frames <= 8, "a block of no frames or too many");
            for (size_t i = 0; i < frames && decoded; ++i)
                decoded = decoder.decode(block, length, i, 1, kSide, kSide, error);
        }
        fuzz::check(decoded || !error.empty(), "a failed block has no message");
        fuzz::check(error.find("MiB of picture") == std::string::npos,
                    "a frame larger than its track reached the decoder");
        fuzz::check(decoder.frameBufferPeak() <= webmplayer::VpxDecoder::frameBufferLimit(kSide, kSide),
                    "the frame buffers outgrew the track");
        slots = decoded ? after : webmplayer::Vp9Slots{};
    }
    return 0;
}
