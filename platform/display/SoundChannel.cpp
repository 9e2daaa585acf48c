#include "platform/display/SoundChannel.h"

#include <algorithm>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/AudioDevice.h"
#include "platform/display/Event.h"

namespace display {

namespace {

// Channels whose voice is in the mixer; held here so that a channel nobody keeps still plays
// to its end and reports it.
std::vector<Ref<SoundChannel>>& playingChannels() {
    static std::vector<Ref<SoundChannel>> channels;
    return channels;
}

Float framesToMs(int64_t frames) {
    return static_cast<Float>(frames) * 1000.0 / app::kMixRate;
}

// The output the first play opened; kept for the run unless closed (the audio thread may
// outlive statics, so it is never destroyed at exit).
app::AudioDevice*& defaultDevice() {
    static app::AudioDevice* device = nullptr;
    return device;
}

// Opens an audio output the first time a sound plays, when the application has none yet.
// A manual (injected) clock gets the headless device that follows it; otherwise SDL.
void ensureDevice() {
    if (app::AudioDevice::current()) return;
    app::AudioDevice*& device = defaultDevice();
    if (device) {
        device->makeCurrent(); // another device came and went meanwhile
        return;
    }
    const app::Application* application = app::Application::current();
    if (application && dynamic_cast<const app::ManualClock*>(&application->clock())) {
        device = new app::HeadlessAudioDevice([last = 0.0]() mutable {
            if (const app::Application* a = app::Application::current()) last = a->clock().nowMs();
            return last;
        });
        return;
    }
    auto clock = std::make_shared<app::PerformanceClock>();
    device = app::AudioDevice::openDefault([clock] { return clock->nowMs(); }).release();
}

} // namespace

void SoundChannel::closeDefaultOutput() {
    app::AudioDevice*& device = defaultDevice();
    delete device; // an SDL device's close waits for its callback to return
    device = nullptr;
}

Ref<SoundChannel> SoundChannel::start(std::shared_ptr<const app::PcmBuffer> pcm, int64_t startFrame,
                                      Int loops, Float volume, Float pan) {
    ensureDevice();
    // A headless device catches up first, so the new voice starts at this very moment.
    if (app::AudioDevice* device = app::AudioDevice::current()) device->pump();
    const int64_t total = pcm ? pcm->frames() : 0;
    const uint64_t voice = app::AudioMixer::shared().start(
        std::move(pcm), startFrame, loops, static_cast<float>(volume), static_cast<float>(pan));
    if (voice == 0) return nullptr;
    auto channel = make<SoundChannel>();
    channel->voice_ = voice;
    channel->totalFrames_ = total;
    channel->stoppedAt_ = framesToMs(std::clamp<int64_t>(startFrame, 0, total));
    channel->volume_ = volume;
    channel->pan_ = pan;
    playingChannels().push_back(channel);
    return channel;
}

Float SoundChannel::get_position() const {
    if (voice_ == 0) return stoppedAt_;
    const int64_t frames = app::AudioMixer::shared().position(voice_);
    return frames < 0 ? stoppedAt_ : framesToMs(frames);
}

Float SoundChannel::get_leftPeak() const {
    return voice_ == 0 ? 0 : app::AudioMixer::shared().peaks(voice_).first;
}

Float SoundChannel::get_rightPeak() const {
    return voice_ == 0 ? 0 : app::AudioMixer::shared().peaks(voice_).second;
}

Ref<SoundTransform> SoundChannel::get_soundTransform() const {
    return make<SoundTransform>(volume_, pan_);
}

void SoundChannel::set_soundTransform(const Ref<SoundTransform>& transform) {
    if (!transform) return;
    volume_ = transform->volume;
    pan_ = transform->pan;
    if (voice_ != 0)
        app::AudioMixer::shared().setTransform(voice_, static_cast<float>(volume_), static_cast<float>(pan_));
}

void SoundChannel::stop() {
    if (voice_ == 0) return;
    stoppedAt_ = get_position();
    app::AudioMixer::shared().stop(voice_);
    voice_ = 0;
    std::erase_if(playingChannels(), [this](const Ref<SoundChannel>& c) { return c.get() == this; });
}

void SoundChannel::finish() {
    stoppedAt_ = framesToMs(totalFrames_);
    voice_ = 0;
}

void SoundChannel::pumpEvents() {
    if (app::AudioDevice* device = app::AudioDevice::current()) device->pump();
    app::AudioMixer& mixer = app::AudioMixer::shared();
    // Voices the mixer dropped without finishing them (a reset) leave their channels stopped.
    std::erase_if(playingChannels(), [&](const Ref<SoundChannel>& c) {
        if (mixer.position(c->voice_) >= 0) return false;
        c->voice_ = 0;
        return true;
    });
    const std::vector<uint64_t> done = mixer.takeCompleted();
    if (done.empty()) return;
    // Taken out of the list before any listener runs, since listeners may play new sounds.
    std::vector<Ref<SoundChannel>> finished;
    auto& channels = playingChannels();
    for (uint64_t id : done) {
        auto it =
            std::find_if(channels.begin(), channels.end(), [id](const auto& c) { return c->voice_ == id; });
        if (it == channels.end()) continue;
        finished.push_back(*it);
        channels.erase(it);
    }
    for (const auto& channel : finished) {
        channel->finish();
        auto event = make<Event>(SOUND_COMPLETE);
        channel->dispatchEvent(*event);
    }
}

size_t SoundChannel::playingCount() {
    return playingChannels().size();
}

} // namespace display
