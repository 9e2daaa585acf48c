#include "source/vlc/VlcBitmap.h"

#include <algorithm>
#include <utility>

#include "platform/display/Error.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"

namespace {

constexpr Int kFrameIntervalMs = 29;

// A size libVLC reports, as a bitmap size: 0 when there is none or it is out of bounds.
Int bitmapSize(unsigned reported) {
    return reported <= static_cast<unsigned>(display::BitmapData::MAX_SIZE) ? static_cast<Int>(reported) : 0;
}

// The frames' bitmap for the video's size (none for an unknown size), and the display size
// from it.
void makeFrameBitmap(VlcBitmap& b) {
    if (b.bitmapData) b.bitmapData->dispose();
    // A size libVLC does not know (or that no bitmap can have) leaves no pixel data.
    if (b.videoWidth > 0 && b.videoHeight > 0)
        b.bitmapData = make<display::BitmapData>(b.videoWidth, b.videoHeight, true, 0);
    else
        b.bitmapData = nullptr;
    b.frameRect = make<display::Rectangle>(0, 0, b.videoWidth, b.videoHeight);
    b.smoothing = true;
    b.set_width(b._width ? *b._width : b.videoWidth);
    b.set_height(b._height ? *b._height : b.videoHeight);
    b.frameSize = rt::wrapMul(rt::wrapMul(b.videoWidth, b.videoHeight), 4);
}

} // namespace

// ---- construction and stage ----------------------------------------------------------------

void VlcBitmap::construct() {
    Bitmap::construct(nullptr, display::PixelSnapping::AUTO, true);
    init();
}

VlcBitmap::~VlcBitmap() {
    stopListening();
    vlc::LibVlcPlayer::release(std::move(libvlc));
}

void VlcBitmap::init() {
    // The listener lives on this object, so a raw this is enough.
    addEventListener(display::Event::ADDED_TO_STAGE,
                     display::ListenerKey::of(this, &VlcBitmap::onAddedToStage),
                     [this](display::Event& e) { onAddedToStage(e); });
}

void VlcBitmap::onAddedToStage(display::Event& event) {
    removeEventListener(display::Event::ADDED_TO_STAGE,
                        display::ListenerKey::of(this, &VlcBitmap::onAddedToStage));
    display::Stage* stage = get_stage();
    if (!stage || libvlc || isDisposed) return;
    libvlc = std::make_unique<vlc::LibVlcPlayer>();
    // The stage outlives this bitmap: its listeners hold the bitmap weakly.
    std::weak_ptr<rt::Object> weak = weak_from_this();
    stage->addEventListener(display::Event::RESIZE, display::ListenerKey::of(this, &VlcBitmap::onResize),
                            [weak](display::Event& e) {
                                if (auto self = std::static_pointer_cast<VlcBitmap>(weak.lock()))
                                    self->onResize(e);
                            });
    stage->addEventListener(display::Event::ENTER_FRAME, display::ListenerKey::of(this, &VlcBitmap::vLoop),
                            [weak](display::Event& e) {
                                if (auto self = std::static_pointer_cast<VlcBitmap>(weak.lock()))
                                    self->vLoop(e);
                            });
    stage_ = std::static_pointer_cast<display::EventDispatcher>(stage->shared_from_this());
    (void)event;
}

void VlcBitmap::onResize(display::Event&) {
    display::Stage* stage = get_stage();
    if (!stage) return;
    set_height(stage->stageHeight);
    set_width(stage->stageHeight * 1.7777777777777777);
}

void VlcBitmap::stopListening() {
    if (auto stage = stage_.lock()) {
        stage->removeEventListener(display::Event::ENTER_FRAME,
                                   display::ListenerKey::of(this, &VlcBitmap::vLoop));
        stage->removeEventListener(display::Event::RESIZE,
                                   display::ListenerKey::of(this, &VlcBitmap::onResize));
    }
    stage_.reset();
}

// ---- playback ------------------------------------------------------------------------------

void VlcBitmap::play(const std::optional<std::string>& location) {
    // Off the stage there is no native player and nothing to poll.
    if (!libvlc) return;
    libvlc->repeat = repeat;
    if (location && !initComplete) {
        awaitingOpen_ = true;
        openingSince_.reset();
    }
    if (inWindow)
        libvlc->playInWindow(location, fullscreen);
    else if (location)
        libvlc->playToMemory(*location);
    else
        libvlc->resume();
    fire(onPlay);
}

void VlcBitmap::stop() {
    isPlaying = false;
    if (libvlc) libvlc->stop();
    fire(onStop);
}

void VlcBitmap::dispose() {
    // The stop waits for a video still opening and joins libVLC's threads: the native player
    // is stopped and released on its own thread; nothing here reads it again.
    vlc::LibVlcPlayer::release(std::move(libvlc));
    libvlc.reset();
    stopListening();
    onVideoReady = onPlay = onStop = onPause = onSeek = onProgress = onComplete = onError = nullptr;
    isPlaying = false;
    isDisposed = true;
}

void VlcBitmap::setVolume(Float v) {
    if (libvlc && initComplete) libvlc->setVolume(static_cast<float>(v * 100));
}

Float VlcBitmap::set_volume(Float v) {
    setVolume(v);
    return volume = v;
}

// ---- polling and frames --------------------------------------------------------------------

bool VlcBitmap::fire(std::function<void()> hook) {
    if (hook) hook();
    return !isDisposed;
}

void VlcBitmap::vLoop(display::Event&) {
    // A hook may drop the last holder of this bitmap.
    Ref<rt::Object> keep = shared_from_this();
    checkFlags();
    render();
}

void VlcBitmap::checkFlags() {
    if (isDisposed || !libvlc) return;
    using vlc::LibVlcPlayer;
    if (LibVlcPlayer::take(libvlc->playing) && !initComplete) {
        awaitingOpen_ = false;
        openingSince_.reset();
        isPlaying = true;
        initComplete = true;
        videoInitComplete();
        if (isDisposed) return;
    }
    if (LibVlcPlayer::take(libvlc->paused)) {
        isPlaying = false;
        if (!fire(onPause)) return;
    }
    if (LibVlcPlayer::take(libvlc->stopped)) {
        isPlaying = false;
        if (!fire(onStop)) return;
    }
    if (LibVlcPlayer::take(libvlc->ended)) {
        isPlaying = false;
        if (!fire(onComplete)) return;
    }
    const int32_t latest = libvlc->time.load();
    if (latest != -1) {
        time = latest;
        if (!fire(onProgress)) return;
    }
    if (LibVlcPlayer::take(libvlc->error)) {
        statusOnError();
        if (isDisposed) return;
    }
    if (LibVlcPlayer::take(libvlc->seekable) && !fire(onSeek)) return;
    // libVLC says nothing at all about some files it cannot open.
    if (awaitingOpen_ && !openingSince_ && !initComplete && libvlc->playReached())
        openingSince_ = display::Lib::getTimer();
    if (openingSince_ && !initComplete) {
        const int64_t waited = static_cast<int64_t>(display::Lib::getTimer()) - *openingSince_;
        if (waited < 0) openingSince_ = display::Lib::getTimer(); // a new clock
        if (waited >= kOpenDeadlineMs) {
            openingSince_.reset();
            awaitingOpen_ = false;
            TRACE("the video did not start within ", kOpenDeadlineMs / 1000, " s");
            statusOnError();
        }
    }
}

void VlcBitmap::render() {
    if (isDisposed) return;
    const Int now = display::Lib::getTimer();
    // A clock that went back (a new application) is taken as it is, so nothing sticks.
    if (now >= oldTime && static_cast<int64_t>(now) - oldTime < kFrameIntervalMs) return;
    oldTime = now;
    if (!isPlaying || !libvlc) return;
    if (!bitmapData) {
        // libVLC may report Playing before its decoder knows the picture's size: the frames'
        // bitmap is made once it does.
        videoWidth = bitmapSize(libvlc->videoWidth());
        videoHeight = bitmapSize(libvlc->videoHeight());
        if (videoWidth <= 0 || videoHeight <= 0) return;
        if (duration <= 0) duration = libvlc->mediaDuration();
        if (length <= 0) length = libvlc->length();
        makeFrameBitmap(*this);
    }
    if (shownIn_.lock() != bitmapData) {
        shownIn_ = bitmapData;
        shownFrame_ = 0;
    }
    try {
        libvlc->copyNewFrame(*bitmapData, videoWidth, videoHeight, shownFrame_);
    } catch (const display::Error& e) {
        TRACE("error: ", e.what());
        throw display::Error("render broke xd");
    }
}

void VlcBitmap::videoInitComplete() {
    videoWidth = bitmapSize(libvlc->videoWidth());
    videoHeight = bitmapSize(libvlc->videoHeight());
    duration = libvlc->mediaDuration();
    length = libvlc->length();
    makeFrameBitmap(*this);
    if (libvlc && initComplete) libvlc->setVolume(static_cast<float>(volume * 100));
    initComplete = true;
    fire(onVideoReady);
}

void VlcBitmap::statusOnError() {
    TRACE("VLC ERROR - File not found?");
    fire(onError);
}

// ---- size ----------------------------------------------------------------------------------

Float VlcBitmap::get_width() const {
    return _width.value_or(0);
}

Float VlcBitmap::set_width(Float value) {
    _width = value;
    return Bitmap::set_width(value);
}

Float VlcBitmap::get_height() const {
    return _height.value_or(0);
}

Float VlcBitmap::set_height(Float value) {
    _height = value;
    return Bitmap::set_height(value);
}
