// The MP4 player's frame path: one 1280 × 720 RV32 frame, as libVLC's decoder leaves it in
// the player's buffer, copied into the video bitmap's pixels (opaque ARGB) and uploaded by
// the display renderer, against a plain memcpy of the same bytes, and the copy alone. Target:
// under 2 ms per frame. Then the frame rule in a running bitmap: one simulated second of
// 120 display frames, with a new decoded frame at every one and at every fifth (a 24 fps
// video, as the pack's are), the copies made (at most one per 29 ms: 34; no more than the
// frames decoded) and the CPU time of those frames.
//
// libVLC itself is not involved: a stub backend hands the player its handles, and the
// benchmark plays the decoder's part through the player's callbacks. Run with
// SDL_VIDEODRIVER=offscreen where there is no display.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/PlainQuadBatch.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/display/Bitmap.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Lib.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/vlc/LibVlcPlayer.h"
#include "source/vlc/VlcBitmap.h"

namespace {

constexpr unsigned kWidth = 1280, kHeight = 720;

// Handles that are never looked into, and no-ops for everything else.
class StubBackend : public vlc::VlcBackend {
public:
    Sink* sink = nullptr;
    vlc::Instance* newInstance() override { return handle<vlc::Instance>(); }
    vlc::Media* newMediaPath(vlc::Instance*, const std::string&) override { return handle<vlc::Media>(); }
    vlc::Media* newMediaLocation(vlc::Instance*, const std::string&) override { return handle<vlc::Media>(); }
    vlc::Player* newPlayer(vlc::Media*) override { return handle<vlc::Player>(); }
    void releaseInstance(vlc::Instance*) override {}
    void releaseMedia(vlc::Media*) override {}
    void releasePlayer(vlc::Player*) override {}
    void parseMedia(vlc::Media*) override {}
    void addMediaOption(vlc::Media*, const std::string&) override {}
    int64_t mediaDuration(vlc::Media*) override { return 3000; }
    void attachEvent(vlc::Player*, int, Sink* s) override { sink = s; }
    void detachEvent(vlc::Player*, int, Sink*) override {}
    void setVideoCallbacks(vlc::Player*, Sink* s) override { sink = s; }
    void play(vlc::Player*) override {}
    void stop(vlc::Player*) override {}
    void setVolume(vlc::Player*, int) override {}
    void setFullscreen(vlc::Player*, bool) override {}
    unsigned videoWidth(vlc::Player*) override { return kWidth; }
    unsigned videoHeight(vlc::Player*) override { return kHeight; }
    bool videoTrackSize(vlc::Media*, unsigned* w, unsigned* h) override {
        *w = kWidth;
        *h = kHeight;
        return true;
    }
    int64_t length(vlc::Player*) override { return 3000; }

private:
    template <class T> T* handle() { return reinterpret_cast<T*>(&token_); }
    char token_ = 0;
};

// The decoder's part: the format once, then each frame written between lock and unlock.
void format(vlc::VlcBackend::Sink& sink) {
    char chroma[5] = "I420";
    unsigned w = kWidth, h = kHeight, pitches[3] = {}, lines[3] = {};
    sink.formatCallback(chroma, &w, &h, pitches, lines);
}

void decode(vlc::VlcBackend::Sink& sink, uint8_t shade) {
    void* planes[3] = {};
    sink.lockCallback(planes);
    std::memset(planes[0], shade, size_t{kWidth} * kHeight * 4);
    sink.unlockCallback(nullptr, planes);
}

struct FramePath {
    std::shared_ptr<StubBackend> backend = std::make_shared<StubBackend>();
    vlc::LibVlcPlayer player{backend};
    Ref<display::BitmapData> pixels = make<display::BitmapData>(kWidth, kHeight, true, 0);
    FramePath() {
        player.playToMemory("file:///bench.mp4");
        format(*backend->sink);
        decode(*backend->sink, 0x40);
    }
};

void BM_FrameCopyAndUpload(benchmark::State& state) {
    static bench::GLTarget target(16, 9);
    if (!target.ok) {
        state.SkipWithError("no GL 3.3 context");
        return;
    }
    FramePath path;
    // A tiny stage: the frame is uploaded whole but drawn over 16 × 9 pixels, so the fill
    // costs next to nothing and the upload is what is measured.
    const Ref<display::Stage> stage = make<display::Stage>(16, 9);
    const Ref<display::Bitmap> shown = make<display::Bitmap>(path.pixels);
    shown->set_scaleX(16.0 / kWidth);
    shown->set_scaleY(9.0 / kHeight);
    stage->addChild(shown);
    display::GLRenderer renderer;
    renderer.renderStage(*stage, false);
    for (auto _ : state) {
        path.player.copyFrame(*path.pixels, kWidth, kHeight);
        renderer.renderStage(*stage, false);
        glFinish();
    }
    state.SetLabel("copy into the bitmap, upload, 16 x 9 draw");
}
BENCHMARK(BM_FrameCopyAndUpload)->Unit(benchmark::kMillisecond);

void BM_FrameCopy(benchmark::State& state) {
    FramePath path;
    for (auto _ : state) {
        path.player.copyFrame(*path.pixels, kWidth, kHeight);
        benchmark::DoNotOptimize(path.pixels->pixels());
    }
    state.SetLabel("copy into the bitmap only");
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMillisecond);

void BM_PlainMemcpy(benchmark::State& state) {
    const std::vector<uint8_t> frame(size_t{kWidth} * kHeight * 4, 0x40);
    std::vector<uint8_t> copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("plain memcpy of the same bytes");
}
BENCHMARK(BM_PlainMemcpy)->Unit(benchmark::kMillisecond);

// A playing bitmap on a headless stage for one second of its clock at 120 frames; the
// decoder delivers a frame every `120 / fps` of them. Only the frames are timed.
void BM_CopiesPerSecond(benchmark::State& state) {
    const int every = 120 / static_cast<int>(state.range(0));
    auto backend = std::make_shared<StubBackend>();
    vlc::VlcBackend::setCurrent(backend);
    double copies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app::Application application;
        app::Headless headless{application};
        const Ref<display::Stage> stage = make<display::Stage>(1280, 720);
        stage->set_frameRate(120);
        stage->attach(application);
        const Ref<VlcBitmap> bitmap = make<VlcBitmap>();
        display::Lib::current()->addChild(bitmap);
        bitmap->play(std::string("file:///bench.mp4"));
        format(*backend->sink);
        backend->sink->eventCallback(vlc::PlayerEvent::Playing, 0);
        headless.runFrames(1);
        copies = 0;
        uint64_t version = bitmap->bitmapData->version();
        state.ResumeTiming();
        for (int frame = 0; frame < 120; ++frame) {
            if (frame % every == 0) decode(*backend->sink, static_cast<uint8_t>(frame));
            headless.runFrames(1);
            if (bitmap->bitmapData->version() != version) ++copies;
            version = bitmap->bitmapData->version();
        }
        state.PauseTiming();
        bitmap->dispose();
        display::Lib::current()->removeChildren();
        state.ResumeTiming();
    }
    vlc::VlcBackend::setCurrent(nullptr);
    state.counters["copies_per_second"] = copies;
    state.SetLabel("one second at 120 frames, a video at " + std::to_string(state.range(0)) + " fps");
}
BENCHMARK(BM_CopiesPerSecond)->Arg(120)->Arg(24)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
