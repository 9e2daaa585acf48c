#pragma once
// One libVLC instance, media and player for one video bitmap, and everything libVLC's threads
// touch: the event slots and the two frame buffers.
//
// Calls: the game thread never calls into libVLC. Each of its requests (a play, a volume, a
// stop, the release) is handed to the video's own thread (PlayerThread, through the backend's
// run), which makes the calls in order; the instance, media and player are that thread's
// alone. Any such call may block for seconds or for good (see PlayerThread), and then only
// this video's thread waits: the game reads what the thread found (the video's size, duration
// and length) and what libVLC reported (the slots below) without a call. A Playing event is
// handled on that thread too, never in libVLC's callback: the size and length are read and the
// volume set to 1 there, and only then is the `playing` slot raised, so that the game's init
// finds them.
//
// Events: libVLC's event thread raises a slot (1); the game thread tests it and marks it
// handled (-1) in one atomic step, so a slot is a level, not a count. The `time` slot holds
// the latest time instead and is never reset.
//
// Frames: the decoder writes into the buffer that does not hold the latest complete frame;
// its unlock makes that buffer the latest. The game thread copies the latest one under
// frameMutex, and a format change replaces both buffers under it, so a copy never sees a
// frame being written or a buffer being freed. Each complete frame is numbered, so the game
// thread copies a frame once however often it asks. The mutex is taken inside each callback
// and never held from a lock to its unlock: libVLC keeps a picture locked until its display
// time, which the game thread must not wait for. The frames are asked for at the video
// track's own size: the decoder's picture is padded beyond it, and libVLC would stretch the
// video over the padding.
//
// Sections: creation and release, playback, events, frames.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/display/BitmapData.h"
#include "platform/vlc/PlayerThread.h"
#include "platform/vlc/VlcBackend.h"
#include "runtime/Numbers.h"

namespace vlc {

class LibVlcPlayer : public VlcBackend::Sink {
public:
    std::atomic<int32_t> playing{0}, paused{0}, stopped{0}, ended{0}, time{0}, error{0}, seekable{0};
    // The "input-repeat=" option of the next media.
    Int repeat = 0;

    // Makes the libVLC instance (no arguments) on the video's thread; when libVLC cannot, the
    // error slot is raised. null: VlcBackend::current().
    explicit LibVlcPlayer(std::shared_ptr<VlcBackend> backend = nullptr);
    // A player its owner destroys itself waits until its thread has disposed of it (the game
    // hands its players to release() instead).
    ~LibVlcPlayer() override;
    LibVlcPlayer(const LibVlcPlayer&) = delete;
    LibVlcPlayer& operator=(const LibVlcPlayer&) = delete;

    // Hands over the stop, then the release of the player, the media, the instance and the
    // frame buffers. Asked again, it does nothing; nothing plays afterwards.
    void dispose();
    // Disposes of the player through its backend's releaseLater, which keeps it alive until
    // then: libVLC's threads call into it up to the stop, and the stop of a video still
    // opening waits for libVLC to report it open (or to fail). The caller never waits. A
    // player disposed already goes at once: nothing of libVLC is left to wait for.
    static void release(std::unique_ptr<LibVlcPlayer> player);
    // At the end of the run, before the process leaves: disposes of every player not yet
    // handed to release() (their owners keep them), and waits until those and every call
    // handed to a video's thread before have run, for at most timeoutMs. Until then libVLC's
    // threads may still be opening a file and reading its tags, in libraries the process's
    // exit tears down under them. Whether all finished: when not, a player may still be
    // stopping on its thread, so its owner must not go; the process should end without its
    // teardown.
    static bool releaseAll(double timeoutMs);
    // Instances made and not yet released, across all players.
    static int liveInstances();
    // Players handed to release() whose disposal has not finished.
    static int releasing();

    // ---- playback: each hands its calls to the video's thread and returns ----
    // A new media and player for the location (any earlier ones released first), with the
    // media options. A "file://" location opens the local path after the scheme as it is
    // written; others go to libVLC as given. Raises the error slot when libVLC cannot make
    // the media or the player.
    void setPath(const std::string& location);
    void attachEvents();
    // libVLC's 0-100 scale: at most 100, truncated toward zero; below 0 passed on. Only the
    // latest value asked for reaches libVLC, and only when it changes what libVLC has: the
    // game asks every frame.
    void setVolume(float v);
    // Window mode: libVLC's own output window, optionally full screen.
    void playInWindow(const std::optional<std::string>& location, bool fullscreen);
    // Texture mode: RV32 frames into the buffers; starts muted.
    void playToMemory(const std::string& location);
    // Plays the current player again.
    void resume();
    void stop();

    // Whether the video's thread has come to a play of this player: from there on libVLC
    // opens the file (before, the instance may still be loading libVLC's plugins).
    bool playReached() const { return playReached_.load(); }

    // What the video's thread read last (0, and -1 for the durations, until it did). A size
    // still unknown is asked for again.
    unsigned videoWidth();
    unsigned videoHeight();
    double mediaDuration();
    double length();

    // Tests the slot for a raised event and marks it handled, in one step.
    static bool take(std::atomic<int32_t>& slot);

    // ---- frames ----
    // Copies the latest complete frame into the target: the part of (0, 0, width, height)
    // that the frame covers too, as opaque ARGB. false when there is no frame yet.
    // display::Error from the target passes through.
    bool copyFrame(display::BitmapData& target, Int width, Int height);
    // As copyFrame, but only a frame completed after the one numbered `shown` (0: none yet),
    // which then becomes `shown`. false, with the target untouched, when nothing newer was
    // decoded: a frame is copied, and so uploaded, once.
    bool copyNewFrame(display::BitmapData& target, Int width, Int height, uint64_t& shown);

    // ---- libVLC's threads ----
    void eventCallback(int type, int64_t value) override;
    unsigned formatCallback(char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                            unsigned* lines) override;
    void* lockCallback(void** planes) override;
    void unlockCallback(void* picture, void* const* planes) override;

private:
    struct AlignedFree {
        void operator()(uint8_t* p) const;
    };
    using Buffer = std::unique_ptr<uint8_t[], AlignedFree>;

    // Hands the call to the video's thread (or, for a stand-in, makes it at once).
    void run(std::function<void()> call);
    // ---- on the video's thread ----
    void disposeNow();
    void releasePlayer();
    void open(const std::string& location, Int repeat, bool silent);
    void attachEventsNow();
    void playNow();
    void applyVolume(int volume);
    void readInfo();
    void raiseError() { error.store(1); }
    bool copyLatest(display::BitmapData& target, Int width, Int height); // under frameMutex

    std::shared_ptr<VlcBackend> backend_;
    std::shared_ptr<PlayerThread> thread_ = PlayerThread::make();
    // The video thread's own.
    Instance* instance_ = nullptr;
    Media* media_ = nullptr;
    Player* player_ = nullptr;
    bool eventsAttached_ = false;
    std::optional<int> volumeSet_; // what libVLC has, once set
    // Asked by the game thread: the disposal was handed over.
    bool disposeAsked_ = false;
    // Set once the disposal has run: libVLC holds nothing of this player any more.
    std::atomic<bool> disposed_{false};
    // The game's latest volume, and whether a call to apply it is waiting to run.
    std::atomic<int> volumeWanted_{0};
    std::atomic<bool> volumeQueued_{false};
    // What the video's thread read, for the game thread, and whether it is asked to read again.
    std::atomic<unsigned> width_{0}, height_{0};
    std::atomic<int64_t> duration_{-1}, length_{-1};
    std::atomic<bool> infoQueued_{false};
    std::atomic<bool> playReached_{false};

    // The frame context, all under frameMutex.
    std::mutex frameMutex;
    Buffer frameBuffer0, frameBuffer1;
    unsigned bufferWidth_ = 0, bufferHeight_ = 0;
    uint8_t* handedOut_ = nullptr;    // given to the decoder by the latest lock
    const uint8_t* latest_ = nullptr; // the last complete frame
    uint64_t latestNumber_ = 0;       // frames completed so far; never reset, so never reused
};

} // namespace vlc
