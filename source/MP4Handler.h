#pragma once
// Plays one MP4 video over the whole game, then moves to a given state. Building a handler
// stops the music and turns the engine's auto-pause off for the rest of the run.
//
// The video is a VlcBitmap sized to the stage's height at 16:9 and placed just below the
// engine's input layer, so it draws over every camera. Enter or Space skips it; its volume
// follows the master volume. At the end (or a skip) the camera turns black and 0.3 s later
// the next state is requested and the bitmap released; a video that fails switches at once
// and is released the same way. Each video finishes once, and the handler stops listening
// to the frames when it does.

#include <functional>
#include <memory>
#include <string>

#include "nexus/NxSprite.h"
#include "nexus/NxState.h"
#include "platform/display/Event.h"
#include "runtime/Reflect.h"
#include "source/vlc/VlcBitmap.h"

class MP4Handler : public rt::Object {
    RT_CLASS(MP4Handler)

    // The sprite that shows the video's pixels instead of the bitmap, when one was given.
    Ref<NxSprite> sprite;

    // Shared by every handler: the latest playMP4's next state and bitmap.
    static Ref<NxState> finishCallback;
    static Ref<VlcBitmap> vlcBitmap;
    // The directory a relative name is resolved in; null: the process's current directory.
    static std::function<std::string()> currentDirectory;

    void construct();
    ~MP4Handler() override;

    void playMP4(const std::string& path, Ref<NxState> callback, Ref<NxSprite> outputTo = nullptr,
                 Bool repeat = false, Bool isWindow = false, Bool isFullscreen = false);
    // The libVLC location of a file name: a relative name under the current directory, a
    // drive path behind "file:///", a location as it is.
    std::string checkFile(const std::string& fileName);

    // Every frame: the skip keys and the volume.
    void update(display::Event& event);
    void onVLCVideoReady();
    void onVLCComplete();
    void onVLCError();

private:
    // Disposes the bitmap, takes it off the display list and stops listening.
    void release(const Ref<VlcBitmap>& bitmap);
    void stopListening();

    Ref<VlcBitmap> playing_; // this handler's video
    bool finished_ = false;  // its end, skip or error has been handled
    std::weak_ptr<display::EventDispatcher> stage_;
};
