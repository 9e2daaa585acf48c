#pragma once
// One playing sound. Its position counts the frames the audio device has been handed,
// so it is exact to the frame and never runs backwards within a pass. "soundComplete" is
// queued by the audio thread and dispatched here, on the game thread, by pumpEvents().

#include <cstdint>
#include <memory>

#include "platform/app/AudioMixer.h"
#include "platform/display/EventDispatcher.h"
#include "platform/display/SoundTransform.h"

namespace display {

class SoundChannel : public EventDispatcher {
public:
    static constexpr const char* SOUND_COMPLETE = "soundComplete";

    // Milliseconds into the sound.
    Float get_position() const;
    // The loudest sample of the last mixed chunk on each side, 0..1.
    Float get_leftPeak() const;
    Float get_rightPeak() const;
    // A copy of the channel's volume and pan.
    Ref<SoundTransform> get_soundTransform() const;
    void set_soundTransform(const Ref<SoundTransform>& transform);

    // Silences the channel at once; no "soundComplete" follows.
    void stop();
    bool playing() const { return voice_ != 0; }

    // Game thread, once per frame: advances a headless audio device, then dispatches
    // "soundComplete" for every channel whose sound ran out.
    static void pumpEvents();
    // Channels playing now (tests, diagnostics).
    static size_t playingCount();
    // Closes the output the first play opened when there was none, if any: a test that had
    // one opened leaves no device behind (SDL's dummy driver takes one at a time, and its
    // thread would mix into the next test's sounds). The next play opens one again.
    static void closeDefaultOutput();

    // Used by Sound::play.
    static Ref<SoundChannel> start(std::shared_ptr<const app::PcmBuffer> pcm, int64_t startFrame, Int loops,
                                   Float volume, Float pan);

private:
    uint64_t voice_ = 0;
    int64_t totalFrames_ = 0;
    Float stoppedAt_ = 0; // position once the channel no longer plays
    Float volume_ = 1, pan_ = 0;

    void finish();
};

} // namespace display
