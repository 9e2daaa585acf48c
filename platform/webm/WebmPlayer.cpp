#include "platform/webm/WebmPlayer.h"

#include <algorithm>

#include <vpx/vpx_image.h>

#include "platform/display/Event.h"
#include "platform/display/Lib.h"
#include "platform/display/Sprite.h"
#include "runtime/Error.h"

namespace webmplayer {

void WebmPlayer::construct() {
    display::Bitmap::construct();
}

WebmPlayer::~WebmPlayer() {
    if (auto ticker = ticker_.lock())
        ticker->removeEventListener(display::Event::ENTER_FRAME,
                                    display::ListenerKey::of(this, &WebmPlayer::update));
}

double WebmPlayer::now() const {
    return clock ? clock() : static_cast<double>(display::Lib::getTimer());
}

void WebmPlayer::fail(const std::string& why) {
    error_ = why;
    TRACE("WebM: ", io_ ? io_->path() : std::string(), ": ", why);
}

bool WebmPlayer::fuck(const Ref<WebmIoFile>& io, bool withSound) {
    (void)withSound; // the background video is silent
    setPlaying(false);
    decoder_.close();
    bitmapData = nullptr;
    track_ = WebmTrack{};
    keyframes_.clear();
    blockFrames_.clear();
    next_ = 0;
    part_ = 0;
    decoded_ = 0;
    positionMs_ = 0;
    error_.clear();
    io_ = io;
    if (!io) {
        fail("no file");
        return false;
    }
    if (!io->ok()) {
        fail(io->error());
        return false;
    }
    std::string why;
    if (!WebmDemuxer::read(io->bytes(), track_, why) ||
        !decoder_.open(track_.codec, track_.width, track_.height, why)) {
        track_ = WebmTrack{};
        fail(why);
        return false;
    }
    blockFrames_.reserve(track_.frames.size());
    for (size_t i = 0; i < track_.frames.size(); ++i) {
        const WebmFrame& f = track_.frames[i];
        const uint8_t* block = io->bytes().data() + f.offset;
        if (VpxDecoder::isKeyframe(track_.codec, block, static_cast<size_t>(f.size))) keyframes_.push_back(i);
        blockFrames_.push_back(
            static_cast<uint8_t>(VpxDecoder::framesIn(track_.codec, block, static_cast<size_t>(f.size))));
    }
    bitmapData = make<display::BitmapData>(track_.width, track_.height, false, 0xff000000);
    if (!showUpTo(0)) {
        bitmapData = nullptr;
        track_ = WebmTrack{};
        decoder_.close();
        return false;
    }
    return true;
}

bool WebmPlayer::showUpTo(size_t index) {
    // A bitmap disposed by whoever showed it has no pixels left to write into.
    if (!decoder_.isOpen() || !bitmapData || bitmapData->disposed()) return false;
    if (track_.frames.empty()) return true;
    const size_t target = std::min(index, track_.frames.size() - 1);
    if (next_ > target) return true;
    // Nothing before a keyframe is needed to decode it or the frames after it.
    const auto key = std::upper_bound(keyframes_.begin(), keyframes_.end(), target);
    if (key != keyframes_.begin() && *std::prev(key) > next_) {
        next_ = *std::prev(key);
        part_ = 0;
    }
    // The bounds count the frames the decoder is given, which a VP9 block may hold eight of: a
    // block larger than what is left of the budget is decoded in parts over several updates.
    const uint64_t framePixels = static_cast<uint64_t>(track_.width) * static_cast<uint64_t>(track_.height);
    uint64_t left = std::clamp<uint64_t>(kDecodePixelsPerUpdate / framePixels, 1, kDecodeFramesPerUpdate);
    const std::vector<uint8_t>& bytes = io_->bytes();
    std::string why;
    while (next_ <= target && left > 0) {
        const WebmFrame& f = track_.frames[next_];
        const size_t take = std::min<uint64_t>(blockFrames_[next_] - part_, left);
        decoded_ += take;
        left -= take;
        if (!decoder_.decode(bytes.data() + f.offset, static_cast<size_t>(f.size), part_, take, track_.width,
                             track_.height, why)) {
            fail("frame " + std::to_string(next_) + ": " + why);
            return false;
        }
        part_ += take;
        if (part_ == blockFrames_[next_]) {
            part_ = 0;
            ++next_;
        }
    }
    // Frames passed over still had to be decoded, since later ones refer to them; only the
    // last picture is shown, and only from a whole block.
    if (part_ != 0 || !decoder_.picture()) return true;
    if (!VpxDecoder::toArgb(*decoder_.picture(), bitmapData->mutablePixels(), track_.width, track_.height,
                            why)) {
        fail("frame " + std::to_string(next_ - 1) + ": " + why);
        return false;
    }
    bitmapData->touch();
    return true;
}

void WebmPlayer::rewind() {
    next_ = 0;
    part_ = 0;
    positionMs_ = 0;
    startMs_ = now();
    if (!showUpTo(0)) setPlaying(false);
}

void WebmPlayer::setPlaying(bool on) {
    if (on == playing_) return;
    playing_ = on;
    if (on) {
        startMs_ = now() - positionMs_;
        // The root sprite is on the stage, so its enterFrame comes every frame; this bitmap is
        // hidden and may be nowhere on the display list.
        Ref<display::Sprite> root = display::Lib::current();
        if (!root) return;
        std::weak_ptr<rt::Object> weak = weak_from_this();
        root->addEventListener(display::Event::ENTER_FRAME,
                               display::ListenerKey::of(this, &WebmPlayer::update), [weak](display::Event&) {
                                   if (auto self = std::static_pointer_cast<WebmPlayer>(weak.lock()))
                                       self->update();
                               });
        ticker_ = root;
    } else {
        positionMs_ = now() - startMs_;
        if (auto ticker = ticker_.lock())
            ticker->removeEventListener(display::Event::ENTER_FRAME,
                                        display::ListenerKey::of(this, &WebmPlayer::update));
        ticker_.reset();
    }
}

void WebmPlayer::dispatch(const char* type) {
    // A listener may drop the last reference to this player.
    Ref<rt::Object> keep = shared_from_this();
    display::Event event;
    event.construct(type);
    dispatchEvent(event);
}

void WebmPlayer::changePlaying(bool play) {
    if (!opened()) return;
    if (play && next_ >= track_.frames.size() && positionMs_ >= track_.durationMs) return; // at the end
    setPlaying(play);
}

void WebmPlayer::play() {
    if (!opened()) return;
    if (!playing_ && positionMs_ >= track_.durationMs) rewind();
    setPlaying(true);
    dispatch(PLAY);
}

void WebmPlayer::stop() {
    if (!opened()) return;
    setPlaying(false);
    rewind();
    dispatch(STOP);
}

void WebmPlayer::restart() {
    if (!opened()) return;
    setPlaying(false);
    rewind();
    setPlaying(true);
    dispatch(RESTART);
}

void WebmPlayer::update() {
    if (!playing_ || !opened()) return;
    const double t = now() - startMs_;
    // Past the last frame whose time has come (times never decrease).
    const auto due = static_cast<size_t>(
        std::upper_bound(track_.frames.begin() + static_cast<ptrdiff_t>(next_), track_.frames.end(), t,
                         [](double time, const WebmFrame& f) { return time < f.timeMs; }) -
        track_.frames.begin());
    if (due > next_ && !showUpTo(due - 1)) {
        setPlaying(false);
        return;
    }
    if (t >= track_.durationMs) {
        setPlaying(false);
        positionMs_ = track_.durationMs;
        dispatch(COMPLETE);
    }
}

} // namespace webmplayer
