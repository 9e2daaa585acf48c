// One engine step of the sound front end with the music and a full set of looping sounds
// (positions sampled, effective volumes sent to the channels, keys looked at) against the
// same channel reads and transform writes made directly.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "platform/app/AudioDevice.h"
#include "platform/display/Sound.h"
#include "platform/display/SoundChannel.h"
#include "platform/display/SoundTransform.h"

namespace {

constexpr int kSounds = 16;

Ref<display::Sound> tone() {
    auto pcm = std::make_shared<app::PcmBuffer>();
    // Ten seconds at the mix rate, two samples for each instant, all at a constant 0.25.
    pcm->samples.assign(static_cast<size_t>(10 * app::kMixRate) * 2, 0.25f);
    return display::Sound::fromPcm(pcm);
}

void BM_SoundStep(benchmark::State& state) {
    double now = 0;
    app::AudioMixer::shared().reset();
    // The device reads this clock by reference, so simulated time moves only when the loop adds to
    // now, however long an iteration really takes.
    app::HeadlessAudioDevice device([&now] { return now; });
    NxG::sound = make<SoundFrontEnd>();
    Ref<display::Sound> sound = tone();
    NxG::sound->playMusic(sound);
    // Starts at 1 because the music already counts as one of the 16: 1 + 15 matches the channel
    // count of the direct run.
    for (int i = 1; i < kSounds; ++i)
        NxG::sound->play(sound, 0.5, true);
    for (auto _ : state) {
        // The clock counts milliseconds and update takes seconds: 8.33 ms here and 0.00833 s below
        // are the same step.
        now += 1000.0 / 120;
        display::SoundChannel::pumpEvents();
        NxG::sound->update(1.0 / 120);
    }
    state.SetLabel("music and 15 looping sounds; compare BM_DirectChannels");
    // Destroyed while the global still points to it; the global is cleared only afterwards.
    NxG::sound->destroy(true);
    NxG::sound = nullptr;
    app::AudioMixer::shared().reset();
}
BENCHMARK(BM_SoundStep);

void BM_DirectChannels(benchmark::State& state) {
    double now = 0;
    app::AudioMixer::shared().reset();
    app::HeadlessAudioDevice device([&now] { return now; });
    Ref<display::Sound> sound = tone();
    auto transform = make<display::SoundTransform>(0.5, 0);
    std::vector<Ref<display::SoundChannel>> channels;
    // At 1200 steps to one pass of the tone, a long run would outlast it without the large repeat
    // count.
    for (int i = 0; i < kSounds; ++i)
        channels.push_back(sound->play(0, 1000000, transform));
    Float sum = 0;
    for (auto _ : state) {
        now += 1000.0 / 120;
        display::SoundChannel::pumpEvents();
        for (const auto& channel : channels) {
            sum += channel->get_position() + channel->get_leftPeak() + channel->get_rightPeak();
            channel->set_soundTransform(transform);
        }
    }
    // Using the sum keeps the compiler from discarding the position and peak reads.
    benchmark::DoNotOptimize(sum);
    for (const auto& channel : channels)
        channel->stop();
    app::AudioMixer::shared().reset();
}
BENCHMARK(BM_DirectChannels);

} // namespace

BENCHMARK_MAIN();
