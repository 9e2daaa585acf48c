#pragma once
// A display-list bitmap that plays one video through libVLC. In texture mode the decoded
// frames are copied into its pixel data on the game thread, at most once every 29 ms; in
// window mode libVLC shows the video in a window of its own and the bitmap stays transparent.
//
// The native player is made when the bitmap reaches the stage. libVLC's threads reach the
// game only through it: once per frame the bitmap polls its event slots (checkFlags) and
// copies the latest frame (render). Nothing here waits on libVLC: the player hands every call
// to the video's own thread (see LibVlcPlayer). A hook may dispose the bitmap while it runs;
// polling stops at once then.
//
// Sections: construction and stage, playback, polling and frames, size.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/Bitmap.h"
#include "platform/display/Event.h"
#include "platform/display/Rectangle.h"
#include "platform/vlc/LibVlcPlayer.h"

class VlcBitmap : public display::Bitmap {
public:
    Int videoWidth = 0;
    Int videoHeight = 0;
    // "input-repeat=" at the next play: -1 repeats for ever.
    Int repeat = 0;
    Float duration = 0; // ms, read at init
    Float length = 0;   // ms, read at init
    Bool inWindow = false;
    Bool initComplete = false;
    Bool fullscreen = false;
    Float volume = 1.0; // 0 to 1; reaches libVLC once the video is ready
    Bool isDisposed = false;
    Bool isPlaying = false;
    Int time = 0; // the latest playback time libVLC reported, ms

    // Called only when set.
    std::function<void()> onVideoReady, onPlay, onStop, onPause, onSeek, onProgress, onComplete, onError;

    std::unique_ptr<vlc::LibVlcPlayer> libvlc; // null until on the stage, and after dispose
    Int frameSize = 0;                         // videoWidth × videoHeight × 4
    std::optional<Float> _width, _height;      // the requested display size
    Int oldTime = 0;                           // timer reading of the last accepted render
    Ref<display::Rectangle> frameRect;

    void construct();
    ~VlcBitmap() override;
    void init();
    void onAddedToStage(display::Event& event);
    void onResize(display::Event& event);

    // ---- playback ----
    // A location such as "file:///..."; none plays the current video again.
    void play(const std::optional<std::string>& location = std::nullopt);
    void stop();
    // Hands the native player over to be stopped and released (see LibVlcPlayer::release),
    // stops polling and clears the hooks.
    void dispose();
    // v on the 0-1 scale, sent only once the video is ready; not stored.
    void setVolume(Float v);
    Float set_volume(Float v);

    // ---- polling and frames ----
    void vLoop(display::Event& event);
    // Also the deadline: a video that has not started kOpenDeadlineMs after its play reached
    // libVLC (a file that never answers, such as a named pipe) fails as an error would. The
    // time the video's thread spends before (libVLC loads its plugins with the first video,
    // for seconds on a loaded machine) does not count.
    void checkFlags();
    static constexpr Int kOpenDeadlineMs = 8000;
    void render();
    // The number of the decoded frame on show: 0 until the first picture is copied.
    uint64_t shownFrame() const { return shownFrame_; }
    void videoInitComplete();
    void statusOnError();

    // ---- size ----
    // The requested size (0 while unset), whatever the drawn size.
    Float get_width() const override;
    Float set_width(Float value) override;
    Float get_height() const override;
    Float set_height(Float value) override;

private:
    // Runs a hook; false when it disposed this bitmap, so the caller stops.
    bool fire(std::function<void()> hook); // a copy: the hook may clear its own field
    void stopListening();
    std::weak_ptr<display::EventDispatcher> stage_; // where the frame and resize listeners are
    // The decoded frame bitmapData shows (its number from the player), and that bitmap: a
    // frame already copied is not copied and uploaded again, but a new bitmap gets it.
    uint64_t shownFrame_ = 0;
    std::weak_ptr<display::BitmapData> shownIn_;
    bool awaitingOpen_ = false;       // a play with a location still waiting for libVLC
    std::optional<Int> openingSince_; // timer reading of the poll that saw it reach libVLC
};
