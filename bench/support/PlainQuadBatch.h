#pragma once
// What the quad benchmarks compare against: an offscreen GL target, and the same textured
// quads expanded by hand into one vertex buffer and drawn with one glDrawElements through
// the same GLSL program as the sprite batches, set up by hand. Also the interleaved loop that
// times a path and the plain batch frame by frame, so that changes in the machine's load hit
// both alike.
//
// Run with SDL_VIDEODRIVER=offscreen where there is no display.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/GraphicsShader.h"

namespace bench {

// A window's GL 3.3 context drawing into a framebuffer of the given size.
struct GLTarget {
    int width, height;
    GLuint fbo = 0;
    SDL_Window* window = nullptr;
    bool ok = false;

    GLTarget(int w, int h) : width(w), height(h) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window || !SDL_GL_CreateContext(window)) return;
        GLuint rb[2];
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(2, rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    // A bare frame of the window: the target cleared (colour and stencil) and the window swapped,
    // finished. What one full-window pass costs, for the screens' frames to be counted in.
    void clearAndSwap() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        glFinish();
    }
};

// Per quad: source rectangle (4), matrix (6), alpha per corner (4).
struct QuadScene {
    std::vector<Float> rects, transforms, alphas;
};

// The shader's own GLSL, compiled and fed by hand, so that both sides give llvmpipe the same
// shading work and only the framework differs.
inline GLuint buildPlainProgram(const display::GraphicsShader& shader) {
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

// A vertex array for quads of (x, y, u, v, alpha) vertices, two triangles each, left bound:
// the index buffer filled for them and the three attribute pointers set into the vertex buffer,
// which is left bound and empty for the caller to fill.
inline void makeQuadArrays(int quads, GLuint& vao, GLuint& vbo, GLuint& ibo) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    std::vector<uint32_t> indices;
    for (uint32_t q = 0; q < static_cast<uint32_t>(quads); ++q)
        indices.insert(indices.end(), {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 1, 4 * q + 3, 4 * q + 2});
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(),
                 GL_STATIC_DRAW);
    for (GLuint i = 0; i < 3; ++i)
        glEnableVertexAttribArray(i);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 20, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(8));
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*>(16));
}

// The quads of a scene drawn by hand from an opaque texture (so its pixels are already
// premultiplied) into the target, cleared to black first.
struct PlainPath {
    const GLTarget& target;
    QuadScene scene;
    int n;
    GLuint program = 0, vao = 0, vbo = 0, ibo = 0, tex = 0;
    std::vector<float> verts;
    float tw = 1, th = 1;

    PlainPath(const GLTarget& into, QuadScene quads, const display::GraphicsShader& shader,
              const display::BitmapData& texture)
        : target(into), scene(std::move(quads)), n(static_cast<int>(scene.rects.size() / 4)) {
        program = buildPlainProgram(shader);
        makeQuadArrays(n, vao, vbo, ibo);
        tw = static_cast<float>(texture.width);
        th = static_cast<float>(texture.height);
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width, texture.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     texture.pixels());
        glBindVertexArray(0);
    }
    ~PlainPath() {
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
        glDeleteTextures(1, &tex);
        glDeleteProgram(program);
    }
    PlainPath(const PlainPath&) = delete;
    PlainPath& operator=(const PlainPath&) = delete;

    void frame() {
        const int w = target.width, h = target.height;
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        glViewport(0, 0, w, h);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program);
        glBindVertexArray(vao);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tex);
        float m[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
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

// The middle value (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

inline double threadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Runs ours.frame() and plain.frame() in turn, once each per iteration, and reports their CPU
// time per frame (ours_us, plain_us) and the ratio ours / plain.
template <class Ours> void interleave(benchmark::State& state, Ours& ours, PlainPath& plain) {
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

} // namespace bench
