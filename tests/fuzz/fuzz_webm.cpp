// WebM background videos: any bytes open in the player with the first picture shown, or
// are refused with a message and leave it empty; an opened player's size is within bounds
// and every frame of it decodes or stops playback, without a crash. A VP9 frame larger than
// its track is refused by the header reader before libvpx sees it, never later by the frame
// buffers, and no update decodes more than its budget of frames and pixels, each frame of a
// superframe counted.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/webm/WebmIoFile.h"
#include "platform/webm/WebmPlayer.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    double now = 0;
    Ref<webmplayer::WebmPlayer> player = make<webmplayer::WebmPlayer>();
    player->clock = [&now] { return now; };
    const bool opened = player->fuck(
        webmplayer::WebmIoFile::fromBytes(std::vector<uint8_t>(data, data + size), "fuzz"), false);
    fuzz::check(opened == player->opened(), "the open result and the player disagree");
    if (!opened) {
        fuzz::check(!player->error().empty(), "a refused file has no message");
        fuzz::check(player->bitmapData == nullptr, "a refused file left a picture");
        return 0;
    }
    fuzz::check(player->videoWidth() >= 1 && player->videoWidth() <= 4096 && player->videoHeight() >= 1 &&
                    player->videoHeight() <= 4096,
                "the video's size is out of bounds");
    fuzz::check(player->bitmapData->width == player->videoWidth(), "the picture is not the video's size");
    fuzz::check(player->frameCount() > 0 && player->durationMs() > 0, "an opened video has no frames");
    player->play();
    // Through the video in steps, then past its end.
    for (int step = 1; step <= 65; ++step) {
        now = step <= 64 ? player->durationMs() * step / 64 : player->durationMs() + 1;
        const size_t before = player->framesDecoded();
        player->update();
        // Each frame of a superframe counts, against the frames' budget and the pixels'.
        const uint64_t frames = player->framesDecoded() - before;
        const uint64_t framePixels =
            static_cast<uint64_t>(player->videoWidth()) * static_cast<uint64_t>(player->videoHeight());
        fuzz::check(frames <= webmplayer::WebmPlayer::kDecodeFramesPerUpdate,
                    "an update decoded more frames than its budget");
        fuzz::check(frames <= 1 || frames * framePixels <= webmplayer::WebmPlayer::kDecodePixelsPerUpdate,
                    "an update decoded more pixels than its budget");
        fuzz::check(player->error().find("MiB of picture") == std::string::npos,
                    "a frame larger than its track reached the decoder");
        if (!player->playing()) break;
    }
    fuzz::check(!player->playing(), "the video plays on past its end");
    return 0;
}
