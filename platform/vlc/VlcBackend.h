#pragma once
// The libVLC calls a video player makes, behind an interface so that tests can stand in for
// the library: they record the calls and drive the events, formats and frames themselves.
// The handles are the backend's own objects, opaque to the player.
//
// A Sink receives what libVLC's threads deliver: events on the event thread, the format and
// the frame buffers' lock and unlock on the video thread. A sink never calls into libVLC from
// an event: libVLC sends it holding locks of its own, which a call from there takes again in
// another order (the volume set from a Playing event hung the game that way).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/vlc/PlayerThread.h"

namespace vlc {

struct Instance;
struct Media;
struct Player;

// libVLC's media-player event numbers (MediaChanged is 256).
enum PlayerEvent : int {
    Playing = 260,
    Paused = 261,
    Stopped = 262,
    EndReached = 265,
    EncounteredError = 266,
    TimeChanged = 267,
    SeekableChanged = 269,
};

class VlcBackend {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        // value: the new time in milliseconds for TimeChanged, else 0.
        virtual void eventCallback(int type, int64_t value) = 0;
        // May change the chroma (four characters), size, pitches and lines; returns the
        // number of picture buffers, 0 to refuse the format.
        virtual unsigned formatCallback(char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                                        unsigned* lines) = 0;
        virtual void* lockCallback(void** planes) = 0;
        virtual void unlockCallback(void* picture, void* const* planes) = 0;
    };

    virtual ~VlcBackend() = default;

    // Each returns null when libVLC cannot make the object.
    virtual Instance* newInstance() = 0;
    virtual Media* newMediaPath(Instance* instance, const std::string& path) = 0;
    virtual Media* newMediaLocation(Instance* instance, const std::string& location) = 0;
    virtual Player* newPlayer(Media* media) = 0;

    virtual void releaseInstance(Instance* instance) = 0;
    virtual void releaseMedia(Media* media) = 0;
    virtual void releasePlayer(Player* player) = 0;

    // Starts reading the media's size and duration; returns at once.
    virtual void parseMedia(Media* media) = 0;
    virtual void addMediaOption(Media* media, const std::string& option) = 0;
    virtual int64_t mediaDuration(Media* media) = 0;

    virtual void attachEvent(Player* player, int type, Sink* sink) = 0;
    virtual void detachEvent(Player* player, int type, Sink* sink) = 0;
    // Frames go to the sink's format, lock and unlock callbacks; display and cleanup do nothing.
    virtual void setVideoCallbacks(Player* player, Sink* sink) = 0;

    virtual void play(Player* player) = 0;
    virtual void stop(Player* player) = 0;
    virtual void setVolume(Player* player, int volume) = 0;
    virtual void setFullscreen(Player* player, bool fullscreen) = 0;
    virtual unsigned videoWidth(Player* player) = 0;
    virtual unsigned videoHeight(Player* player) = 0;
    // The size of the media's first video track as the file gives it, without the rows and
    // columns a decoder pads its pictures with; false while no video track is known.
    virtual bool videoTrackSize(Media* media, unsigned* width, unsigned* height) = 0;
    virtual int64_t length(Player* player) = 0;

    // Runs one of a video's calls into the backend after those handed over before for the
    // same video, where the game thread never waits for it: libVLC's backend runs it on the
    // video's own thread; this one runs it at once, since a stand-in has nothing to wait for.
    virtual void run(PlayerThread& thread, std::function<void()> call) {
        (void)thread;
        call();
    }
    // A video's last call: its stop and release. The same as run, unless a test holds it back.
    virtual void releaseLater(PlayerThread& thread, std::function<void()> release) {
        run(thread, std::move(release));
    }
    // Waits until every call handed to run and releaseLater so far has run, for at most
    // timeoutMs; whether they all did.
    virtual bool waitReleases(double /*timeoutMs*/) { return true; }

    // Whether a video of this run found no audio output to open; later ones then play silent
    // rather than have their decoders try again for every block.
    virtual bool audioOutputFailed() { return false; }

    // The backend new players use: libVLC itself unless a test put another in its place.
    static std::shared_ptr<VlcBackend> current();
    // null puts libVLC back.
    static void setCurrent(std::shared_ptr<VlcBackend> backend);
};

} // namespace vlc
