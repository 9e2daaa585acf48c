// The debugger's cost on a stage: 10 windows with 20 system buttons and 20 tooltips over a
// full-screen game picture, against the same stage without them. One pointer move dispatched
// (over/out, the windows' stage listeners, a tooltip shown or hidden; target under 20 us) and
// one frame rendered, as the CPU time of the render call on this thread (the GL driver's own
// work is finished outside it; target under 0.1 ms). The running game never makes a debugger,
// so it pays nothing of this.
//
// With a software rasteriser most of a frame's CPU is the driver's setting up of triangles on
// the calling thread. So that the engine's share shows apart from it, the same pictures are also
// given to the driver by hand, as few calls as can draw them, and both are printed (mean and
// median per frame: on a shared machine a few slow frames move the mean a lot).
// Run with SDL_VIDEODRIVER=offscreen where there is no display.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "bench/support/PlainQuadBatch.h"
#include "nexus/system/debug/NxDebugger.h"
#include "nexus/system/debug/Tooltip.h"
#include "nexus/system/debug/Window.h"
#include "nexus/system/ui/NxSystemButton.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Lib.h"
#include "platform/display/Stage.h"
#include "runtime/Error.h"

using namespace display;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

bench::GLTarget& context() {
    static bench::GLTarget c(kWidth, kHeight);
    return c;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Scene {
    Ref<Stage> stage = make<Stage>(kWidth, kHeight, 0xff000000);
    Ref<NxDebugger> debugger;
    std::vector<Ref<Window>> windows;

    explicit Scene(bool withDebugger) {
        auto game = make<Bitmap>(make<BitmapData>(kWidth, kHeight, false, 0xff305070));
        stage->addChild(game);
        if (!withDebugger) return;
        debugger = make<NxDebugger>();
        stage->addChild(debugger);
        Tooltip::set_container(debugger);
        auto icon = make<BitmapData>(11, 11, true, 0xffffffff);
        for (int i = 0; i < 10; ++i) {
            auto w = make<Window>("Window " + std::to_string(i), icon, 220, 120, true, nullptr, false, true);
            w->set_visible(true);
            w->reposition(20 + (i % 5) * 250, 40 + (i / 5) * 300);
            for (int b = 0; b < 2; ++b) {
                auto button = make<NxSystemButton>(
                    icon, [] {}, b == 1);
                button->set_x(10 + b * 20);
                button->set_y(30);
                w->addChild(button);
                Tooltip::add(button, b == 0 ? "Pointer" : "Mover (Shift)");
            }
            debugger->addChild(w);
            windows.push_back(w);
        }
        stage->broadcastEnterFrame(); // the windows start listening
    }
    ~Scene() {
        for (auto& w : windows)
            w->destroy();
        Tooltip::_tooltips.clear();
        stage->releaseGraphics();
    }
};

double meanMove[2] = {0, 0};

struct FrameTimes {
    std::vector<double> engine, plain; // seconds per frame
    int drawCalls = 0;
    size_t quads = 0;
};
FrameTimes frames[2];

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v)
        sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Alternates between a button (its tooltip shows) and the game picture (it hides again).
void BM_PointerMove(benchmark::State& state) {
    const bool withDebugger = state.range(0) != 0;
    Scene scene(withDebugger);
    bool onButton = false;
    const double began = threadSeconds();
    for (auto _ : state) {
        onButton = !onButton;
        if (onButton)
            scene.stage->onMouseMove(35, 75);
        else
            scene.stage->onMouseMove(640, 30);
    }
    meanMove[withDebugger] = (threadSeconds() - began) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PointerMove)->Arg(0)->Arg(1)->ArgNames({"debugger"})->Unit(benchmark::kMicrosecond);

// The stage's pictures as the software rasteriser must at least be given them: every visible
// bitmap as one quad where the stage shows it, already uploaded, drawn with a plain textured
// program in two draws (the full-screen picture unblended, the rest blended). What the engine's
// frame costs beyond this is its own.
class PlainFrame {
public:
    explicit PlainFrame(Stage& stage) {
        collect(stage, Matrix(), 1.0);
        GLuint shaders[2] = {compile(GL_VERTEX_SHADER, kVertex), compile(GL_FRAGMENT_SHADER, kFragment)};
        program_ = glCreateProgram();
        for (GLuint sh : shaders) {
            glAttachShader(program_, sh);
            glDeleteShader(sh);
        }
        glLinkProgram(program_);
        bench::makeQuadArrays(static_cast<int>(quads()), vao_, vbo_, ibo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts_.size() * sizeof(float)), verts_.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(0);
        std::vector<uint32_t> texels(size_t(kWidth) * kHeight, 0xff305070);
        glGenTextures(2, textures_);
        for (GLuint t : textures_) {
            glBindTexture(GL_TEXTURE_2D, t);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         texels.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~PlainFrame() {
        glDeleteVertexArrays(1, &vao_);
        glDeleteBuffers(1, &vbo_);
        glDeleteBuffers(1, &ibo_);
        glDeleteTextures(2, textures_);
        glDeleteProgram(program_);
    }
    PlainFrame(const PlainFrame&) = delete;
    PlainFrame& operator=(const PlainFrame&) = delete;

    size_t quads() const { return verts_.size() / 20; }

    void draw() {
        glViewport(0, 0, kWidth, kHeight);
        glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program_);
        glBindVertexArray(vao_);
        glActiveTexture(GL_TEXTURE0);
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, textures_[0]);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        if (quads() > 1) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glBindTexture(GL_TEXTURE_2D, textures_[1]);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>((quads() - 1) * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(6 * sizeof(uint32_t)));
        }
        glBindVertexArray(0);
        glUseProgram(0);
    }

private:
    // Positions are in the 1280 x 720 stage's pixels.
    static constexpr const char* kVertex =
        "#version 330 core\n"
        "layout(location = 0) in vec2 aPosition;\n"
        "layout(location = 1) in vec2 aUV;\n"
        "layout(location = 2) in float aAlpha;\n"
        "out vec2 vUV;\n"
        "out float vAlpha;\n"
        "void main() {\n"
        "    vUV = aUV;\n"
        "    vAlpha = aAlpha;\n"
        "    gl_Position = vec4(aPosition.x / 640.0 - 1.0, 1.0 - aPosition.y / 360.0, 0.0, 1.0);\n"
        "}\n";
    static constexpr const char* kFragment = "#version 330 core\n"
                                             "in vec2 vUV;\n"
                                             "in float vAlpha;\n"
                                             "out vec4 fragColor;\n"
                                             "uniform sampler2D uTexture;\n"
                                             "void main() { fragColor = texture(uTexture, vUV) * vAlpha; }\n";

    static GLuint compile(GLenum type, const char* source) {
        GLuint sh = glCreateShader(type);
        glShaderSource(sh, 1, &source, nullptr);
        glCompileShader(sh);
        return sh;
    }

    // In the renderer's order: an object's own picture, then its children.
    void collect(const DisplayObject& o, const Matrix& parent, double parentAlpha) {
        if (!o.visible || o.alpha <= 0) return;
        Matrix world = o.localMatrix();
        world.concat(parent);
        const double alpha = parentAlpha * o.alpha;
        Matrix placement;
        bool smooth = false;
        if (const BitmapData* bd = o.contentBitmap(placement, smooth)) {
            placement.concat(world);
            const double w = bd->width, h = bd->height;
            const double cx[4] = {0, w, 0, w}, cy[4] = {0, 0, h, h};
            for (int k = 0; k < 4; ++k) {
                verts_.push_back(
                    static_cast<float>(placement.a * cx[k] + placement.c * cy[k] + placement.tx));
                verts_.push_back(
                    static_cast<float>(placement.b * cx[k] + placement.d * cy[k] + placement.ty));
                verts_.push_back(static_cast<float>(cx[k] / kWidth));
                verts_.push_back(static_cast<float>(cy[k] / kHeight));
                verts_.push_back(static_cast<float>(alpha));
            }
        }
        if (o.isContainer())
            for (const auto& child : static_cast<const DisplayObjectContainer&>(o).children())
                collect(*child, world, alpha);
    }

    std::vector<float> verts_;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, textures_[2] = {0, 0};
};

bool haveContext(benchmark::State& state) {
    if (!context().ok) state.SkipWithError("no GL context");
    return context().ok;
}

// Times each frame alone: the driver's drawing is finished after it and not counted.
template <class Draw> void timeFrames(benchmark::State& state, std::vector<double>& out, Draw&& draw) {
    out.clear();
    for (auto _ : state) {
        const double began = threadSeconds();
        draw();
        const double spent = threadSeconds() - began;
        state.SetIterationTime(spent);
        out.push_back(spent);
        glFinish();
    }
}

void BM_RenderFrame(benchmark::State& state) {
    if (!haveContext(state)) return;
    const bool withDebugger = state.range(0) != 0;
    Scene scene(withDebugger);
    glBindFramebuffer(GL_FRAMEBUFFER, context().fbo);
    scene.stage->onMouseMove(35, 75); // one tooltip showing
    scene.stage->render();            // textures and text rasters made once
    glFinish();
    FrameTimes& times = frames[withDebugger];
    int64_t reused = 0;
    timeFrames(state, times.engine, [&] {
        scene.stage->render();
        reused += scene.stage->renderer().frameReused ? 1 : 0;
    });
    times.drawCalls = scene.stage->renderer().drawCalls;
    state.counters["reused"] = static_cast<double>(reused) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"debugger"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_PlainFrame(benchmark::State& state) {
    if (!haveContext(state)) return;
    const bool withDebugger = state.range(0) != 0;
    Scene scene(withDebugger);
    glBindFramebuffer(GL_FRAMEBUFFER, context().fbo);
    scene.stage->onMouseMove(35, 75);
    PlainFrame plain(*scene.stage);
    plain.draw();
    glFinish();
    FrameTimes& times = frames[withDebugger];
    timeFrames(state, times.plain, [&] { plain.draw(); });
    times.quads = plain.quads();
}
BENCHMARK(BM_PlainFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"debugger"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    rt::setTraceSink([](const std::string&) {});
    benchmark::Initialize(&argc, argv);
    std::printf(
        "10 debugger windows with 20 system buttons and 20 tooltips on a 1280 x 720 stage, against the "
        "same stage without them\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("pointer move: %.2f us with the debugger, %.2f us without (target under 20 us)\n",
                meanMove[1] * 1e6, meanMove[0] * 1e6);
    if (!frames[1].engine.empty())
        std::printf("frame render, CPU on this thread (mean / median): %.3f / %.3f ms with the debugger (%d "
                    "draw calls), "
                    "%.3f / %.3f ms without (%d) (target under 0.1 ms)\n"
                    "the same pictures given to the driver by hand (%zu and %zu quads, uploaded once): %.3f "
                    "/ %.3f ms "
                    "with the debugger, %.3f / %.3f ms without\n",
                    mean(frames[1].engine) * 1e3, median(frames[1].engine) * 1e3, frames[1].drawCalls,
                    mean(frames[0].engine) * 1e3, median(frames[0].engine) * 1e3, frames[0].drawCalls,
                    frames[1].quads, frames[0].quads, mean(frames[1].plain) * 1e3,
                    median(frames[1].plain) * 1e3, mean(frames[0].plain) * 1e3,
                    median(frames[0].plain) * 1e3);
    return 0;
}
