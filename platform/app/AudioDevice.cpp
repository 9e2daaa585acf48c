#include "platform/app/AudioDevice.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/Error.h"

namespace app {

namespace {
AudioDevice* currentDevice = nullptr;
}

AudioDevice::AudioDevice() {
    currentDevice = this;
}

AudioDevice::~AudioDevice() {
    if (currentDevice == this) currentDevice = nullptr;
}

AudioDevice* AudioDevice::current() {
    return currentDevice;
}

void AudioDevice::makeCurrent() {
    currentDevice = this;
    AudioMixer::shared().setClock(clock_);
}

bool AudioDevice::soundOutputPresent() {
    const AudioDevice* device = current();
    return device && device->audible();
}

std::unique_ptr<AudioDevice> AudioDevice::openDefault(ClockMs clock) {
    if (auto sdl = SdlAudioDevice::open(clock)) return sdl;
    TRACE("no audio output; sound runs silently");
    return std::make_unique<HeadlessAudioDevice>(std::move(clock));
}

// ---- SDL ----

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::open(ClockMs clock) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        TRACE("SDL audio: ", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice());
    SDL_AudioSpec want{};
    want.freq = kMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioDevice::callback;
    want.userdata = device.get();
    SDL_AudioSpec have{};
    device->clock_ = clock;
    AudioMixer::shared().setClock(std::move(clock));
    // No changes allowed: SDL converts to whatever the card wants, so the mixer's rate holds.
    device->deviceId_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device->deviceId_ == 0) {
        TRACE("SDL audio: ", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(device->deviceId_, 0);
    return device;
}

bool SdlAudioDevice::audible() const {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
}

SdlAudioDevice::~SdlAudioDevice() {
    if (deviceId_ != 0) {
        SDL_CloseAudioDevice(deviceId_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void SdlAudioDevice::callback(void*, unsigned char* stream, int length) {
    auto* out = reinterpret_cast<float*>(stream);
    const int64_t frames = length / static_cast<int>(2 * sizeof(float));
    AudioMixer& mixer = AudioMixer::shared();
    mixer.render(out, frames);
    for (int64_t i = 0; i < frames * 2; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// ---- headless ----

HeadlessAudioDevice::HeadlessAudioDevice(ClockMs clock) {
    clock_ = std::move(clock);
    startMs_ = lastMs_ = clock_();
    AudioMixer::shared().setClock(clock_);
}

HeadlessAudioDevice::~HeadlessAudioDevice() {
    AudioMixer::shared().setClock(nullptr);
}

void HeadlessAudioDevice::makeCurrent() {
    AudioDevice::makeCurrent();
    startMs_ = lastMs_ = clock_();
    handed_ = 0;
}

void HeadlessAudioDevice::pump() {
    const double now = clock_();
    // A clock that went back is a new one (a new application): its time zero is now.
    if (now < lastMs_) {
        startMs_ = now;
        handed_ = 0;
    }
    lastMs_ = now;
    const double elapsed = (now - startMs_) * kMixRate / 1000.0;
    int64_t due = static_cast<int64_t>(std::floor(elapsed + 1e-6)) - handed_;
    if (due <= 0) return;
    if (due > kMaxPumpFrames) {
        // A long stall: the time beyond one pump's worth is dropped, as if time zero came later.
        startMs_ += static_cast<double>(due - kMaxPumpFrames) * 1000.0 / kMixRate;
        due = kMaxPumpFrames;
    }
    buffer_.resize(static_cast<size_t>(due) * 2);
    // The chunk stands for the time from the last pump up to now, so positions read right
    // after this pump count every frame it rendered.
    AudioMixer::shared().render(buffer_.data(), due, startMs_ + handed_ * 1000.0 / kMixRate);
    handed_ += due;
    if (capture) capture->insert(capture->end(), buffer_.begin(), buffer_.end());
}

} // namespace app
