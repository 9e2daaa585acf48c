// The song clock on SDL's audio device at real time (SDL_AUDIODRIVER=dummy where there is
// no sound card): a voice plays while a 120 Hz loop reads its position, and each reading is
// compared with the sound the device consumed, the least-squares line of the frames it took
// against the times of its callbacks around that moment (one chunk behind what was handed,
// as the mixer assumes). Printed as counters: the share of readings within 0.5 ms, the
// median, p99 and largest error, and the mean signed error (positive: ahead), for the mixer's
// play line and, from the same callbacks and reading times, for a plain running average of
// the callbacks (the estimate the mixer used before).

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/app/AudioMixer.h"

namespace {

constexpr int64_t kChunk = 1024;
constexpr size_t kMaxCallbacks = 1 << 16;

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct Callback {
    double timeMs;
    int64_t handed; // frames handed before it
};

struct Recorder {
    std::vector<Callback> callbacks = std::vector<Callback>(kMaxCallbacks);
    std::atomic<size_t> count{0};
    int64_t handed = 0;
};

void callback(void* user, Uint8* stream, int length) {
    auto* recorder = static_cast<Recorder*>(user);
    const int64_t frames = length / static_cast<int>(2 * sizeof(float));
    const size_t n = recorder->count.load(std::memory_order_relaxed);
    if (n < kMaxCallbacks) recorder->callbacks[n] = {nowMs(), recorder->handed};
    app::AudioMixer::shared().render(reinterpret_cast<float*>(stream), frames);
    recorder->handed += frames;
    recorder->count.store(n + 1, std::memory_order_release);
}

// The running average of the callbacks that the mixer kept before its play line: each
// callback's anchor (when frame 0 sounds) averaged over the last sixteen.
struct AveragedAnchor {
    double anchor = 0;
    int samples = 0;
    void add(double timeMs, int64_t handed) {
        const double chunkMs = kChunk * 1000.0 / app::kMixRate;
        const double a = timeMs + chunkMs - handed * 1000.0 / app::kMixRate;
        if (samples == 0 || !(std::fabs(a - anchor) <= 4 * chunkMs)) {
            anchor = a;
            samples = 1;
        } else {
            samples = std::min(samples + 1, 16);
            anchor += (a - anchor) / samples;
        }
    }
    double frameAt(double timeMs) const { return (timeMs - anchor) * app::kMixRate / 1000.0; }
};

struct Figures {
    double within = 0, p50 = 0, p99 = 0, max = 0, mean = 0;
};

Figures figures(std::vector<double> errors) {
    Figures f;
    if (errors.empty()) return f;
    double sum = 0;
    size_t close = 0;
    for (double e : errors) {
        sum += e;
        close += std::fabs(e) <= 0.5;
    }
    f.mean = sum / static_cast<double>(errors.size());
    f.within = static_cast<double>(close) / static_cast<double>(errors.size());
    for (double& e : errors)
        e = std::fabs(e);
    std::sort(errors.begin(), errors.end());
    f.p50 = errors[errors.size() / 2];
    f.p99 = errors[errors.size() * 99 / 100];
    f.max = errors.back();
    return f;
}

void report(benchmark::State& state, const char* prefix, const Figures& f) {
    const std::string p = prefix;
    state.counters[p + "_within_0.5ms"] = f.within;
    state.counters[p + "_p50_ms"] = f.p50;
    state.counters[p + "_p99_ms"] = f.p99;
    state.counters[p + "_max_ms"] = f.max;
    state.counters[p + "_mean_ms"] = f.mean;
}

void BM_SongClockOnSdl(benchmark::State& state) {
    const double seconds = static_cast<double>(state.range(0));
    for (auto _ : state) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        app::AudioMixer& mixer = app::AudioMixer::shared();
        mixer.reset();
        mixer.setClock(&nowMs);
        Recorder recorder;
        SDL_AudioSpec want{}, have{};
        want.freq = app::kMixRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = kChunk;
        want.callback = &callback;
        want.userdata = &recorder;
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0) {
            state.SkipWithError(SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        auto pcm = std::make_shared<app::PcmBuffer>();
        pcm->samples.assign(static_cast<size_t>((seconds + 4) * app::kMixRate) * 2, 0.0f);
        SDL_PauseAudioDevice(device, 0);
        // The device runs a while before a song starts, as it does from start-up on.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        SDL_LockAudioDevice(device);
        const uint64_t id = mixer.start(pcm, 0, 0, 1, 0);
        const int64_t firstFrame = mixer.framesHanded();
        SDL_UnlockAudioDevice(device);
        std::vector<std::pair<double, int64_t>> readings; // (time, position)
        const double start = nowMs();
        for (int step = 1; nowMs() < start + seconds * 1000; ++step) {
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double, std::milli>(start + step * 1000.0 / 120))));
            const double t = nowMs();
            readings.emplace_back(t, mixer.position(id));
        }
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        mixer.reset();
        mixer.setClock(nullptr);

        const size_t n = std::min(recorder.count.load(), kMaxCallbacks);
        // The device's consumption around a moment: the least-squares line of (time, frame
        // playing) over the callbacks within two seconds of it, seen in hindsight. A window,
        // not the whole run: the dummy driver does not make up for a late callback, so its
        // line moves a little with each one.
        auto consumed = [&](double at) {
            double st = 0, sp = 0, stt = 0, stp = 0, dn = 0;
            for (size_t i = 0; i < n; ++i) {
                const double t = recorder.callbacks[i].timeMs - at;
                if (std::fabs(t) > 2000) continue;
                const double p = static_cast<double>(recorder.callbacks[i].handed - kChunk);
                st += t;
                sp += p;
                stt += t * t;
                stp += t * p;
                dn += 1;
            }
            const double slope = (dn * stp - st * sp) / (dn * stt - st * st);
            return (sp - slope * st) / dn;
        };
        auto toMs = [](double frames) { return frames * 1000.0 / app::kMixRate; };

        std::vector<double> live, averaged;
        AveragedAnchor old;
        size_t next = 0;
        int64_t oldLast = 0;
        for (const auto& [t, position] : readings) {
            for (; next < n && recorder.callbacks[next].timeMs <= t; ++next)
                old.add(recorder.callbacks[next].timeMs, recorder.callbacks[next].handed);
            const double played = std::max(0.0, consumed(t) - static_cast<double>(firstFrame));
            live.push_back(toMs(static_cast<double>(position) - played));
            // The old estimate, read the way the mixer read it: clamped to what was handed,
            // never backwards.
            const int64_t handed = next > 0 ? recorder.callbacks[next - 1].handed + kChunk : 0;
            const int64_t lo = next > 2 ? recorder.callbacks[next - 3].handed : 0;
            const double f = std::floor(old.frameAt(t) + 1e-6);
            oldLast = std::max(oldLast, static_cast<int64_t>(std::clamp(f, double(lo), double(handed))));
            averaged.push_back(toMs(std::max<double>(0, static_cast<double>(oldLast - firstFrame)) - played));
        }
        report(state, "line", figures(live));
        report(state, "average", figures(averaged));
        state.counters["device_frames_per_s"] =
            static_cast<double>(recorder.callbacks[n - 1].handed - recorder.callbacks[0].handed) /
            (recorder.callbacks[n - 1].timeMs - recorder.callbacks[0].timeMs) * 1000;
        double minGap = 1e9, maxGap = 0;
        for (size_t i = 1; i < n; ++i) {
            const double gap = recorder.callbacks[i].timeMs - recorder.callbacks[i - 1].timeMs;
            minGap = std::min(minGap, gap);
            maxGap = std::max(maxGap, gap);
        }
        state.counters["callback_gap_min_ms"] = minGap;
        state.counters["callback_gap_max_ms"] = maxGap;
    }
}
BENCHMARK(BM_SongClockOnSdl)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
