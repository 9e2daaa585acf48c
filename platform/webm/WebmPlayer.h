#pragma once
// A bitmap that plays the video track of a WebM file: opened from a WebmIoFile, it shows
// the first frame at once and, while playing, each later frame when the clock reaches its
// time. A frame is decoded only when due and the pixels change only for a shown one. One
// update decodes at most kDecodeFramesPerUpdate frames and kDecodePixelsPerUpdate pixels of
// them (always at least one frame), counting each frame of a VP9 superframe: a player behind
// its clock starts from the last keyframe due and catches up over the updates that follow, so
// no file can hold a frame of the game for long, however small or large or many its frames.
// The frames of the track are its blocks; a block of several frames whose decoding is spread
// over updates shows once it is whole.
// Dispatches "play", "complete", "stop" and "restart". Audio tracks are not played.
//
// The clock is the framework's timer unless one is given; the root sprite's enterFrame
// drives update() while playing.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/Bitmap.h"
#include "platform/webm/VpxDecoder.h"
#include "platform/webm/WebmDemuxer.h"
#include "platform/webm/WebmIoFile.h"

namespace webmplayer {

class WebmPlayer : public display::Bitmap {
public:
    static constexpr const char* PLAY = "play";
    static constexpr const char* COMPLETE = "complete";
    static constexpr const char* STOP = "stop";
    static constexpr const char* RESTART = "restart";
    // One 4096 × 4096 frame, or eighteen of 1280 × 720.
    static constexpr uint64_t kDecodePixelsPerUpdate = 4096ull * 4096;
    // Each frame costs the decoder some work whatever its size; more than enough to catch
    // up on a clip of any frame rate.
    static constexpr uint64_t kDecodeFramesPerUpdate = 64;

    // Milliseconds; null reads display::Lib::getTimer().
    std::function<double()> clock;

    void construct();
    ~WebmPlayer() override;

    // Opens the reader's file and shows its first frame, paused; a file that cannot be played
    // leaves the player empty (no bitmap data), traces why and returns false. The second
    // argument is kept for the callers' signature and must be false (no sound).
    bool fuck(const Ref<WebmIoFile>& io, bool withSound = false);
    bool opened() const { return bitmapData != nullptr; }
    const std::string& error() const { return error_; }

    // false holds the current frame; true goes on from it.
    void changePlaying(bool play);
    void play();    // goes on from the current frame; from the start after the end
    void stop();    // stops and goes back to the first frame
    void restart(); // the first frame, playing
    bool playing() const { return playing_; }

    // Shows the frame due at the clock's time; the end stops and dispatches "complete".
    void update();

    int videoWidth() const { return track_.width; }
    int videoHeight() const { return track_.height; }
    size_t frameCount() const { return track_.frames.size(); }
    double durationMs() const { return track_.durationMs; }
    // The index of the frame on screen, -1 for none.
    long currentFrame() const { return static_cast<long>(next_) - 1; }
    // Frames decoded since the file was opened, each frame of a superframe counted.
    size_t framesDecoded() const { return decoded_; }
    const VpxDecoder& decoder() const { return decoder_; }

private:
    double now() const;
    // Decodes frames towards the index, from the last keyframe at or before it and within
    // the update's budget; only the last decoded is converted.
    bool showUpTo(size_t index);
    void rewind();
    void setPlaying(bool on);
    void fail(const std::string& why);
    void dispatch(const char* type);

    Ref<WebmIoFile> io_;
    WebmTrack track_;
    std::vector<size_t> keyframes_;    // indices of the track's keyframes, ascending
    std::vector<uint8_t> blockFrames_; // the frames each block holds, 1 to 8
    VpxDecoder decoder_;
    std::string error_;
    size_t next_ = 0; // the next frame (block) to decode
    size_t part_ = 0; // of which the frames before this one are decoded
    size_t decoded_ = 0;
    double startMs_ = 0;    // clock time of the video's time 0 while playing
    double positionMs_ = 0; // video time while held
    bool playing_ = false;
    std::weak_ptr<display::EventDispatcher> ticker_; // where the enterFrame listener is
};

} // namespace webmplayer
