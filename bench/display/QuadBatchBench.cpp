// Draws N textured quads per frame two ways and compares the CPU time per frame:
//   ours:  Graphics.clear, beginShaderFill, drawQuads with per-corner alpha, Stage.render
//   plain: the same quads expanded by hand into one vertex buffer and drawn with one
//          glDrawElements through the same GLSL program, set up by hand
// Both draw into the same offscreen target and end with glFinish, so the GPU side (which
// llvmpipe runs partly on this thread) is equal. BM_Interleaved alternates the two frame by
// frame, so that changes in the machine's load hit both alike. Prints the CPU times per
// frame and their ratio (ours / plain) at the end.
//
// Run with SDL_VIDEODRIVER=offscreen where there is no display.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "platform/display/GLRenderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "tools/displaydemo/DemoScene.h"

using namespace display;

namespace {

constexpr int kSize = 256;

struct Scene {
    std::vector<Float> rects, transforms, alphas;
};

Scene makeQuads(int n) {
    Scene s;
    for (int i = 0; i < n; ++i) {
        s.rects.insert(s.rects.end(), {static_cast<Float>(i % 4) * 8, 0, 8, 8});
        Float a = i * 0.01;
        s.transforms.insert(s.transforms.end(),
                            {std::cos(a) * 0.5, std::sin(a) * 0.5, -std::sin(a) * 0.5, std::cos(a) * 0.5,
                             static_cast<Float>((i * 7) % kSize), static_cast<Float>((i * 13) % kSize)});
        for (int k = 0; k < 4; ++k)
            s.alphas.push_back(0.5 + (i % 2) * 0.5);
    }
    return s;
}

struct Context {
    GLuint fbo = 0;
    bool ok = false;
    Context() {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_Window* w = SDL_CreateWindow("bench", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!w || !SDL_GL_CreateContext(w)) return;
        GLuint rb[2];
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(2, rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
};

Context& context() {
    static Context c;
    return c;
}

Ref<BitmapData> atlas() {
    static Ref<BitmapData> bd = [] {
        auto b = make<BitmapData>(32, 8, true, 0xffffffff);
        for (Int x = 0; x < 32; ++x)
            for (Int y = 0; y < 8; ++y)
                b->setPixel32(x, y, 0xff000000u | static_cast<uint32_t>(x * 8) << 16 | 0x40);
        return b;
    }();
    return bd;
}

// Ours: the display list path, as the engine's camera drives it every frame.
struct OursPath {
    Scene scene;
    Ref<Stage> stage = make<Stage>(kSize, kSize, 0xff000000);
    Ref<Shape> shape = make<Shape>();
    Ref<GraphicsShader> shader = displaydemo::makeQuadShader();

    explicit OursPath(int n) : scene(makeQuads(n)) {
        stage->addChild(shape);
        shader->bitmap->input = atlas();
        shader->boolParameter("hasTransform")->value = {true};
        shader->boolParameter("hasColorTransform")->value = {false};
    }
    ~OursPath() { stage->releaseGraphics(); }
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

void BM_DrawQuads(benchmark::State& state) {
    if (!context().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    OursPath path(static_cast<int>(state.range(0)));
    path.frame(); // compiles the shader variants outside the timing
    for (auto _ : state)
        path.frame();
}

// The same GLSL as the display path (the quad shader of the demo), compiled and fed by hand,
// so that both sides give llvmpipe the same shading work and only the framework differs.
GLuint buildPlainProgram(const GraphicsShader& shader) {
    auto compile = [](GLenum type, const std::string& src) {
        GLuint s = glCreateShader(type);
        const char* text = src.c_str();
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    };
    std::string vs =
        "#version 330 core\n#define attribute in\n#define varying out\n#define texture2D texture\n";
    std::string fs = "#version 330 core\n#define varying in\n#define texture2D texture\n"
                     "out vec4 display_FragColor;\n#define gl_FragColor display_FragColor\n";
    GLuint p = glCreateProgram();
    GLuint v = compile(GL_VERTEX_SHADER, vs + shader.glVertexSource);
    GLuint f = compile(GL_FRAGMENT_SHADER, fs + shader.glFragmentSource);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glBindAttribLocation(p, 0, "display_Position");
    glBindAttribLocation(p, 1, "display_TextureCoord");
    glBindAttribLocation(p, 2, "alpha");
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

// Plain: the same quads expanded and drawn by hand with the same program.
struct PlainPath {
    int n;
    Scene scene;
    Ref<GraphicsShader> shader = displaydemo::makeQuadShader();
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, tex = 0;
    std::vector<float> verts;
    float tw = 1, th = 1;

    explicit PlainPath(int count) : n(count), scene(makeQuads(count)) {
        program = buildPlainProgram(*shader);
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glGenBuffers(1, &ibo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        std::vector<uint32_t> indices;
        for (uint32_t q = 0; q < static_cast<uint32_t>(n); ++q)
            indices.insert(indices.end(), {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 1, 4 * q + 3, 4 * q + 2});
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(),
                     GL_STATIC_DRAW);
        for (GLuint i = 0; i < 3; ++i)
            glEnableVertexAttribArray(i);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(8));
        glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(16));
        auto bd = atlas();
        tw = static_cast<float>(bd->width);
        th = static_cast<float>(bd->height);
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The atlas is opaque, so its pixels are already premultiplied.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bd->width, bd->height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     bd->pixels());
        glBindVertexArray(0);
    }
    ~PlainPath() {
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
        glDeleteTextures(1, &tex);
        glDeleteProgram(program);
    }
    void frame() {
        glBindFramebuffer(GL_FRAMEBUFFER, context().fbo);
        glViewport(0, 0, kSize, kSize);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program);
        glBindVertexArray(vao);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex);
        float m[16] = {2.0f / kSize, 0, 0, 0, 0, -2.0f / kSize, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
        glUniformMatrix4fv(glGetUniformLocation(program, "display_Matrix"), 1, GL_FALSE, m);
        glUniform1i(glGetUniformLocation(program, "bitmap"), 0);
        glUniform1i(glGetUniformLocation(program, "hasTransform"), 1);
        glUniform1i(glGetUniformLocation(program, "hasColorTransform"), 0);
        glUniform1i(glGetUniformLocation(program, "display_HasColorTransform"), 0);
        glVertexAttrib1f(static_cast<GLuint>(glGetAttribLocation(program, "display_Alpha")), 1.0f);
        verts.clear();
        for (int q = 0; q < n; ++q) {
            const Float* r = &scene.rects[4 * q];
            const Float* t = &scene.transforms[6 * q];
            float rw = static_cast<float>(r[2]), rh = static_cast<float>(r[3]);
            float u0 = static_cast<float>(r[0]) / tw, v0 = static_cast<float>(r[1]) / th;
            float u1 = static_cast<float>(r[0] + r[2]) / tw, v1 = static_cast<float>(r[1] + r[3]) / th;
            const float cx[4] = {0, rw, 0, rw}, cy[4] = {0, 0, rh, rh};
            const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
            for (int k = 0; k < 4; ++k) {
                verts.push_back(static_cast<float>(t[0] * cx[k] + t[2] * cy[k] + t[4]));
                verts.push_back(static_cast<float>(t[1] * cx[k] + t[3] * cy[k] + t[5]));
                verts.push_back(us[k]);
                verts.push_back(vs[k]);
                verts.push_back(static_cast<float>(scene.alphas[4 * q + k]));
            }
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * 4), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(verts.size() * 4), verts.data());
        glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_INT, nullptr);
        glBindVertexArray(0);
        glUseProgram(0);
        glFinish();
    }
};

void BM_PlainBatch(benchmark::State& state) {
    if (!context().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    PlainPath path(static_cast<int>(state.range(0)));
    path.frame();
    for (auto _ : state)
        path.frame();
}

double threadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Both paths in one loop, frame by frame, so that changes in the machine's load hit both alike.
void BM_Interleaved(benchmark::State& state) {
    if (!context().ok) {
        state.SkipWithError("no GL context");
        return;
    }
    int n = static_cast<int>(state.range(0));
    OursPath ours(n);
    PlainPath plain(n);
    ours.frame();
    plain.frame();
    double oursTotal = 0, plainTotal = 0;
    for (auto _ : state) {
        double t0 = threadCpuMicros();
        ours.frame();
        double t1 = threadCpuMicros();
        plain.frame();
        double t2 = threadCpuMicros();
        oursTotal += t1 - t0;
        plainTotal += t2 - t1;
    }
    double frames = static_cast<double>(state.iterations());
    state.counters["ours_us"] = oursTotal / frames;
    state.counters["plain_us"] = plainTotal / frames;
    state.counters["ratio"] = plainTotal > 0 ? oursTotal / plainTotal : 0;
}

BENCHMARK(BM_Interleaved)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawQuads)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBatch)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Keeps the CPU time per frame of every run, to print the ratios after the table.
// With repetitions, the medians are kept.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> cpu;
    std::map<int, std::pair<double, double>> interleaved;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            std::string base = r.run_name.function_name;
            if (base == "BM_Interleaved" && r.counters.count("ours_us") &&
                (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")) {
                int n = std::atoi(r.run_name.args.c_str());
                if (r.run_type == Run::RT_Aggregate || !interleaved.count(n))
                    interleaved[n] = {r.counters.at("ours_us").value, r.counters.at("plain_us").value};
                continue;
            }
            std::string name = r.benchmark_name();
            const std::string median = "_median";
            if (name.size() > median.size() &&
                name.compare(name.size() - median.size(), median.size(), median) == 0)
                cpu[name.substr(0, name.size() - median.size())] = r.GetAdjustedCPUTime();
            else if (r.run_type == Run::RT_Iteration && !cpu.count(name))
                cpu[name] = r.GetAdjustedCPUTime();
        }
    }
};

// The first GL work of a process is slow (driver threads and code start up); it is paid
// before anything is measured, so that the order of the benchmarks does not matter.
void warmUp() {
    if (!context().ok) return;
    OursPath ours(2000);
    PlainPath plain(2000);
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
    std::printf("\nCPU time per frame, drawQuads through the display renderer vs a plain GL batch "
                "(target: at most 1.5x)\n");
    for (const auto& [n, c] : reporter.interleaved)
        std::printf("  N = %5d, interleaved frames: ours %9.1f us, plain %9.1f us, ratio %.2f\n", n, c.first,
                    c.second, c.first / c.second);
    for (int n : {2000, 10000}) {
        auto ours = reporter.cpu.find("BM_DrawQuads/" + std::to_string(n));
        auto plain = reporter.cpu.find("BM_PlainBatch/" + std::to_string(n));
        if (ours == reporter.cpu.end() || plain == reporter.cpu.end()) continue;
        std::printf("  N = %5d, separate runs:      ours %9.1f us, plain %9.1f us, ratio %.2f\n", n,
                    ours->second, plain->second, ours->second / plain->second);
    }
    benchmark::Shutdown();
    return 0;
}
