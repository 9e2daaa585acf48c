// The WebM background player: every frame of the generated placeholder (640 × 360, VP8) and
// of the 1280 × 720 VP9 test clip decoded and converted to ARGB as playback shows them, as
// the time per frame, against a plain copy of the same pixels per frame. Targets: under 2 ms
// per 640 × 360 frame and under 6 ms per 1280 × 720 frame.
//
// Hostile files, one update each: a million 2 × 2 frames all due at 0 ms, a VP9 inter frame
// stating 16384 × 16384 in a 1024 × 1024 track, and 144 frames of 1280 × 720 all due at 0 ms
// in superframes of eight; the time of the update, the frames it decoded and how much the
// process's peak memory grew in it (run each alone for that figure:
// --benchmark_filter=BM_WebmHostileUpdate/file:0). Target: a few milliseconds and no growth
// for the first two; for the third, the eighteen frames one update may decode of that size.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/webm/WebmIoFile.h"
#include "platform/webm/WebmPlayer.h"
#include "tests/support/WebmFiles.h"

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

// The process's peak resident memory, in MiB.
double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

std::vector<uint8_t> hostileFile(int which) {
    namespace webm = testsupport::webm;
    if (which == 0) {
        const auto clip = webm::encode(false, 2, 2, 2);
        if (clip.empty()) throw std::runtime_error("the 2 x 2 clip did not encode");
        std::vector<webm::Frame> frames(1048000, webm::Frame{clip[1], 0});
        frames[0].bytes = clip[0];
        return webm::makeWebm("V_VP8", 2, 2, frames);
    }
    if (which == 2) {
        // 144 frames of 1280 x 720 in eighteen blocks, eight frames to a superframe.
        const auto clip = webm::encode(true, 1280, 720, 144);
        if (clip.empty()) throw std::runtime_error("the 1280 x 720 clip did not encode");
        std::vector<webm::Frame> frames;
        for (size_t first = 0; first < clip.size(); first += 8)
            frames.push_back(
                {webm::superframe(std::vector<std::vector<uint8_t>>(
                     clip.begin() + static_cast<long>(first), clip.begin() + static_cast<long>(first + 8))),
                 0});
        return webm::makeWebm("V_VP9", 1280, 720, frames);
    }
    const auto clip = webm::encode(true, 1024, 1024, 2);
    if (clip.empty()) throw std::runtime_error("the 1024 x 1024 clip did not encode");
    return webm::makeWebm("V_VP9", 1024, 1024,
                          {{clip[0], 0}, {webm::withStatedSize(clip[1], 16384, 16384), 40}});
}

void BM_WebmHostileUpdate(benchmark::State& state) {
    const std::vector<uint8_t> bytes = hostileFile(static_cast<int>(state.range(0)));
    double grownMiB = 0;
    size_t decoded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        double now = 0;
        Ref<webmplayer::WebmPlayer> player = make<webmplayer::WebmPlayer>();
        player->clock = [&now] { return now; };
        if (!player->fuck(webmplayer::WebmIoFile::fromBytes(bytes, "hostile"), false))
            throw std::runtime_error("cannot open the hostile file: " + player->error());
        player->play();
        now = 50;
        const size_t before = player->framesDecoded();
        const double peakBefore = peakMiB();
        const auto start = std::chrono::steady_clock::now();
        player->update();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        grownMiB = std::max(grownMiB, peakMiB() - peakBefore);
        decoded = player->framesDecoded() - before;
        state.SetIterationTime(took);
        state.ResumeTiming();
    }
    state.counters["peak_growth_MiB"] = grownMiB;
    state.counters["frames_decoded"] = static_cast<double>(decoded);
    const char* const labels[] = {"1048000 frames of 2x2 at 0 ms", "inter frame stating 16384x16384",
                                  "144 frames of 1280x720 in superframes of 8 at 0 ms"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_WebmHostileUpdate)
    ->ArgName("file")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
