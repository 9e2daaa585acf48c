// One engine frame of N sprites of one atlas on one camera, animated or still, against a plain GL batch
// of the same quads through the same program. The engine frame is what the game loop does for
// them: the sprites' update (animation) and the camera's, the draw start (draw stack cleared,
// background filled), the sprites' draw into the camera's batch, the batch render, the stage
// render and glFinish. The plain side expands the quads of the engine's batch (taken after
// the first frame) by hand into one vertex buffer and draws them with one glDrawElements.
// Both run frame by frame in turn; small quads on a small target, so that the fill time does
// not hide the CPU cost. Printed: both CPU times per frame, their ratio (target: at most
// 1.35x), the engine's own work per sprite (update, draw and batch render; targets: 110 ns an
// animated sprite, 60 ns a still one) and the engine's draw calls (target: one).
//
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
//
// `bench_scene --passes N ANIMATED FRAMES` runs only the engine's passes of N sprites (ANIMATED 1
// or 0) for FRAMES frames after a first one, with no GL and no timing loop: a fixed workload
// for an instruction count (valgrind --tool=callgrind --toggle-collect='*EnginePath::passes*').

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <utility>

#include "bench/support/EngineFrame.h"
#include "bench/support/PlainQuadBatch.h"
#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxSprite.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "nexus/graphics/tile/NxDrawQuadsItem.h"
#include "nexus/graphics/tile/NxGraphicsShader.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

// Allocations made through operator new, counted to show what the engine's passes allocate
// per frame (the steady state should allocate nothing).
static int64_t allocations = 0;
// The replacement pair is malloc and free underneath; the compiler cannot see that they match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFrames = 4;
constexpr int kRepetitions = 5;

bench::GLTarget& target() {
    static bench::GLTarget t(kWidth, kHeight);
    return t;
}

// Four opaque 8x8 frames side by side, "run0000" to "run0003".
Ref<display::BitmapData> atlasBitmap() {
    auto bitmap = make<display::BitmapData>(8 * kFrames, 8, true, 0xffffffffu);
    for (Int x = 0; x < 8 * kFrames; ++x)
        for (Int y = 0; y < 8; ++y)
            bitmap->setPixel32(x, y, 0xff000000u | static_cast<uint32_t>(x * 8) << 16 | 0x40u << (y % 2 * 8));
    return bitmap;
}

std::string atlasXml() {
    std::string xml = "<TextureAtlas imagePath=\"run.png\">";
    for (int i = 0; i < kFrames; ++i)
        xml += "<SubTexture name=\"run000" + std::to_string(i) + "\" x=\"" + std::to_string(8 * i) +
               "\" y=\"0\" width=\"8\" height=\"8\"/>";
    return xml + "</TextureAtlas>";
}

// The engine side: N sprites at half scale, slightly turned, spread evenly over one camera
// (a low-discrepancy sequence), every other one half transparent; animated, each plays the
// atlas's animation from its own start, still, each shows one frame and nothing changes.
struct EnginePath {
    Ref<display::Stage> stage = make<display::Stage>(kWidth, kHeight, 0xff000000u);
    Ref<NxCamera> camera;
    Ref<NxGroup> group = make<NxGroup>();
    Ref<display::BitmapData> atlas = atlasBitmap();
    // CPU time of the engine's own passes (updates, batch building, batch render into the
    // canvas's command list), before the stage renders.
    double passesMicros = 0;
    // The same, split: sprite and camera updates, sprite draws into the batch, batch render.
    double updateMicros = 0, drawMicros = 0, renderMicros = 0;
    int64_t frames = 0, passAllocations = 0;

    EnginePath(int n, bool animated) {
        NxG::renderTile = true;
        NxG::renderBlit = false;
        NxG::initialZoom = NxCamera::defaultZoom = 1;
        NxG::updateFramerate = 120;
        NxG::width = kWidth;
        NxG::height = kHeight;
        camera = make<NxCamera>(0, 0, kWidth, kHeight);
        NxG::cameras->reset(camera);
        stage->addChild(camera->flashSprite);
        auto frames = NxAtlasFrames::fromSparrow(rt::Dynamic(atlas), atlasXml());
        for (int i = 0; i < n; ++i) {
            auto sprite = make<NxSprite>();
            sprite->set_frames(frames);
            if (animated) {
                sprite->animation->addByPrefix("run", "run", 12);
                sprite->animation->play("run", true, false, i % kFrames);
            } else {
                sprite->animation->set_frameIndex(i % kFrames);
            }
            const Float fx = std::fmod(i * 0.6180339887, 1.0), fy = std::fmod(i * 0.7548776662, 1.0);
            sprite->setPosition(std::floor(fx * (kWidth - 8)), std::floor(fy * (kHeight - 8)));
            sprite->scale->set(0.5, 0.5);
            sprite->set_angle(std::fmod(i * 0.57, 30.0));
            sprite->set_alpha(i % 2 ? 1 : 0.5);
            group->add(sprite);
        }
    }
    ~EnginePath() {
        stage->releaseGraphics();
        group->destroy();
        NxG::cameras->remove(camera);
        NxG::camera = nullptr;
        NxG::bitmap->reset();
    }

    void frame() {
        passes();
        glBindFramebuffer(GL_FRAMEBUFFER, target().fbo);
        stage->render();
        glFinish();
    }

    // Kept out of line, so that a profiler can single it out.
    [[gnu::noinline]] void passes() {
        constexpr Float elapsed = 1.0 / 120;
        const double start = bench::threadCpuMicros();
        const int64_t allocated = allocations;
        group->update(elapsed);
        NxG::cameras->update(elapsed);
        const double updated = bench::threadCpuMicros();
        NxDrawBaseItem::drawCalls = 0;
        NxG::cameras->lock();
        group->draw();
        const double drawn = bench::threadCpuMicros();
        NxG::cameras->render();
        NxG::cameras->unlock();
        const double end = bench::threadCpuMicros();
        passesMicros += end - start;
        updateMicros += updated - start;
        drawMicros += drawn - updated;
        renderMicros += end - drawn;
        passAllocations += allocations - allocated;
        ++frames;
    }

    // The quads of the camera's batches as they stand after a frame.
    bench::QuadScene quads() const {
        bench::QuadScene scene;
        bench::appendCameraQuads(*camera, scene);
        return scene;
    }
};

void BM_EngineFrame(benchmark::State& state) {
    if (!target().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    EnginePath engine(static_cast<int>(state.range(0)), state.range(1) != 0);
    engine.frame();
    auto shader = make<NxGraphicsShader>();
    bench::PlainPath plain(target(), engine.quads(), *shader, *engine.atlas);
    engine.passesMicros = engine.updateMicros = engine.drawMicros = engine.renderMicros = 0;
    engine.frames = 0;
    engine.passAllocations = 0;
    bench::interleave(state, engine, plain);
    state.counters["drawCalls"] = NxDrawBaseItem::drawCalls;
    const double frames = engine.frames > 0 ? static_cast<double>(engine.frames) : 1;
    state.counters["passes_us"] = engine.passesMicros / frames;
    state.counters["update_us"] = engine.updateMicros / frames;
    state.counters["draw_us"] = engine.drawMicros / frames;
    state.counters["render_us"] = engine.renderMicros / frames;
    state.counters["allocs"] =
        engine.frames > 0 ? static_cast<double>(engine.passAllocations) / static_cast<double>(engine.frames)
                          : 0;
}
// Arguments: sprites, animated (1) or still (0).
BENCHMARK(BM_EngineFrame)
    ->ArgsProduct({{200, 2000, 10000}, {1, 0}})
    ->ArgNames({"n", "animated"})
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMicrosecond);

// Keeps each repetition's numbers, to print them per frame after the table.
class FrameReporter : public benchmark::ConsoleReporter {
public:
    struct Rep {
        double engine, plain, passes, update, draw, render, drawCalls;
    };
    // By animated (first, so animated cases print first) and sprite count.
    std::map<std::pair<int, int64_t>, std::vector<Rep>> byCount;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration || !r.counters.count("ours_us")) continue;
            const std::string& args = r.run_name.args; // "n:200/animated:1"
            const size_t slash = args.find('/');
            const int64_t n = std::stoll(args.substr(args.find(':') + 1, slash));
            const int animated = args.substr(slash).back() == '1' ? 0 : 1;
            byCount[{animated, n}].push_back(
                {r.counters.at("ours_us").value, r.counters.at("plain_us").value,
                 r.counters.at("passes_us").value, r.counters.at("update_us").value,
                 r.counters.at("draw_us").value, r.counters.at("render_us").value,
                 r.counters.at("drawCalls").value});
        }
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

} // namespace

// The passes alone, for FRAMES frames after a first one; prints their CPU time per sprite.
int passesOnly(int n, bool animated, int frames) {
    EnginePath engine(n, animated);
    engine.passes();
    engine.updateMicros = engine.drawMicros = engine.renderMicros = 0;
    for (int i = 0; i < frames; ++i)
        engine.passes();
    const double perSprite = 1000.0 / (static_cast<double>(frames) * n);
    std::printf("N = %d %s, %d frames: update %.0f ns, draw %.0f ns, batch render %.0f ns per sprite\n", n,
                animated ? "animated" : "still", frames, engine.updateMicros * perSprite,
                engine.drawMicros * perSprite, engine.renderMicros * perSprite);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--passes")
        return passesOnly(std::max(1, std::atoi(argv[2])), std::atoi(argv[3]) != 0,
                          std::max(0, std::atoi(argv[4])));
    benchmark::Initialize(&argc, argv);
    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCPU time per frame: engine frame vs a plain GL batch of the same quads (target: at most "
                "1.35x, one draw call); the engine's own work per sprite (targets: 110 ns animated, 60 ns "
                "still); medians over %d repetitions\n",
                kRepetitions);
    for (const auto& [key, reps] : reporter.byCount) {
        const auto [still, n] = key;
        std::vector<double> engine, plain, passes, update, draw, render, ratio;
        for (const auto& rep : reps) {
            engine.push_back(rep.engine);
            passes.push_back(rep.passes);
            update.push_back(rep.update);
            draw.push_back(rep.draw);
            render.push_back(rep.render);
            plain.push_back(rep.plain);
            ratio.push_back(rep.plain > 0 ? rep.engine / rep.plain : 0);
        }
        auto [lo, hi] = std::minmax_element(ratio.begin(), ratio.end());
        const double perSprite = 1000.0 / static_cast<double>(n);
        std::printf(
            "  N = %5lld %-8s: engine %9.1f us (its passes before the stage render %.1f us: update %.1f, "
            "draw %.1f, batch render %.1f), plain %9.1f us, ratio %.2f (%.2f-%.2f), drawCalls %.0f; own work "
            "per sprite %.0f ns (update %.0f, draw %.0f, batch %.0f)\n",
            static_cast<long long>(n), still ? "still" : "animated", median(engine), median(passes),
            median(update), median(draw), median(render), median(plain), median(ratio), *lo, *hi,
            reps.back().drawCalls, median(passes) * perSprite, median(update) * perSprite,
            median(draw) * perSprite, median(render) * perSprite);
    }
    benchmark::Shutdown();
    return 0;
}
