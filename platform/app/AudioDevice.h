#pragma once
// Audio output: feeds the shared mixer to the sound card (SDL) or, headless, renders it in
// step with an injected clock so that every position a test reads is exact.
//
// One device is current at a time. The frame loop calls pump() once per frame on the game
// thread: a headless device renders the frames its clock says are due; SDL renders on its
// own thread and pump() does nothing.

#include <functional>
#include <memory>
#include <vector>

#include "platform/app/AudioMixer.h"

namespace app {

class AudioDevice {
public:
    using ClockMs = std::function<double()>;

    virtual ~AudioDevice();
    virtual void pump() {}

    // The device that feeds the shared mixer, or null.
    static AudioDevice* current();
    // Whether what this device plays can be heard: a sound card, not a stand-in.
    virtual bool audible() const { return false; }
    // Whether the current device is audible; false when there is none.
    static bool soundOutputPresent();
    // Makes this the device again after another one came and went.
    virtual void makeCurrent();

    // The sound card through SDL (SDL_AUDIODRIVER=dummy works without one); when no device
    // can be opened, a headless device on the given clock, so that positions still advance.
    static std::unique_ptr<AudioDevice> openDefault(ClockMs clock);

protected:
    AudioDevice();
    ClockMs clock_; // positions between renders are interpolated with it
};

class SdlAudioDevice : public AudioDevice {
public:
    // Null when SDL cannot open an output.
    static std::unique_ptr<SdlAudioDevice> open(ClockMs clock);
    ~SdlAudioDevice() override;
    // SDL's dummy and file drivers reach no speaker.
    bool audible() const override;

private:
    SdlAudioDevice() = default;
    static void callback(void* self, unsigned char* stream, int length);
    unsigned deviceId_ = 0;
};

class HeadlessAudioDevice : public AudioDevice {
public:
    // The clock's time at construction is the device's time zero.
    explicit HeadlessAudioDevice(ClockMs clock);
    ~HeadlessAudioDevice() override;

    // Renders the frames due since the last pump, at most kMaxPumpFrames: after a long stall
    // (the process stopped in a debugger) the rest is skipped, as a real device would.
    void pump() override;
    static constexpr int64_t kMaxPumpFrames = kMixRate;
    // Time zero starts again at the clock's present time.
    void makeCurrent() override;

    // Frames handed to the mixer so far.
    int64_t framesRendered() const { return handed_; }
    // When set, every rendered frame is appended here (interleaved stereo).
    std::vector<float>* capture = nullptr;

private:
    double startMs_ = 0, lastMs_ = 0;
    int64_t handed_ = 0;
    std::vector<float> buffer_;
};

} // namespace app
