// The WebM background player: every frame of the generated placeholder (640 × 360, VP8) and
// of the 1280 × 720 VP9 test clip decoded and converted to ARGB as playback shows them, as
// the time per frame, against a plain copy of the same pixels per frame. Targets: under 2 ms
// per 640 × 360 frame and under 6 ms per 1280 × 720 frame.

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/webm/WebmIoFile.h"
#include "platform/webm/WebmPlayer.h"

namespace {

const std::filesystem::path kBuild = TUVOLO_BUILD_DIR;
const char* const kClips[] = {"assets/videos/daWeirdVid/dontDelete.webm", "test-media/vp9-1280x720.webm"};

struct Clip {
    double now = 0;
    Ref<webmplayer::WebmPlayer> player = make<webmplayer::WebmPlayer>();
    explicit Clip(int which) {
        player->clock = [this] { return now; };
        if (!player->fuck(make<webmplayer::WebmIoFile>((kBuild / kClips[which]).string()), false))
            throw std::runtime_error("cannot open " + std::string(kClips[which]) + ": " + player->error());
    }
};

void BM_WebmFrames(benchmark::State& state) {
    Clip clip(static_cast<int>(state.range(0)));
    const auto frames = static_cast<long>(clip.player->frameCount());
    const double step = clip.player->durationMs() / static_cast<double>(frames);
    for (auto _ : state) {
        clip.player->restart();
        // One frame due at each step, as the game's frames reach them.
        for (long i = 1; i <= frames; ++i) {
            clip.now += step;
            clip.player->update();
        }
        benchmark::DoNotOptimize(clip.player->bitmapData->pixels());
    }
    state.counters["per_frame_ms"] =
        benchmark::Counter(static_cast<double>(frames) / 1000,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(clip.player->videoWidth()) + "x" +
                   std::to_string(clip.player->videoHeight()));
}
BENCHMARK(BM_WebmFrames)->ArgName("clip")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainPixelCopy(benchmark::State& state) {
    Clip clip(static_cast<int>(state.range(0)));
    const auto frames = static_cast<long>(clip.player->frameCount());
    const size_t count =
        static_cast<size_t>(clip.player->videoWidth()) * static_cast<size_t>(clip.player->videoHeight());
    std::vector<uint32_t> target(count);
    for (auto _ : state) {
        for (long i = 0; i < frames; ++i) {
            std::memcpy(target.data(), clip.player->bitmapData->pixels(), count * 4);
            benchmark::ClobberMemory();
        }
    }
    state.counters["per_frame_ms"] =
        benchmark::Counter(static_cast<double>(frames) / 1000,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainPixelCopy)->ArgName("clip")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
