// Draws N textured quads per frame, spread over a 1280x720 target, in three ways and
// compares the CPU time per frame:
//   quads:   Graphics.clear, beginShaderFill, drawQuads with per-corner alpha, Stage.render
//   objects: one Bitmap per quad, all of one BitmapData, each with its own matrix and alpha,
//            Stage.render
//   plain:   the same quads expanded by hand into one vertex buffer and drawn with one
//            glDrawElements through the same GLSL program, set up by hand
// All draw into the same offscreen target and end with glFinish, so the GPU side (which
// llvmpipe runs partly on this thread) is equal. The interleaved runs alternate a display
// path with the plain batch of the same quads frame by frame, so that changes in the
// machine's load hit both alike; each runs several times, and the median ratio (display /
// plain) is printed at the end with its spread (min-max over the repetitions).
//
// Run with SDL_VIDEODRIVER=offscreen where there is no display.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "bench/support/PlainQuadBatch.h"
#include "platform/display/Bitmap.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "tools/displaydemo/DemoScene.h"

using namespace display;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kRepetitions = 5;

using Scene = bench::QuadScene;

// N quads of 4x4 pixels (8x8 frames at half scale, slightly rotated), spread evenly over the
// target (a low-discrepancy sequence, so that no two land on one spot). frames: how many 8x8
// frames side by side the texture holds.
Scene makeQuads(int n, int frames) {
    Scene s;
    for (int i = 0; i < n; ++i) {
        s.rects.insert(s.rects.end(), {static_cast<Float>(i % frames) * 8, 0, 8, 8});
        Float a = i * 0.01, fx = std::fmod(i * 0.6180339887, 1.0), fy = std::fmod(i * 0.7548776662, 1.0);
        s.transforms.insert(s.transforms.end(),
                            {std::cos(a) * 0.5, std::sin(a) * 0.5, -std::sin(a) * 0.5, std::cos(a) * 0.5,
                             std::floor(fx * (kWidth - 8)), std::floor(fy * (kHeight - 8))});
        for (int k = 0; k < 4; ++k)
            s.alphas.push_back(0.5 + (i % 2) * 0.5);
    }
    return s;
}

bench::GLTarget& context() {
    static bench::GLTarget c(kWidth, kHeight);
    return c;
}

// 8 rows of a red ramp over the given width.
Ref<BitmapData> ramp(Int width) {
    auto b = make<BitmapData>(width, 8, true, 0xffffffff);
    for (Int x = 0; x < width; ++x)
        for (Int y = 0; y < 8; ++y)
            b->setPixel32(x, y, 0xff000000u | static_cast<uint32_t>(x * 256 / width) << 16 | 0x40);
    return b;
}

// Four 8x8 frames side by side, for the batch case.
Ref<BitmapData> atlas() {
    static Ref<BitmapData> bd = ramp(32);
    return bd;
}

// The one 8x8 frame of the per-object case.
Ref<BitmapData> sprite() {
    static Ref<BitmapData> bd = ramp(8);
    return bd;
}

// Quads: the display list path, as the engine's camera drives it every frame.
struct QuadsPath {
    Scene scene;
    Ref<Stage> stage = make<Stage>(kWidth, kHeight, 0xff000000);
    Ref<Shape> shape = make<Shape>();
    Ref<GraphicsShader> shader = displaydemo::makeQuadShader();

    explicit QuadsPath(int n) : scene(makeQuads(n, 4)) {
        stage->addChild(shape);
        shader->bitmap->input = atlas();
        shader->boolParameter("hasTransform")->value = {true};
        shader->boolParameter("hasColorTransform")->value = {false};
    }
    ~QuadsPath() { stage->releaseGraphics(); }
    void frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, context().fbo);
        shape->graphics->clear();
        shader->floatParameter("alpha")->value = scene.alphas;
        shape->graphics->beginShaderFill(shader);
        shape->graphics->drawQuads(scene.rects, nullptr, &scene.transforms);
        stage->render();
        glFinish();
    }
};

// Objects: one Bitmap per quad, as a game that gives each sprite its own display object.
struct ObjectsPath {
    Scene scene;
    Ref<Stage> stage = make<Stage>(kWidth, kHeight, 0xff000000);

    explicit ObjectsPath(int n) : scene(makeQuads(n, 1)) {
        for (int i = 0; i < n; ++i) {
            auto b = make<Bitmap>(sprite());
            const Float* t = &scene.transforms[6 * static_cast<size_t>(i)];
            Matrix m;
            m.construct(t[0], t[1], t[2], t[3], t[4], t[5]);
            b->setLocalMatrix(m);
            b->set_alpha(scene.alphas[4 * static_cast<size_t>(i)]);
            stage->addChild(b);
        }
    }
    ~ObjectsPath() { stage->releaseGraphics(); }
    void frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, context().fbo);
        stage->render();
        glFinish();
    }
};

template <class Path> void BM_Display(benchmark::State& state) {
    if (!context().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    Path path(static_cast<int>(state.range(0)));
    path.frame(); // compiles the shader variants outside the timing
    for (auto _ : state)
        path.frame();
}

// The plain batch of the quads that a display path draws: the batch case's (the atlas) or, with
// frames = 1, the per-object case's (its sprite), through the quad shader of the demo.
struct PlainPath : bench::PlainPath {
    PlainPath(int n, int frames)
        : bench::PlainPath(context(), makeQuads(n, frames), *displaydemo::makeQuadShader(),
                           *(frames == 1 ? sprite() : atlas())) {}
};

template <int Frames> void BM_PlainBatch(benchmark::State& state) {
    if (!context().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    PlainPath path(static_cast<int>(state.range(0)), Frames);
    path.frame();
    for (auto _ : state)
        path.frame();
}

// A display path and the plain batch of its quads in one loop, frame by frame.
template <class Path, int Frames> void BM_Interleaved(benchmark::State& state) {
    if (!context().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    int n = static_cast<int>(state.range(0));
    Path ours(n);
    PlainPath plain(n, Frames);
    bench::interleave(state, ours, plain);
}

// Every case at 2,000 and 10,000 quads, repeated for the spread of the ratios.
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(2000)->Arg(10000)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_TEMPLATE(BM_Interleaved, QuadsPath, 4)->Name("Interleaved/quads")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Interleaved, ObjectsPath, 1)->Name("Interleaved/objects")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Display, QuadsPath)->Name("Quads")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Display, ObjectsPath)->Name("Objects")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_PlainBatch, 4)->Name("Plain/quads")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_PlainBatch, 1)->Name("Plain/objects")->Apply(sizes);

// Keeps the CPU time per frame of every repetition, to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // By run name ("Quads/2000"): CPU time per frame of each repetition.
    std::map<std::string, std::vector<double>> cpu;
    // By run name ("Interleaved/objects/2000"): (display, plain) per frame of each repetition.
    std::map<std::string, std::vector<std::pair<double, double>>> interleaved;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            std::string name = r.run_name.function_name + "/" + r.run_name.args;
            if (r.counters.count("ours_us"))
                interleaved[name].emplace_back(r.counters.at("ours_us").value,
                                               r.counters.at("plain_us").value);
            else
                cpu[name].push_back(r.GetAdjustedCPUTime());
        }
    }
};

std::string runName(const char* family, const char* kind, int n) {
    char buf[64];
    if (kind)
        std::snprintf(buf, sizeof buf, "%s/%s/%d", family, kind, n);
    else
        std::snprintf(buf, sizeof buf, "%s/%d", family, n);
    return buf;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// "ratio 1.23 (1.10-1.31)": the median of the per-repetition ratios and their range.
void printRatio(const char* label, int n, const std::vector<std::pair<double, double>>& reps) {
    if (reps.empty()) return;
    std::vector<double> ours, plain, ratio;
    for (const auto& [o, p] : reps) {
        ours.push_back(o);
        plain.push_back(p);
        ratio.push_back(p > 0 ? o / p : 0);
    }
    auto [lo, hi] = std::minmax_element(ratio.begin(), ratio.end());
    std::printf("  %-8s N = %5d: display %9.1f us, plain %9.1f us, ratio %.2f (%.2f-%.2f)\n", label, n,
                median(ours), median(plain), median(ratio), *lo, *hi);
}

// The first GL work of a process is slow (driver threads and code start up); it is paid
// before anything is measured, so that the order of the benchmarks does not matter.
void warmUp() {
    if (!context().ok) return;
    QuadsPath ours(2000);
    PlainPath plain(2000, 4);
    for (int i = 0; i < 200; ++i) {
        ours.frame();
        plain.frame();
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    warmUp();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCPU time per frame through the display renderer vs a plain GL batch of the same quads "
                "(target: at most 1.5x); median ratio over %d repetitions (min-max)\n",
                kRepetitions);
    std::printf(" interleaved frames:\n");
    for (const char* kind : {"quads", "objects"})
        for (int n : {2000, 10000}) {
            auto it = reporter.interleaved.find(runName("Interleaved", kind, n));
            if (it != reporter.interleaved.end()) printRatio(kind, n, it->second);
        }
    std::printf(" separate runs:\n");
    for (const auto& [kind, display] : {std::pair{"quads", "Quads"}, std::pair{"objects", "Objects"}})
        for (int n : {2000, 10000}) {
            auto ours = reporter.cpu.find(runName(display, nullptr, n));
            auto plain = reporter.cpu.find(runName("Plain", kind, n));
            if (ours == reporter.cpu.end() || plain == reporter.cpu.end()) continue;
            std::vector<std::pair<double, double>> reps;
            for (size_t k = 0; k < std::min(ours->second.size(), plain->second.size()); ++k)
                reps.emplace_back(ours->second[k], plain->second[k]);
            printRatio(kind, n, reps);
        }
    benchmark::Shutdown();
    return 0;
}
