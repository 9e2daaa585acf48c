#include "platform/vlc/LibVlcPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/app/AudioDevice.h"
#include "platform/display/Rectangle.h"
#include "runtime/Error.h"

namespace vlc {

namespace {

std::atomic<int> instancesAlive{0};
std::atomic<int> playersReleasing{0};

// Players not yet handed to release(): what releaseAll disposes of at the end of the run.
std::mutex ownedMutex;
std::vector<LibVlcPlayer*> owned;

void forget(LibVlcPlayer* player) {
    std::lock_guard<std::mutex> lock(ownedMutex);
    std::erase(owned, player);
}

// libVLC wants the planes on 32-byte boundaries; a cache line is as cheap.
constexpr size_t kAlignment = 64;

const int kEvents[] = {PlayerEvent::Playing,        PlayerEvent::TimeChanged, PlayerEvent::Paused,
                       PlayerEvent::Stopped,        PlayerEvent::EndReached,  PlayerEvent::EncounteredError,
                       PlayerEvent::SeekableChanged};

// Chromas of pictures kept in a graphics card's memory: no converter turns them into the RV32
// the frame buffers take, so a decoder that offers one gets a refusal and decodes in software.
// Accepted, libVLC would try every chain of converters through them, and log each failure.
const char* const kHardwareChromas[] = {"VAOP", "VAO0", "VDV0", "VDV2", "VDV4", "VDOR",
                                        "DXA9", "DXA0", "DX11", "DX10", "CVPN", "ANOP"};

// No audible output in this run: the video's sound goes nowhere, so none is decoded, and
// libVLC's outputs are not tried again for every block of it.
bool videosSilent(VlcBackend& backend) {
    if (app::AudioDevice::soundOutputPresent() && !backend.audioOutputFailed()) return false;
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) TRACE("no sound output: videos play without sound");
    return true;
}

const char* const kMediaOptions[] = {":hwdec=vaapi",     ":ffmpeg-hw",        ":avcodec-hw=dxva2.lo",
                                     ":avcodec-hw=any",  ":avcodec-hw=dxva2", "--avcodec-hw=dxva2",
                                     ":avcodec-hw=vaapi"};

} // namespace

void LibVlcPlayer::AlignedFree::operator()(uint8_t* p) const {
    std::free(p);
}

// ---- creation and release ----------------------------------------------------------------

LibVlcPlayer::LibVlcPlayer(std::shared_ptr<VlcBackend> backend)
    : backend_(backend ? std::move(backend) : VlcBackend::current()) {
    {
        std::lock_guard<std::mutex> lock(ownedMutex);
        owned.push_back(this);
    }
    // libVLC loads its plugins with the first instance, for about a second.
    run([this] {
        instance_ = backend_->newInstance();
        if (instance_)
            ++instancesAlive;
        else
            raiseError();
    });
}

LibVlcPlayer::~LibVlcPlayer() {
    forget(this);
    // On the video's thread the disposal has run (release's call ends with this); an owner
    // elsewhere waits for it here.
    if (!disposed_ && !thread_->isCurrent()) {
        dispose();
        thread_->waitIdle(3.6e6);
    }
    // What libVLC's callbacks queued for this player during its stop goes unrun.
    thread_->close();
}

void LibVlcPlayer::run(std::function<void()> call) {
    backend_->run(*thread_, std::move(call));
}

void LibVlcPlayer::releasePlayer() {
    if (player_) {
        // Stopping joins libVLC's playback threads, so no callback runs after this.
        backend_->stop(player_);
        if (eventsAttached_)
            for (int type : kEvents)
                backend_->detachEvent(player_, type, this);
        backend_->releasePlayer(player_);
        player_ = nullptr;
    }
    eventsAttached_ = false;
    volumeSet_.reset();
    if (media_) backend_->releaseMedia(media_);
    media_ = nullptr;
}

void LibVlcPlayer::dispose() {
    if (disposeAsked_) return;
    disposeAsked_ = true;
    run([this] { disposeNow(); });
}

void LibVlcPlayer::disposeNow() {
    releasePlayer();
    if (instance_) {
        backend_->releaseInstance(instance_);
        instance_ = nullptr;
        --instancesAlive;
    }
    Buffer old0, old1;
    {
        std::lock_guard<std::mutex> lock(frameMutex);
        old0 = std::move(frameBuffer0);
        old1 = std::move(frameBuffer1);
        handedOut_ = nullptr;
        latest_ = nullptr;
        bufferWidth_ = bufferHeight_ = 0;
    }
    disposed_ = true;
}

void LibVlcPlayer::release(std::unique_ptr<LibVlcPlayer> player) {
    if (!player) return;
    forget(player.get());
    // Nothing to stop (releaseAll has run): it goes here, with nothing for its thread to do.
    if (player->disposed_) return;
    const std::shared_ptr<VlcBackend> backend = player->backend_;
    const std::shared_ptr<PlayerThread> thread = player->thread_;
    player->disposeAsked_ = true;
    ++playersReleasing;
    // A std::function is copied: the player is shared by the copies, and goes with the last,
    // on its thread after its disposal.
    std::shared_ptr<LibVlcPlayer> held(std::move(player));
    backend->releaseLater(*thread, [held]() mutable {
        held->disposeNow();
        held.reset();
        --playersReleasing;
    });
}

bool LibVlcPlayer::releaseAll(double timeoutMs) {
    std::vector<LibVlcPlayer*> players;
    {
        std::lock_guard<std::mutex> lock(ownedMutex);
        players = owned;
    }
    // The players' owners are held up by this wait: none of them goes meanwhile.
    std::vector<std::shared_ptr<VlcBackend>> backends{VlcBackend::current()};
    for (LibVlcPlayer* player : players) {
        if (std::find(backends.begin(), backends.end(), player->backend_) == backends.end())
            backends.push_back(player->backend_);
        if (!player->disposed_ && !player->disposeAsked_) {
            player->disposeAsked_ = true;
            player->backend_->releaseLater(*player->thread_, [player] { player->disposeNow(); });
        }
    }
    // One deadline for all; NaN and negative waits are none, a huge one an hour.
    const double ms = timeoutMs >= 0 ? std::min(timeoutMs, 3.6e6) : 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
    bool finished = true;
    for (const std::shared_ptr<VlcBackend>& backend : backends) {
        const std::chrono::duration<double, std::milli> left = deadline - std::chrono::steady_clock::now();
        finished = backend->waitReleases(std::max(0.0, left.count())) && finished;
    }
    return finished;
}

int LibVlcPlayer::liveInstances() {
    return instancesAlive.load();
}

int LibVlcPlayer::releasing() {
    return playersReleasing.load();
}

// ---- playback ----------------------------------------------------------------------------

void LibVlcPlayer::setPath(const std::string& location) {
    // Whether the sound has an output is the game's to say, so it is asked here.
    const bool silent = videosSilent(*backend_);
    run([this, location, repeat = repeat, silent] { open(location, repeat, silent); });
}

void LibVlcPlayer::open(const std::string& location, Int repeatCount, bool silent) {
    TRACE("settin' path: ", location);
    releasePlayer();
    width_ = height_ = 0;
    duration_ = length_ = -1;
    // The location is not percent-encoded: the text after the scheme is the file's own path.
    static constexpr std::string_view kFileScheme = "file://";
    if (location.compare(0, kFileScheme.size(), kFileScheme) == 0)
        media_ = backend_->newMediaPath(instance_, location.substr(kFileScheme.size()));
    else
        media_ = backend_->newMediaLocation(instance_, location);
    player_ = backend_->newPlayer(media_);
    if (!media_ || !player_) {
        raiseError();
        return;
    }
    backend_->parseMedia(media_);
    for (const char* option : kMediaOptions)
        backend_->addMediaOption(media_, option);
    backend_->addMediaOption(media_, "input-repeat=" + std::to_string(repeatCount));
    if (silent) backend_->addMediaOption(media_, ":no-audio");
}

void LibVlcPlayer::attachEvents() {
    run([this] { attachEventsNow(); });
}

void LibVlcPlayer::attachEventsNow() {
    if (!player_ || eventsAttached_) return;
    for (int type : kEvents)
        backend_->attachEvent(player_, type, this);
    eventsAttached_ = true;
}

void LibVlcPlayer::playNow() {
    playReached_ = true;
    backend_->play(player_);
}

void LibVlcPlayer::setVolume(float v) {
    if (v > 100) v = 100;
    volumeWanted_ = rt::floatToInt(v);
    // One call waiting is enough: it applies the latest value when it runs, so a thread held
    // by libVLC does not gather a call for every frame.
    if (volumeQueued_.exchange(true)) return;
    run([this] {
        volumeQueued_ = false;
        applyVolume(volumeWanted_.load());
    });
}

void LibVlcPlayer::applyVolume(int volume) {
    if (!player_ || volumeSet_ == volume) return;
    backend_->setVolume(player_, volume);
    volumeSet_ = volume;
}

void LibVlcPlayer::playInWindow(const std::optional<std::string>& location, bool fullscreen) {
    if (location) setPath(*location);
    run([this, fullscreen] {
        attachEventsNow();
        playNow();
        backend_->setFullscreen(player_, fullscreen);
    });
}

void LibVlcPlayer::playToMemory(const std::string& location) {
    setPath(location);
    run([this] {
        backend_->setVideoCallbacks(player_, this);
        attachEventsNow();
        playNow();
        applyVolume(0);
    });
}

void LibVlcPlayer::resume() {
    run([this] { playNow(); });
}

void LibVlcPlayer::stop() {
    run([this] { backend_->stop(player_); });
}

void LibVlcPlayer::readInfo() {
    width_ = backend_->videoWidth(player_);
    height_ = backend_->videoHeight(player_);
    duration_ = backend_->mediaDuration(media_);
    length_ = backend_->length(player_);
}

unsigned LibVlcPlayer::videoWidth() {
    if (width_ == 0 && !infoQueued_.exchange(true))
        run([this] {
            infoQueued_ = false;
            readInfo();
        });
    return width_;
}

unsigned LibVlcPlayer::videoHeight() {
    if (height_ == 0) videoWidth();
    return height_;
}

double LibVlcPlayer::mediaDuration() {
    return static_cast<double>(duration_.load());
}

double LibVlcPlayer::length() {
    return static_cast<double>(length_.load());
}

// ---- events ------------------------------------------------------------------------------

bool LibVlcPlayer::take(std::atomic<int32_t>& slot) {
    int32_t raised = 1;
    return slot.compare_exchange_strong(raised, -1);
}

// On libVLC's thread, inside its event: nothing here calls into libVLC (see VlcBackend::Sink).
void LibVlcPlayer::eventCallback(int type, int64_t value) {
    switch (type) {
    case PlayerEvent::Playing:
        run([this] {
            readInfo();
            applyVolume(1);
            playing.store(1);
        });
        break;
    case PlayerEvent::Paused:
        paused.store(1);
        break;
    case PlayerEvent::Stopped:
        stopped.store(1);
        break;
    case PlayerEvent::EndReached:
        ended.store(1);
        break;
    case PlayerEvent::EncounteredError:
        error.store(1);
        break;
    case PlayerEvent::TimeChanged:
        time.store(static_cast<int32_t>(static_cast<uint32_t>(value)));
        break;
    case PlayerEvent::SeekableChanged:
        seekable.store(1);
        break;
    default:
        break;
    }
}

// ---- frames ------------------------------------------------------------------------------

unsigned LibVlcPlayer::formatCallback(char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                                      unsigned* lines) {
    unsigned w = *width, h = *height;
    for (const char* hardware : kHardwareChromas)
        if (std::memcmp(chroma, hardware, 4) == 0) return 0;
    // The size comes from the file: bounded before anything is allocated.
    const auto limit = static_cast<unsigned>(display::BitmapData::MAX_SIZE);
    if (w == 0 || h == 0 || w > limit || h > limit) return 0;
    // libVLC proposes the decoder's picture, padded beyond the video's own size (a 720-row
    // H.264 video decodes into 738 rows), and would stretch the video over all of it. The
    // frames are asked for at the track's own size instead, when it is known and fits.
    // The one call into libVLC from inside its own callbacks, on its video thread (never the
    // game's): it copies the media's track list under the media's own lock, which libVLC takes
    // only around short reads and writes of the media's fields, never across a wait.
    unsigned trackWidth = 0, trackHeight = 0;
    if (backend_->videoTrackSize(media_, &trackWidth, &trackHeight) && trackWidth > 0 && trackHeight > 0 &&
        trackWidth <= w && trackHeight <= h) {
        w = trackWidth;
        h = trackHeight;
    }
    *width = w;
    *height = h;
    std::memcpy(chroma, "RV32", 4);
    pitches[0] = w * 4;
    lines[0] = h;
    const size_t bytes = (static_cast<size_t>(w) * h * 4 + kAlignment - 1) / kAlignment * kAlignment;
    Buffer fresh0(static_cast<uint8_t*>(std::aligned_alloc(kAlignment, bytes)));
    Buffer fresh1(static_cast<uint8_t*>(std::aligned_alloc(kAlignment, bytes)));
    if (!fresh0 || !fresh1) return 0;
    {
        std::lock_guard<std::mutex> lock(frameMutex);
        std::swap(frameBuffer0, fresh0);
        std::swap(frameBuffer1, fresh1);
        bufferWidth_ = w;
        bufferHeight_ = h;
        handedOut_ = nullptr;
        latest_ = nullptr;
    }
    return 1; // one picture in use at a time
}

void* LibVlcPlayer::lockCallback(void** planes) {
    std::lock_guard<std::mutex> lock(frameMutex);
    handedOut_ = latest_ == frameBuffer1.get() ? frameBuffer0.get() : frameBuffer1.get();
    planes[0] = handedOut_;
    return nullptr;
}

void LibVlcPlayer::unlockCallback(void*, void* const*) {
    std::lock_guard<std::mutex> lock(frameMutex);
    if (handedOut_) {
        latest_ = handedOut_;
        ++latestNumber_;
    }
    handedOut_ = nullptr;
}

bool LibVlcPlayer::copyFrame(display::BitmapData& target, Int width, Int height) {
    std::lock_guard<std::mutex> lock(frameMutex);
    return copyLatest(target, width, height);
}

bool LibVlcPlayer::copyNewFrame(display::BitmapData& target, Int width, Int height, uint64_t& shown) {
    std::lock_guard<std::mutex> lock(frameMutex);
    if (latestNumber_ == shown) return false;
    if (!copyLatest(target, width, height)) return false;
    shown = latestNumber_;
    return true;
}

bool LibVlcPlayer::copyLatest(display::BitmapData& target, Int width, Int height) {
    if (!latest_) return false;
    const Int w = std::min<Int>(width, static_cast<Int>(bufferWidth_));
    const Int h = std::min<Int>(height, static_cast<Int>(bufferHeight_));
    if (w <= 0 || h <= 0) return false;
    const size_t stride = static_cast<size_t>(bufferWidth_) * 4;
    display::Rectangle rect;
    rect.setTo(0, 0, w, h);
    target.setPixels(rect, latest_, stride * bufferHeight_, display::PixelLayout::BGRX, stride);
    return true;
}

} // namespace vlc
