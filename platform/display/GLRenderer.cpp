#include "platform/display/GLRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/display/Error.h"
#include "platform/display/FrameKey.h"
#include "platform/display/HugePages.h"
#include "platform/display/OcclusionPlan.h"
#include "platform/display/ShelfPacker.h"
#include "platform/display/Stage.h"
#include "platform/display/StillBase.h"
#include "runtime/Error.h"

// Sections: programs, state, textures, frame, display objects, batches, clipping.

namespace display {

// Programs ---------------------------------------------------------------------------------

struct ProgramInfo {
    GLuint program = 0;
    bool failed = false;
    GLint position = -1, texCoord = -1, alpha = -1, colorMultiplier = -1, colorOffset = -1;
    GLint matrix = -1, hasColorTransform = -1, textureSize = -1;
    std::vector<GLint> parameter; // by parameter index: attribute or uniform location
    std::vector<GLint> sampler;   // by input index
};

// What a shader object knows of the program of its sources.
struct ShaderBinding {
    std::shared_ptr<ProgramInfo> info;
    unsigned generation = 0;
    uint64_t sourceVersion = 0;
};

namespace {

const char* kVertexPrefix =
    "#version 330 core\n#define attribute in\n#define varying out\n#define texture2D texture\n";
const char* kFragmentPrefix = "#version 330 core\n#define varying in\n#define texture2D texture\n"
                              "out vec4 display_FragColor;\n#define gl_FragColor display_FragColor\n";

const char* kFillVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUV;
uniform mat4 uMatrix;
out vec2 vFill;
void main() {
    vFill = aUV;
    gl_Position = uMatrix * vec4(aPosition, 0.0, 1.0);
}
)";

const char* kFillFragment = R"(#version 330 core
in vec2 vFill;
out vec4 fragColor;
uniform int uMode; // 0 solid, 1 linear gradient, 2 radial gradient, 3 bitmap
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform vec4 uMul;
uniform vec4 uOff;
void main() {
    vec4 c;
    if (uMode == 0) {
        c = uColor;
    } else {
        if (uMode == 3) {
            c = texture(uTexture, vFill);
        } else {
            float t = uMode == 1 ? (vFill.x + 819.2) / 1638.4 : length(vFill) / 819.2;
            c = texture(uTexture, vec2((clamp(t, 0.0, 1.0) * 255.0 + 0.5) / 256.0, 0.5));
        }
        c = c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);
    }
    c = clamp(c * uMul + uOff, 0.0, 1.0);
    fragColor = vec4(c.rgb * c.a, c.a);
}
)";

// Solid fills and the stencil passes: one colour, premultiplied and with the colour transform
// applied before the draw. A software rasteriser runs this far faster than the fill program
// above, whose other branches it cannot skip.
const char* kSolidFragment = R"(#version 330 core
out vec4 fragColor;
uniform vec4 uColor;
void main() {
    fragColor = uColor;
}
)";

// Bitmap runs without a colour transform: the default shader's work for them alone. The
// driver sets up and interpolates only the values these read, where the default program
// carries its colour transform varyings through every triangle; the pixels are the same.
const char* kBitmapVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec2 aUV;
layout(location = 2) in float aAlpha;
uniform mat4 uMatrix;
out vec2 vUV;
out float vAlpha;
void main() {
    vAlpha = aAlpha;
    vUV = aUV;
    gl_Position = uMatrix * aPosition;
}
)";

const char* kBitmapFragment = R"(#version 330 core
in vec2 vUV;
in float vAlpha;
out vec4 fragColor;
uniform sampler2D uTexture;
void main() {
    vec4 color = texture(uTexture, vUV);
    if (color.a == 0.0) {
        fragColor = vec4(0.0, 0.0, 0.0, 0.0);
    } else {
        fragColor = color * vAlpha;
    }
}
)";

// Removes a #version line: the prefix brings its own.
std::string withoutVersion(const std::string& src) {
    std::string out = src;
    size_t at = out.find("#version");
    if (at != std::string::npos) {
        size_t end = out.find('\n', at);
        out.replace(at, end == std::string::npos ? out.size() - at : end - at, "");
    }
    return out;
}

GLuint compile(GLenum type, const std::string& source, std::string& log) {
    GLuint sh = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(sh, 1, &text, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetShaderInfoLog(sh, sizeof buf, nullptr, buf);
        log = buf;
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

GLuint link(const std::string& vs, const std::string& fs, std::string& log) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, log);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, log);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    // Position first: a generic attribute 0 that is no array sends the driver down a slow path.
    glBindAttribLocation(p, 0, "display_Position");
    glBindAttribLocation(p, 1, "display_TextureCoord");
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
        log = buf;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Object space to clip space for a stage of w × h, column-major.
void clipMatrix(const Matrix& m, float w, float h, bool flipY, float out[16]) {
    float sy = flipY ? 2.0f / h : -2.0f / h, oy = flipY ? -1.0f : 1.0f;
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = static_cast<float>(2 * m.a / w);
    out[1] = static_cast<float>(sy * m.b);
    out[4] = static_cast<float>(2 * m.c / w);
    out[5] = static_cast<float>(sy * m.d);
    out[10] = 1;
    out[12] = static_cast<float>(2 * m.tx / w - 1);
    out[13] = static_cast<float>(sy * m.ty + oy);
    out[15] = 1;
}

constexpr unsigned kMaxArrays = 16;
// The vertex stream's first size in bytes; it doubles when one draw needs more.
constexpr size_t kMinStream = size_t{1} << 20;
// Floats per joined bitmap vertex: position, texture coordinate, alpha; with a colour
// transform also its multipliers and offsets.
constexpr size_t kBitmapFloats = 5, kColoredBitmapFloats = 13;
// A joined draw ends at this many floats (16 MB), so its buffers stay bounded.
constexpr size_t kMaxRunFloats = size_t{1} << 22;
// The blend key of draws made with blending off.
constexpr int kBlendOff = -2;
// The shared textures (pages) of small bitmaps, and the largest bitmap they take: text lines,
// icons and the one-pixel parts that windows stretch. Each keeps a one-pixel border of its own
// edge pixels, so smoothing samples as the clamped texture of its own would. At most
// kAtlasPages pages (4 MB each); when all are full, the one drawn from longest ago starts again.
constexpr int kAtlasSize = 1024, kAtlasMaxWidth = 512, kAtlasMaxHeight = 128, kAtlasPages = 4;
// Every so many frames the places of bitmaps gone or disposed are given back.
constexpr uint64_t kAtlasSweepFrames = 120;

// Premultiplied, as every program expects: each channel c becomes (c * a + 127) / 255, rounded
// to nearest. Without branches, so that a band of pixels vectorises; the division is exact for
// every value c * a + 127 can take, and full alpha leaves the pixel as it is.
inline uint32_t premultiplied(uint32_t p) {
    const uint32_t a = p >> 24;
    const auto scaled = [a](uint32_t c) {
        const uint32_t x = c * a + 127;
        return (x + 1 + (x >> 8)) >> 8; // x / 255, x being at most 65152
    };
    return (a << 24) | (scaled((p >> 16) & 0xff) << 16) | (scaled((p >> 8) & 0xff) << 8) | scaled(p & 0xff);
}

// Whether every pixel has full alpha; read in blocks that vectorise, stopping at the first
// block with a translucent pixel.
bool allOpaque(const uint32_t* pixels, size_t count) {
    constexpr size_t kBlock = 1024;
    for (size_t start = 0; start < count; start += kBlock) {
        const size_t end = std::min(count, start + kBlock);
        uint32_t all = 0xff000000u;
        for (size_t i = start; i < end; ++i)
            all &= pixels[i];
        if (all != 0xff000000u) return false;
    }
    return true;
}

// Modes setBlend draws with the normal source-over equation.
bool drawsAsNormal(BlendMode mode) {
    return mode == BlendMode::NORMAL || mode == BlendMode::LAYER || mode == BlendMode::OVERLAY ||
           mode == BlendMode::HARDLIGHT || mode == BlendMode::DIFFERENCE;
}

} // namespace

// State ------------------------------------------------------------------------------------

// What the fills of one joined draw share: the fill program's uniforms, texture and blend.
struct FillRun {
    int mode = 0; // as the fill program's uMode
    float color[4] = {};
    const BitmapData* texture = nullptr;
    TextureFilter filter = TextureFilter::NEAREST;
    TextureWrap wrap = TextureWrap::CLAMP;
    float mul[4] = {}, off[4] = {};
    BlendMode blend = BlendMode::NORMAL;

    bool operator==(const FillRun& o) const {
        return mode == o.mode && std::equal(color, color + 4, o.color) && texture == o.texture &&
               filter == o.filter && wrap == o.wrap && std::equal(mul, mul + 4, o.mul) &&
               std::equal(off, off + 4, o.off) && blend == o.blend;
    }
};

// Where a small bitmap lies in the atlas, and the version of it uploaded there. The bitmap is
// watched weakly: another one made at the address of a dead one is placed again.
struct AtlasEntry {
    std::weak_ptr<const rt::Object> owner;
    uint64_t version = 0;
    int page = 0;
    uint64_t drawnInFrame = 0;               // the last frame that drew it
    int x = 0, y = 0, width = 0, height = 0; // the pixels, inside the border
};

struct AtlasPage {
    GLuint texture = 0;
    ShelfPacker packer{kAtlasSize};
    uint64_t drawnInFrame = 0; // the last frame that drew from it
};

struct GLRenderer::State {
    bool ready = false;
    unsigned generation = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    // The recorded frame's vertices, sent once when it is first made again: a replay then
    // writes no buffer the driver may still be reading for this frame's earlier draws.
    GLuint replayVbo = 0;
    bool replayUploaded = false;
    // Where the run being drawn now lies in replayVbo (floats), or npos to stream it.
    size_t replayFirst = std::string::npos;
    // The array buffer bound now, and the one the attribute pointers were given for.
    GLuint arrayBuffer = 0, layoutBuffer = 0;
    // Bytes the vertex buffer holds, and how many of them this frame's draws have used.
    size_t vboCapacity = 0, vboUsed = 0, iboQuads = 0;
    GLuint samplers[2][2] = {}; // [linear][repeat]
    GLuint fillProgram = 0, solidProgram = 0;
    GLint fMatrix = -1, fMode = -1, fColor = -1, fTexture = -1, fMul = -1, fOff = -1;
    GLint sMatrix = -1, sColor = -1;
    GLuint bitmapProgram = 0;
    GLint bMatrix = -1, bTexture = -1;
    Ref<GraphicsShader> defaultShader;
    GLuint fbo = 0, fboColor = 0, fboDepth = 0;
    int fboW = 0, fboH = 0;
    float stageW = 1, stageH = 1;
    bool flipY = false;
    int stencilLevel = 0;
    // The frame's clear waits for the first draw: when that is an opaque fill over the whole
    // stage, the clear takes its colour and the fill is not drawn.
    bool clearPending = false;
    float clearColor[4] = {};
    // Scissor boxes in window pixels (x, y, width, height), innermost last; and per open
    // clip whether it is one of them or a stencil level.
    std::vector<std::array<int, 4>> scissors;
    std::vector<bool> clipIsScissor;
    unsigned enabledArrays = 0;
    GLuint currentProgram = 0;
    int currentBlend = -1;
    std::vector<uint32_t> scratch;
    // Textures and programs made for bitmaps and shaders, deleted with the renderer.
    std::unordered_set<GLuint> textures, programs;
    // Programs by their source texts, for as long as the renderer lives.
    std::unordered_map<std::string, std::shared_ptr<ProgramInfo>> programsBySource;
    // The vertex layout the attribute pointers describe now (stride, then location, components
    // and offset of each array, in floats); kept while draws repeat it.
    std::vector<int> layout;
    std::vector<int> nextLayout;
    unsigned nextArrays = 0;
    // Draws waiting to be made as one call, their vertices in stage space. Bitmaps: position,
    // texture coordinate, alpha, and with a colour transform its multipliers and offsets.
    // Fills: position and fill coordinate.
    enum class Run { None, Bitmaps, Fills } run = Run::None;
    std::vector<float> runVerts;
    const BitmapData* bitmapTexture = nullptr;
    bool bitmapSmooth = false, bitmapColored = false;
    BlendMode bitmapBlend = BlendMode::NORMAL;
    int bitmapPage = -1; // the atlas page the run's bitmaps lie in, or -1 for their own texture
    FillRun fill;
    std::vector<AtlasPage> atlasPages;
    std::unordered_map<const BitmapData*, AtlasEntry> atlasEntries;
    uint64_t frame = 0; // frames begun, the first is 1
    // The frame's hidden draws, and the place in the frame's order of the next draw.
    OcclusionPlan plan;
    size_t drawIndex = 0;
    // Moves whenever a place in the atlas is given back or a page starts again: the places
    // cached on bitmaps and the texture coordinates of a recorded frame are then stale.
    // Unique across renderers, so a bitmap never takes another renderer's place for its own.
    uint64_t atlasGeneration = 0;
    // The last frame: what it was drawn from, and its draw calls in order, to be made again
    // while the key stays the same. Run vertices are kept in recordedVerts.
    struct Op {
        enum class Kind { Bitmaps, Fills, Quads, PushClip, PopClip, RestoreStill } kind = Kind::Bitmaps;
        const BitmapData* texture = nullptr;
        int page = -1;
        bool smooth = false, colored = false;
        BlendMode blend = BlendMode::NORMAL;
        FillRun fill;
        size_t first = 0, count = 0; // floats in recordedVerts
        const Graphics* graphics = nullptr;
        size_t command = 0;
        Matrix world;
        ColorTransform ct;
        float width = 0, height = 0; // a clip's
    };
    FrameKey key;
    bool recorded = false, recording = false;
    std::vector<Op> ops;
    // A clip pushed or popped, kept in the recording so that a replay clips alike.
    void recordClip(Op::Kind kind, const Matrix& world, float w, float h) {
        Op op;
        op.kind = kind;
        op.world.copyFrom(world);
        op.width = w;
        op.height = h;
        ops.push_back(std::move(op));
    }
    std::vector<float> recordedVerts;
    int recordedHidden = 0;
    // The frame's still base, the picture it keeps, and the framebuffer the frame draws into.
    StillBase still;
    bool stillAborted = false, recordedRestore = false;
    GLuint stillFbo = 0, stillColor = 0;
    int stillW = 0, stillH = 0;
    GLuint target = 0;
    std::vector<uint64_t> stillWords;
};

namespace {

uint64_t nextAtlasGeneration() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

GLRenderer::GLRenderer() : s_(new State) {
    s_->atlasGeneration = nextAtlasGeneration();
}

void GLRenderer::atlasChanged() {
    s_->atlasGeneration = nextAtlasGeneration();
}

GLRenderer::~GLRenderer() {
    if (s_->ready) {
        s_->defaultShader = nullptr;
        drain();
        for (GLuint t : s_->textures)
            glDeleteTextures(1, &t);
        for (const AtlasPage& page : s_->atlasPages)
            if (page.texture) glDeleteTextures(1, &page.texture);
        for (GLuint p : s_->programs)
            glDeleteProgram(p);
        glDeleteVertexArrays(1, &s_->vao);
        glDeleteBuffers(1, &s_->vbo);
        glDeleteBuffers(1, &s_->replayVbo);
        glDeleteBuffers(1, &s_->ibo);
        glDeleteSamplers(4, &s_->samplers[0][0]);
        glDeleteProgram(s_->fillProgram);
        glDeleteProgram(s_->solidProgram);
        glDeleteProgram(s_->bitmapProgram);
        if (s_->stillFbo) {
            glDeleteFramebuffers(1, &s_->stillFbo);
            glDeleteRenderbuffers(1, &s_->stillColor);
        }
        if (s_->fbo) {
            glDeleteFramebuffers(1, &s_->fbo);
            glDeleteRenderbuffers(1, &s_->fboColor);
            glDeleteRenderbuffers(1, &s_->fboDepth);
        }
        // Everything made by this context is now stale.
        gl::newGeneration();
    }
    delete s_;
}

void GLRenderer::drain() {
    gl::drainDeletes(
        s_->generation,
        [](void* state, gl::ResourceKind kind, unsigned id) {
            auto* st = static_cast<State*>(state);
            (kind == gl::ResourceKind::Texture ? st->textures : st->programs).erase(id);
        },
        s_);
}

void GLRenderer::init() {
    if (s_->ready) return;
    if (epoxy_gl_version() < 33) throw Error("The display renderer needs an OpenGL 3.3 context");
    s_->generation = gl::newGeneration();
    glGenVertexArrays(1, &s_->vao);
    glGenBuffers(1, &s_->vbo);
    glGenBuffers(1, &s_->ibo);
    glGenBuffers(1, &s_->replayVbo);
    glBindVertexArray(s_->vao);
    glBindBuffer(GL_ARRAY_BUFFER, s_->arrayBuffer = s_->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_->ibo);
    glGenSamplers(4, &s_->samplers[0][0]);
    for (int lin = 0; lin < 2; ++lin)
        for (int rep = 0; rep < 2; ++rep) {
            GLuint smp = s_->samplers[lin][rep];
            GLint f = lin ? GL_LINEAR : GL_NEAREST, w = rep ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, f);
            glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, f);
            glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, w);
            glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, w);
        }
    std::string log;
    s_->fillProgram = link(kFillVertex, kFillFragment, log);
    if (!s_->fillProgram) throw Error("Cannot build the fill program: " + log);
    GLuint p = s_->fillProgram;
    s_->fMatrix = glGetUniformLocation(p, "uMatrix");
    s_->fMode = glGetUniformLocation(p, "uMode");
    s_->fColor = glGetUniformLocation(p, "uColor");
    s_->fTexture = glGetUniformLocation(p, "uTexture");
    s_->fMul = glGetUniformLocation(p, "uMul");
    s_->fOff = glGetUniformLocation(p, "uOff");
    s_->solidProgram = link(kFillVertex, kSolidFragment, log);
    if (!s_->solidProgram) throw Error("Cannot build the solid fill program: " + log);
    s_->sMatrix = glGetUniformLocation(s_->solidProgram, "uMatrix");
    s_->sColor = glGetUniformLocation(s_->solidProgram, "uColor");
    s_->bitmapProgram = link(kBitmapVertex, kBitmapFragment, log);
    if (!s_->bitmapProgram) throw Error("Cannot build the bitmap program: " + log);
    s_->bMatrix = glGetUniformLocation(s_->bitmapProgram, "uMatrix");
    s_->bTexture = glGetUniformLocation(s_->bitmapProgram, "uTexture");
    s_->defaultShader = make<GraphicsShader>();
    s_->ready = true;
}

ProgramInfo* GLRenderer::programFor(const GraphicsShader& shader) {
    auto bound = std::static_pointer_cast<ShaderBinding>(shader.programInfo);
    if (bound && bound->generation == s_->generation && bound->sourceVersion == shader.sourceVersion())
        return bound->info->failed ? nullptr : bound->info.get();
    // Shaders with the same sources share one program: every graphic of a game may carry its
    // own instance of the same sprite shader. Same sources also mean the same parameters.
    std::string key = shader.glVertexSource;
    key.push_back('\0');
    key += shader.glFragmentSource;
    std::shared_ptr<ProgramInfo>& cached = s_->programsBySource[key];
    if (!cached) cached = buildProgram(shader);
    bound = std::make_shared<ShaderBinding>();
    bound->info = cached;
    bound->generation = s_->generation;
    bound->sourceVersion = shader.sourceVersion();
    shader.programInfo = bound;
    return cached->failed ? nullptr : cached.get();
}

std::shared_ptr<ProgramInfo> GLRenderer::buildProgram(const GraphicsShader& shader) {
    auto info = std::make_shared<ProgramInfo>();
    ++programsBuilt;
    std::string log;
    GLuint p = link(kVertexPrefix + withoutVersion(shader.glVertexSource),
                    kFragmentPrefix + withoutVersion(shader.glFragmentSource), log);
    if (!p) {
        // Reported once per source text; the batches of such shaders are skipped.
        TRACE("shader program failed: ", log);
        info->failed = true;
        return info;
    }
    s_->programs.insert(p);
    info->program = p;
    info->position = glGetAttribLocation(p, "display_Position");
    info->texCoord = glGetAttribLocation(p, "display_TextureCoord");
    info->alpha = glGetAttribLocation(p, "display_Alpha");
    info->colorMultiplier = glGetAttribLocation(p, "display_ColorMultiplier");
    info->colorOffset = glGetAttribLocation(p, "display_ColorOffset");
    info->matrix = glGetUniformLocation(p, "display_Matrix");
    info->hasColorTransform = glGetUniformLocation(p, "display_HasColorTransform");
    info->textureSize = glGetUniformLocation(p, "display_TextureSize");
    for (const auto& prm : shader.parameters())
        info->parameter.push_back(prm->isAttribute ? glGetAttribLocation(p, prm->name.c_str())
                                                   : glGetUniformLocation(p, prm->name.c_str()));
    for (const auto& in : shader.inputs())
        info->sampler.push_back(glGetUniformLocation(p, in->name.c_str()));
    return info;
}

void GLRenderer::useArrays(unsigned mask) {
    unsigned changed = mask ^ s_->enabledArrays;
    for (unsigned i = 0; i < kMaxArrays; ++i) {
        if (!(changed & (1u << i))) continue;
        if (mask & (1u << i))
            glEnableVertexAttribArray(i);
        else
            glDisableVertexAttribArray(i);
    }
    s_->enabledArrays = mask;
}

void GLRenderer::setBlend(BlendMode mode) {
    int key = static_cast<int>(mode);
    if (key == s_->currentBlend) return;
    if (s_->currentBlend == kBlendOff) glEnable(GL_BLEND);
    s_->currentBlend = key;
    GLenum eq = GL_FUNC_ADD, src = GL_ONE, dst = GL_ONE_MINUS_SRC_ALPHA;
    switch (mode) {
    case BlendMode::ADD:
        dst = GL_ONE;
        break;
    case BlendMode::MULTIPLY:
        src = GL_DST_COLOR;
        break;
    case BlendMode::SCREEN:
        dst = GL_ONE_MINUS_SRC_COLOR;
        break;
    case BlendMode::SUBTRACT:
        eq = GL_FUNC_REVERSE_SUBTRACT, dst = GL_ONE;
        break;
    case BlendMode::LIGHTEN:
        eq = GL_MAX, dst = GL_ONE;
        break;
    case BlendMode::DARKEN:
        eq = GL_MIN, dst = GL_ONE;
        break;
    case BlendMode::INVERT:
        src = GL_ONE_MINUS_DST_COLOR;
        break;
    case BlendMode::ALPHA:
        src = GL_ZERO, dst = GL_SRC_ALPHA;
        break;
    case BlendMode::ERASE:
        src = GL_ZERO;
        break;
    default:
        break; // NORMAL, LAYER; OVERLAY, HARDLIGHT and DIFFERENCE draw as NORMAL on the GPU
    }
    glBlendEquation(eq);
    glBlendFunc(src, dst);
}

// An opaque colour drawn normally replaces what is below it, as the blend would, without
// reading it.
void GLRenderer::setBlendOff() {
    if (s_->currentBlend == kBlendOff) return;
    glDisable(GL_BLEND);
    s_->currentBlend = kBlendOff;
}

void GLRenderer::matrixUniform(int location, const Matrix& world) {
    float m[16];
    clipMatrix(world, s_->stageW, s_->stageH, s_->flipY, m);
    glUniformMatrix4fv(location, 1, GL_FALSE, m);
}

// Appends vertices to the stream and returns the index of the first, for a draw with a base
// vertex: the offset is rounded up to a whole vertex so the attribute pointers never change
// with it. Only a full buffer is orphaned (the driver keeps the old storage for the draws that
// still read it) and the stream starts again at 0; frames continue where the last one ended,
// since orphaning a large buffer every frame costs more than it saves.
size_t GLRenderer::streamVertices(const float* data, size_t floats, size_t strideFloats) {
    bindArrayBuffer(s_->vbo);
    size_t stride = strideFloats * sizeof(float), bytes = floats * sizeof(float);
    size_t at = (s_->vboUsed + stride - 1) / stride * stride;
    if (at > s_->vboCapacity || bytes > s_->vboCapacity - at) {
        if (bytes > s_->vboCapacity) s_->vboCapacity = std::max({bytes, s_->vboCapacity * 2, kMinStream});
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s_->vboCapacity), nullptr, GL_STREAM_DRAW);
        at = 0;
    }
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
    s_->vboUsed = at + bytes;
    return at / stride;
}

void GLRenderer::bindArrayBuffer(unsigned buffer) {
    if (s_->arrayBuffer == buffer) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    s_->arrayBuffer = buffer;
}

// The run's vertices: where the recording sent them when it is being made again, else streamed.
size_t GLRenderer::runVertices(size_t strideFloats) {
    if (s_->replayFirst == std::string::npos)
        return streamVertices(s_->runVerts.data(), s_->runVerts.size(), strideFloats);
    bindArrayBuffer(s_->replayVbo);
    return s_->replayFirst / strideFloats;
}

void GLRenderer::beginLayout(int strideFloats) {
    s_->nextLayout.clear();
    s_->nextLayout.push_back(strideFloats);
    s_->nextArrays = 0;
}

void GLRenderer::addArray(int location, int components, int offsetFloats) {
    if (location < 0 || location >= static_cast<int>(kMaxArrays)) return;
    s_->nextArrays |= 1u << location;
    s_->nextLayout.insert(s_->nextLayout.end(), {location, components, offsetFloats});
}

// Attribute pointers are specified again only when the layout differs from the last draw's.
void GLRenderer::applyLayout() {
    const auto& layout = s_->nextLayout;
    if (layout != s_->layout || s_->layoutBuffer != s_->arrayBuffer) {
        GLsizei stride = layout[0] * static_cast<GLsizei>(sizeof(float));
        for (size_t k = 1; k + 2 < layout.size(); k += 3)
            glVertexAttribPointer(
                static_cast<GLuint>(layout[k]), layout[k + 1], GL_FLOAT, GL_FALSE, stride,
                reinterpret_cast<const void*>(static_cast<uintptr_t>(layout[k + 2]) * sizeof(float)));
        s_->layout = layout;
        s_->layoutBuffer = s_->arrayBuffer;
    }
    useArrays(s_->nextArrays);
}

void GLRenderer::ensureQuadIndices(size_t quads) {
    if (quads <= s_->iboQuads) return;
    size_t n = std::max<size_t>(quads, std::max<size_t>(s_->iboQuads * 2, 1024));
    std::vector<uint32_t> idx(n * 6);
    for (size_t q = 0; q < n; ++q) {
        uint32_t b = static_cast<uint32_t>(q * 4);
        uint32_t* o = &idx[q * 6];
        o[0] = b, o[1] = b + 1, o[2] = b + 2, o[3] = b + 1, o[4] = b + 3, o[5] = b + 2;
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    s_->iboQuads = n;
}

// Textures ---------------------------------------------------------------------------------

unsigned GLRenderer::textureFor(const BitmapData& bd) {
    gl::Slot& slot = bd.texture;
    bool fresh = slot.id == 0 || slot.generation != s_->generation;
    if (!fresh && slot.version == bd.version()) return slot.id;
    // Premultiplied, as every program expects; opaque pixels (a video frame, most images)
    // already are, and go up as they are.
    const uint32_t* src = bd.pixels();
    if (fresh) {
        if (slot.generation != s_->generation) slot.id = 0;
        GLuint id = 0;
        glGenTextures(1, &id);
        s_->textures.insert(id);
        slot.id = id;
        slot.generation = s_->generation;
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        // A software driver keeps the texture in the heap and clears it there.
        HugePages::prepareFor(static_cast<size_t>(bd.width) * static_cast<size_t>(bd.height) * 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bd.width, bd.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    } else {
        glBindTexture(GL_TEXTURE_2D, slot.id);
    }
    uploadRows(src, bd.width, bd.height);
    slot.version = bd.version();
    return slot.id;
}

// Sends width × height pixels to the bound texture, premultiplied, in bands of rows: a band
// stays in the cache between being premultiplied and being read by the driver, and a large
// image needs no second copy of its own size (fresh memory of that size costs more to touch
// than the premultiplying). Bands with full alpha everywhere go up as they are.
void GLRenderer::uploadRows(const uint32_t* src, Int width, Int height) {
    constexpr size_t kBandPixels = 256 * 1024;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    const size_t bandRows = std::max<size_t>(1, kBandPixels / std::max<size_t>(1, w));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (size_t y = 0; y < h; y += bandRows) {
        const size_t rows = std::min(bandRows, h - y);
        const size_t n = rows * w;
        const uint32_t* band = src + y * w;
        const uint32_t* upload = band;
        if (!allOpaque(band, n)) {
            if (s_->scratch.size() < n) s_->scratch.resize(n);
            for (size_t i = 0; i < n; ++i)
                s_->scratch[i] = premultiplied(band[i]);
            upload = s_->scratch.data();
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(y), width, static_cast<GLint>(rows), GL_BGRA,
                        GL_UNSIGNED_BYTE, upload);
    }
}

// The bitmap's place in the atlas, uploaded if it changed; null when it is too large, disposed,
// not held by a Ref, or every page is full and drawn from this frame (it then draws from a
// texture of its own).
AtlasEntry* GLRenderer::atlasFor(const BitmapData& bd) {
    if (!atlasSmallBitmaps) return nullptr;
    BitmapData::AtlasPlace& cached = bd.atlasPlace;
    if (cached.renderer == this && cached.generation == s_->atlasGeneration && !bd.disposed()) {
        auto* e = static_cast<AtlasEntry*>(cached.entry);
        if (e->width == bd.width && e->height == bd.height) return uploadToAtlas(bd, *e);
    }
    auto it = s_->atlasEntries.find(&bd);
    if (it != s_->atlasEntries.end() && (bd.disposed() || it->second.owner.expired() ||
                                         it->second.width != bd.width || it->second.height != bd.height)) {
        releaseAtlasPlace(it->second);
        s_->atlasEntries.erase(it);
        it = s_->atlasEntries.end();
    }
    if (bd.disposed() || bd.width > kAtlasMaxWidth || bd.height > kAtlasMaxHeight) return nullptr;
    if (it == s_->atlasEntries.end()) {
        std::weak_ptr<const rt::Object> owner = bd.weak_from_this();
        if (owner.expired()) return nullptr;
        AtlasEntry entry;
        if (!placeInAtlas(bd.width, bd.height, entry)) return nullptr;
        entry.owner = std::move(owner);
        entry.version = bd.version() - 1;
        it = s_->atlasEntries.emplace(&bd, std::move(entry)).first;
    }
    cached = {this, s_->atlasGeneration, &it->second};
    return uploadToAtlas(bd, it->second);
}

// The bitmap's pixels into its place, when they changed since they went there.
AtlasEntry* GLRenderer::uploadToAtlas(const BitmapData& bd, AtlasEntry& e) {
    if (e.version != bd.version()) {
        // Quads gathered from its old pixels this frame are drawn first; a bitmap not drawn yet
        // this frame (a new place among them) is in none of them.
        if (e.drawnInFrame == s_->frame && s_->run == State::Run::Bitmaps && s_->bitmapPage == e.page)
            flushRun();
        AtlasPage& page = s_->atlasPages[static_cast<size_t>(e.page)];
        glActiveTexture(GL_TEXTURE0);
        if (!page.texture) {
            glGenTextures(1, &page.texture);
            glBindTexture(GL_TEXTURE_2D, page.texture);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasSize, kAtlasSize, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         nullptr);
        }
        const int w = e.width + 2, h = e.height + 2;
        s_->scratch.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        const uint32_t* src = bd.pixels();
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = src + static_cast<size_t>(std::clamp(y - 1, 0, e.height - 1)) * e.width;
            uint32_t* out = s_->scratch.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x)
                out[x] = premultiplied(row[std::clamp(x - 1, 0, e.width - 1)]);
        }
        glBindTexture(GL_TEXTURE_2D, page.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, e.x - 1, e.y - 1, w, h, GL_BGRA, GL_UNSIGNED_BYTE,
                        s_->scratch.data());
        e.version = bd.version();
    }
    return &e;
}

// A place with its border on some page: a free one, else one given back by bitmaps gone or
// disposed, else a new page, else the page drawn from longest ago starts again (never one
// drawn from this frame, whose quads may still wait in the run).
bool GLRenderer::placeInAtlas(int width, int height, AtlasEntry& entry) {
    auto tryPages = [&]() {
        for (size_t p = 0; p < s_->atlasPages.size(); ++p)
            if (auto at = s_->atlasPages[p].packer.place(width + 2, height + 2)) {
                entry.page = static_cast<int>(p);
                entry.x = at->x + 1;
                entry.y = at->y + 1;
                entry.width = width;
                entry.height = height;
                return true;
            }
        return false;
    };
    if (tryPages()) return true;
    if (sweepAtlas() && tryPages()) return true;
    if (s_->atlasPages.size() < static_cast<size_t>(kAtlasPages)) {
        s_->atlasPages.emplace_back();
        return tryPages();
    }
    AtlasPage* oldest = nullptr;
    for (AtlasPage& page : s_->atlasPages)
        if (page.drawnInFrame != s_->frame && (!oldest || page.drawnInFrame < oldest->drawnInFrame))
            oldest = &page;
    if (!oldest) return false;
    const int restarted = static_cast<int>(oldest - s_->atlasPages.data());
    for (auto it = s_->atlasEntries.begin(); it != s_->atlasEntries.end();)
        it = it->second.page == restarted ? s_->atlasEntries.erase(it) : std::next(it);
    oldest->packer.clear();
    atlasChanged();
    return tryPages();
}

// Gives back the places of bitmaps gone or disposed; whether there were any.
bool GLRenderer::sweepAtlas() {
    bool released = false;
    for (auto it = s_->atlasEntries.begin(); it != s_->atlasEntries.end();) {
        std::shared_ptr<const rt::Object> owner = it->second.owner.lock();
        if (owner && !it->first->disposed()) {
            ++it;
            continue;
        }
        releaseAtlasPlace(it->second);
        it = s_->atlasEntries.erase(it);
        released = true;
    }
    return released;
}

// The place may be taken again at once and its pixels replaced: quads gathered from it this
// frame are drawn first.
void GLRenderer::releaseAtlasPlace(const AtlasEntry& e) {
    atlasChanged();
    if (e.drawnInFrame == s_->frame && s_->run == State::Run::Bitmaps && s_->bitmapPage == e.page) flushRun();
    s_->atlasPages[static_cast<size_t>(e.page)].packer.release(e.x - 1, e.y - 1, e.width + 2, e.height + 2);
}

size_t GLRenderer::recordedBytes() const {
    return s_->key.capacity() * sizeof(uint64_t) + s_->ops.capacity() * sizeof(State::Op) +
           s_->recordedVerts.capacity() * sizeof(float);
}

int GLRenderer::atlasPages() const {
    return static_cast<int>(s_->atlasPages.size());
}

int GLRenderer::atlasBitmaps() const {
    return static_cast<int>(s_->atlasEntries.size());
}

void GLRenderer::bindTexture(int unit, const BitmapData* bd, TextureFilter filter, TextureWrap wrap) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    if (!bd || bd->disposed()) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    GLuint id = textureFor(*bd);
    glBindTexture(GL_TEXTURE_2D, id);
    glBindSampler(static_cast<GLuint>(unit),
                  s_->samplers[filter == TextureFilter::LINEAR ? 1 : 0][wrap == TextureWrap::REPEAT ? 1 : 0]);
}

// Frame ------------------------------------------------------------------------------------

void GLRenderer::renderStage(Stage& stage, bool flipY) {
    init();
    drain();
    drawCalls = 0;
    s_->stageW = static_cast<float>(std::max(1, stage.stageWidth));
    s_->stageH = static_cast<float>(std::max(1, stage.stageHeight));
    s_->flipY = flipY;
    glViewport(0, 0, stage.stageWidth, stage.stageHeight);
    uint32_t c = stage.color;
    const float stageColor[4] = {((c >> 16) & 0xff) / 255.0f, ((c >> 8) & 0xff) / 255.0f, (c & 0xff) / 255.0f,
                                 1.0f};
    std::copy(stageColor, stageColor + 4, s_->clearColor);
    s_->clearPending = true;
    glClearStencil(0);
    glStencilMask(0xff);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST); // a box left by whoever drew last would clip the clear
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The stencil test is on only inside scroll rectangles.
    glDisable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 0, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    s_->stencilLevel = 0;
    s_->scissors.clear();
    s_->clipIsScissor.clear();
    stencilPasses = 0;
    s_->currentBlend = -1;
    s_->currentProgram = 0;
    s_->runVerts.clear();
    s_->run = State::Run::None;
    // Places of bitmaps that are no longer drawn come back now and then, besides when a page is
    // full, so that entries of dead bitmaps do not pile up.
    if (++s_->frame % kAtlasSweepFrames == 0) sweepAtlas();
    glBindVertexArray(s_->vao);
    glBindBuffer(GL_ARRAY_BUFFER, s_->arrayBuffer = s_->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s_->ibo);
    s_->drawIndex = 0;
    hiddenDraws = 0;
    unblendedDraws = 0;
    stillDraws = 0;
    frameReused = false;
    // After the sweep, whose places given back change the atlas generation.
    FrameKey& key = s_->key;
    bool sameKey = false;
    if (!reuseFrames) {
        key.forget();
    } else {
        key.begin();
        for (uint64_t word :
             {uint64_t(s_->generation), s_->atlasGeneration, uint64_t(stage.stageWidth),
              uint64_t(stage.stageHeight), uint64_t(stage.color), uint64_t(flipY),
              uint64_t(atlasSmallBitmaps), uint64_t(cullHidden), uint64_t(scissorAxisAligned)})
            key.add(word);
        key.add(stage.children().size());
        for (const auto& child : stage.children())
            key.addObject(*child);
        sameKey = key.finish();
    }
    if (reuseFrames && s_->recorded && sameKey && (!s_->recordedRestore || s_->still.hasPicture())) {
        replayFrame();
        frameReused = true;
    } else {
        s_->recorded = false;
        s_->recording = reuseFrames;
        s_->ops.clear();
        s_->recordedVerts.clear();
        s_->replayUploaded = false;
        s_->recordedRestore = false;
        if (cullHidden) {
            s_->plan.build(stage, stage.stageWidth, stage.stageHeight, scissorAxisAligned);
            hiddenDraws = static_cast<int>(s_->plan.hiddenCount());
        }
        // What every draw of the frame reads besides its own values: where and how it lands.
        GLint target = 0, samples = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
        glGetIntegerv(GL_SAMPLES, &samples);
        s_->target = static_cast<GLuint>(target);
        s_->stillWords.assign({uint64_t(std::max(1, stage.stageWidth)), uint64_t(std::max(1, stage.stageHeight)),
                               uint64_t(stage.color), uint64_t(flipY), uint64_t(target), uint64_t(s_->generation),
                               uint64_t(unblendOpaque), uint64_t(cullHidden), uint64_t(scissorAxisAligned)});
        s_->still.beginFrame(s_->stillWords, keepStillBase && samples == 0);
        Matrix identity;
        ColorTransform none;
        for (;;) {
            s_->stillAborted = false;
            for (const auto& child : stage.children())
                renderObject(*child, identity, none, BlendMode::NORMAL);
            if (!s_->stillAborted) stillEnds();
            if (!s_->stillAborted) break;
            // Nothing was drawn yet: the walk starts again, every draw made.
            s_->still.restart();
            s_->drawIndex = 0;
            s_->ops.clear();
            s_->recordedVerts.clear();
            s_->recordedRestore = false;
        }
        stillDraws = static_cast<int>(s_->still.skipped());
        flushRun();
        // An atlas place given back while drawing changes the next frame's key, so the
        // coordinates recorded here are never replayed stale.
        s_->recorded = s_->recording;
        s_->recording = false;
        s_->recordedHidden = hiddenDraws;
    }
    clearNow();
    // Leave the context as others expect it: nothing of ours bound.
    glBindVertexArray(0);
    glUseProgram(0);
    for (int i = 0; i < 8; ++i)
        glBindSampler(static_cast<GLuint>(i), 0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
}

Ref<BitmapData> GLRenderer::renderStageToBitmap(Stage& stage) {
    init();
    int w = std::max(1, stage.stageWidth), h = std::max(1, stage.stageHeight);
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    if (!s_->fbo || s_->fboW != w || s_->fboH != h) {
        if (!s_->fbo) {
            glGenFramebuffers(1, &s_->fbo);
            glGenRenderbuffers(1, &s_->fboColor);
            glGenRenderbuffers(1, &s_->fboDepth);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, s_->fboColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, s_->fboDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, s_->fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s_->fboColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s_->fboDepth);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
            throw Error("Cannot create the offscreen render target");
        }
        s_->fboW = w;
        s_->fboH = h;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, s_->fbo);
    // Rows come back bottom-up, so draw upside down and read in order.
    renderStage(stage, true);
    auto out = make<BitmapData>(w, h, true, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out->mutablePixels());
    uint32_t* px = out->mutablePixels();
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
        uint32_t p = px[i], a = p >> 24;
        if (a == 255 || a == 0) continue;
        uint32_t r = std::min(255u, ((p >> 16) & 0xff) * 255 / a),
                 g = std::min(255u, ((p >> 8) & 0xff) * 255 / a), b = std::min(255u, (p & 0xff) * 255 / a);
        px[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    out->touch();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return out;
}

// Makes the draw calls recorded for the last frame again, in order, through the same paths
// that made them; what they read (textures, clips, shader states) is that of the key that
// matched, so the picture is the one a fresh walk would give.
void GLRenderer::replayFrame() {
    hiddenDraws = s_->recordedHidden;
    if (!s_->replayUploaded && !s_->recordedVerts.empty()) {
        bindArrayBuffer(s_->replayVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(s_->recordedVerts.size() * sizeof(float)),
                     s_->recordedVerts.data(), GL_STATIC_DRAW);
    }
    s_->replayUploaded = true;
    for (const State::Op& op : s_->ops) {
        switch (op.kind) {
        case State::Op::Kind::Bitmaps:
        case State::Op::Kind::Fills:
            if (op.kind == State::Op::Kind::Bitmaps) {
                s_->run = State::Run::Bitmaps;
                s_->bitmapTexture = op.texture;
                s_->bitmapPage = op.page;
                s_->bitmapSmooth = op.smooth;
                s_->bitmapColored = op.colored;
                s_->bitmapBlend = op.blend;
                // Keeps the page from being started again while it is drawn from.
                if (op.page >= 0) s_->atlasPages[static_cast<size_t>(op.page)].drawnInFrame = s_->frame;
            } else {
                s_->run = State::Run::Fills;
                s_->fill = op.fill;
            }
            s_->runVerts.assign(s_->recordedVerts.begin() + static_cast<ptrdiff_t>(op.first),
                                s_->recordedVerts.begin() + static_cast<ptrdiff_t>(op.first + op.count));
            s_->replayFirst = op.first;
            flushRun();
            s_->replayFirst = std::string::npos;
            break;
        case State::Op::Kind::Quads:
            drawQuadCommand(*op.graphics, op.graphics->commands()[op.command], op.world, op.ct, op.blend);
            break;
        case State::Op::Kind::PushClip:
            pushClip(op.world, op.width, op.height);
            break;
        case State::Op::Kind::PopClip:
            popClip(op.world, op.width, op.height);
            break;
        case State::Op::Kind::RestoreStill:
            restoreStill();
            break;
        }
    }
}

// Display objects --------------------------------------------------------------------------

void GLRenderer::renderObject(const DisplayObject& o, const Matrix& parentWorld,
                              const ColorTransform& parentCt, BlendMode inheritedBlend) {
    if (!o.visible || o.alpha <= 0 || s_->stillAborted) return;
    Matrix world = o.localMatrix();
    world.concat(parentWorld);
    ColorTransform ct;
    ct.copyFrom(parentCt);
    ct.concat(o.colorTransformValue());
    if (ct.alphaMultiplier <= 0 && ct.alphaOffset <= 0) return;
    BlendMode blend = o.blendMode == BlendMode::NORMAL ? inheritedBlend : o.blendMode;
    Matrix content = world;
    const Rectangle* sr = o.scrollRect.get();
    if (sr) {
        if (sr->width <= 0 || sr->height <= 0) return;
        // A scissor box is part of each draw's words; a stencil clip ends the still draws.
        if (!scissorFits(world, static_cast<float>(sr->width), static_cast<float>(sr->height)) && !stillEnds())
            return;
        pushClip(world, static_cast<float>(sr->width), static_cast<float>(sr->height));
        content.identity();
        content.translate(-sr->x, -sr->y);
        content.concat(world);
    }
    Matrix placement;
    bool smooth = false;
    if (BitmapData* bd = o.contentBitmap(placement, smooth)) {
        placement.concat(content);
        if (!stillEnds()) return;
        if (!drawIsHidden()) drawBitmap(*bd, placement, ct, blend, smooth);
    }
    if (const Graphics* g = o.contentGraphics()) drawGraphics(*g, content, ct, blend);
    if (o.isContainer())
        for (const auto& child : static_cast<const DisplayObjectContainer&>(o).children())
            renderObject(*child, content, ct, blend);
    if (sr) popClip(world, static_cast<float>(sr->width), static_cast<float>(sr->height));
}

void GLRenderer::drawGraphics(const Graphics& g, const Matrix& world, const ColorTransform& ct,
                              BlendMode blend) {
    const auto& commands = g.commands();
    for (size_t k = 0; k < commands.size(); ++k) {
        const Graphics::Command& c = commands[k];
        const bool hidden = drawIsHidden();
        if (!stillMeets(g, c, world, ct, blend, hidden)) {
            if (s_->stillAborted) return;
            continue;
        }
        if (hidden) continue;
        if (c.kind == Graphics::CommandKind::Quads) {
            flushRun();
            if (s_->recording) {
                State::Op op;
                op.kind = State::Op::Kind::Quads;
                op.graphics = &g;
                op.command = k;
                op.world.copyFrom(world);
                op.ct.copyFrom(ct);
                op.blend = blend;
                s_->ops.push_back(std::move(op));
            }
            drawQuadCommand(g, c, world, ct, blend);
        } else {
            drawTriangleCommand(g, c, world, ct, blend);
        }
    }
}

// Counts the draw off in the frame's order, as the plan does.
bool GLRenderer::drawIsHidden() {
    return cullHidden && s_->plan.hidden(s_->drawIndex++);
}

// The still base ---------------------------------------------------------------------------

namespace {

void putDouble(std::vector<uint64_t>& w, double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    w.push_back(bits);
}

void putFloats(std::vector<uint64_t>& w, const float* v, size_t count) {
    w.push_back(count);
    for (size_t k = 0; k < count; k += 2) {
        uint32_t lo = 0, hi = 0;
        std::memcpy(&lo, v + k, sizeof lo);
        if (k + 1 < count) std::memcpy(&hi, v + k + 1, sizeof hi);
        w.push_back(uint64_t(hi) << 32 | lo);
    }
}

void putBitmap(std::vector<uint64_t>& w, const BitmapData* bd) {
    w.push_back(reinterpret_cast<uintptr_t>(bd));
    if (!bd) return;
    w.push_back(bd->serial());
    w.push_back(bd->version());
    w.push_back(bd->disposed() ? 1 : 0);
}

// The words of a quad or solid triangle command: every value its draw reads, the frame's own
// aside; false for a command of another kind. area: what it covers, in stage pixels.
bool describeCommand(const Graphics& g, const Graphics::Command& c, const Matrix& world, const ColorTransform& ct,
                     BlendMode blend, std::vector<uint64_t>& w, double& area) {
    const auto data = g.vertexData();
    const size_t stride = static_cast<size_t>(std::max(c.stride, 1));
    if (c.first > data.size() || c.vertexCount > (data.size() - c.first) / stride) return false;
    const float* v = data.data() + c.first;
    const bool quads = c.kind == Graphics::CommandKind::Quads;
    if (quads) {
        if (c.shaderState < 0 || c.stride < 4) return false;
    } else {
        if (c.fill < 0 || static_cast<size_t>(c.fill) >= g.fills().size() || c.stride != 4) return false;
        if (g.fills()[static_cast<size_t>(c.fill)].kind != Graphics::FillKind::Solid) return false;
    }
    w.push_back(quads ? 1 : 2);
    for (double d : {world.a, world.b, world.c, world.d, world.tx, world.ty, ct.redMultiplier, ct.greenMultiplier,
                     ct.blueMultiplier, ct.alphaMultiplier, ct.redOffset, ct.greenOffset, ct.blueOffset,
                     ct.alphaOffset})
        putDouble(w, d);
    w.push_back(uint64_t(blend));
    w.push_back(c.blend ? uint64_t(*c.blend) + 1 : 0);
    w.push_back(uint64_t(c.stride) << 1 | (c.hasUV ? 1 : 0));
    putFloats(w, v, c.vertexCount * stride);
    // Positions are each corner's first two floats; the map to the stage scales areas by det.
    const double det = std::abs(world.a * world.d - world.b * world.c);
    area = 0;
    const auto cross = [&](size_t o, size_t p, size_t q) {
        const float *a = v + o * stride, *b = v + p * stride, *e = v + q * stride;
        return std::abs(double(b[0] - a[0]) * double(e[1] - a[1]) - double(b[1] - a[1]) * double(e[0] - a[0]));
    };
    if (quads) {
        // Corners: top left, top right, bottom left, bottom right.
        for (size_t q = 0; q + 4 <= c.vertexCount; q += 4)
            area += cross(q, q + 1, q + 2);
        const Graphics::ShaderState& st = g.shaderState(c.shaderState);
        w.push_back(reinterpret_cast<uintptr_t>(st.shader.get()));
        w.push_back(st.sourceVersion);
        w.push_back(st.shader ? st.shader->sourceVersion() : 0);
        w.push_back(st.uniforms.size());
        for (const auto& u : st.uniforms) {
            w.push_back(uint64_t(u.parameter));
            putFloats(w, u.floats.data(), u.floats.size());
            w.push_back(u.ints.size());
            for (int i : u.ints)
                w.push_back(uint64_t(uint32_t(i)));
        }
        w.push_back(st.constAttributes.size());
        for (const auto& a : st.constAttributes) {
            w.push_back(uint64_t(a.parameter));
            putFloats(w, a.value, 4);
        }
        w.push_back(st.arrayAttributes.size());
        for (const auto& a : st.arrayAttributes)
            w.push_back(uint64_t(uint32_t(a.parameter)) << 32 | uint32_t(a.offset));
        w.push_back(st.textures.size());
        for (const auto& t : st.textures) {
            putBitmap(w, t.bitmap.get());
            w.push_back(uint64_t(t.filter) << 8 | uint64_t(t.wrap));
        }
        const float size[2] = {st.textureWidth, st.textureHeight};
        putFloats(w, size, 2);
    } else {
        for (size_t t = 0; t + 3 <= c.vertexCount; t += 3)
            area += cross(t, t + 1, t + 2) / 2;
        const Graphics::Fill& f = g.fills()[static_cast<size_t>(c.fill)];
        w.push_back(f.color);
        putFloats(w, &f.alpha, 1);
    }
    area *= det;
    return true;
}

} // namespace

bool GLRenderer::stillMeets(const Graphics& g, const Graphics::Command& c, const Matrix& world,
                            const ColorTransform& ct, BlendMode blend, bool hidden) {
    if (!s_->still.active()) return true;
    // A stencil clip is left in the stencil buffer, which the picture does not hold.
    auto& w = s_->stillWords;
    w.clear();
    double area = 0;
    if (s_->stencilLevel != 0 || !describeCommand(g, c, world, ct, blend, w, area)) return stillEnds();
    w.push_back(hidden ? 1 : 0);
    w.push_back(s_->scissors.size());
    if (!s_->scissors.empty())
        for (int edge : s_->scissors.back())
            w.push_back(uint64_t(uint32_t(edge)));
    const StillBase::Step step = s_->still.draw(w, hidden ? 0.0 : area);
    if (step == StillBase::Step::Skip) return false;
    return stillStep(static_cast<int>(step));
}

bool GLRenderer::stillEnds() {
    if (s_->stillAborted) return false;
    if (!s_->still.active()) return true;
    return stillStep(static_cast<int>(s_->still.stop()));
}

// Carries out what the still base asked for; false when the frame is to be walked again.
bool GLRenderer::stillStep(int step) {
    switch (static_cast<StillBase::Step>(step)) {
    case StillBase::Step::Abort:
        s_->stillAborted = true;
        return false;
    case StillBase::Step::TakeFirst:
        takeStill();
        return true;
    case StillBase::Step::RestoreFirst:
        flushRun();
        if (s_->recording) {
            State::Op op;
            op.kind = State::Op::Kind::RestoreStill;
            s_->ops.push_back(std::move(op));
            s_->recordedRestore = true;
        }
        restoreStill();
        return true;
    default:
        return true;
    }
}

// Copies the whole of one framebuffer into the other, stage-sized, pixel for pixel.
void GLRenderer::copyFramebuffer(unsigned from, unsigned to) {
    const int w = static_cast<int>(s_->stageW), h = static_cast<int>(s_->stageH);
    if (!s_->scissors.empty()) glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, s_->target);
    if (!s_->scissors.empty()) glEnable(GL_SCISSOR_TEST);
}

// Keeps what the frame painted so far: the still draws before the next one.
void GLRenderer::takeStill() {
    flushRun();
    clearNow();
    const int w = static_cast<int>(s_->stageW), h = static_cast<int>(s_->stageH);
    if (!s_->stillFbo) {
        glGenFramebuffers(1, &s_->stillFbo);
        glGenRenderbuffers(1, &s_->stillColor);
    }
    if (s_->stillW != w || s_->stillH != h) {
        glBindRenderbuffer(GL_RENDERBUFFER, s_->stillColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, s_->stillFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s_->stillColor);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, s_->target);
        s_->stillW = complete ? w : 0;
        s_->stillH = complete ? h : 0;
        if (!complete) {
            s_->still.taken(false);
            return;
        }
    }
    copyFramebuffer(s_->target, s_->stillFbo);
    s_->still.taken(true);
}

// Paints the kept picture back in place of the still draws, the frame's clear included; the
// stencil is cleared as the clear would have.
void GLRenderer::restoreStill() {
    s_->clearPending = false;
    if (!s_->scissors.empty()) glDisable(GL_SCISSOR_TEST);
    glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!s_->scissors.empty()) glEnable(GL_SCISSOR_TEST);
    copyFramebuffer(s_->stillFbo, s_->target);
}

// Batches ----------------------------------------------------------------------------------

void GLRenderer::drawBitmap(BitmapData& bd, const Matrix& world, const ColorTransform& ct, BlendMode blend,
                            bool smooth) {
    bool colored = ct.hasColor();
    AtlasEntry* placed = atlasFor(bd);
    // Bitmaps in the atlas share its texture, so a run of them is one draw.
    const BitmapData* texture = placed ? nullptr : &bd;
    const int page = placed ? placed->page : -1;
    if (s_->run != State::Run::Bitmaps || s_->bitmapTexture != texture || s_->bitmapPage != page ||
        s_->bitmapSmooth != smooth || s_->bitmapBlend != blend || s_->bitmapColored != colored ||
        s_->runVerts.size() >= kMaxRunFloats) {
        flushRun();
        s_->run = State::Run::Bitmaps;
        s_->bitmapTexture = texture;
        s_->bitmapPage = page;
        s_->bitmapSmooth = smooth;
        s_->bitmapBlend = blend;
        s_->bitmapColored = colored;
    }
    // Corners in stage space, in the order of the quad indices.
    double w = bd.width, h = bd.height;
    const double cx[4] = {0, w, 0, w}, cy[4] = {0, 0, h, h};
    float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    if (placed) {
        s_->atlasPages[static_cast<size_t>(page)].drawnInFrame = s_->frame;
        placed->drawnInFrame = s_->frame;
        u0 = static_cast<float>(placed->x) / kAtlasSize;
        u1 = static_cast<float>(placed->x + placed->width) / kAtlasSize;
        v0 = static_cast<float>(placed->y) / kAtlasSize;
        v1 = static_cast<float>(placed->y + placed->height) / kAtlasSize;
    }
    const float u[4] = {u0, u1, u0, u1}, v[4] = {v0, v0, v1, v1};
    auto& out = s_->runVerts;
    for (int k = 0; k < 4; ++k) {
        out.insert(out.end(), {static_cast<float>(world.a * cx[k] + world.c * cy[k] + world.tx),
                               static_cast<float>(world.b * cx[k] + world.d * cy[k] + world.ty), u[k], v[k],
                               static_cast<float>(ct.alphaMultiplier)});
        if (colored)
            out.insert(out.end(),
                       {static_cast<float>(ct.redMultiplier), static_cast<float>(ct.greenMultiplier),
                        static_cast<float>(ct.blueMultiplier), 1.0f, static_cast<float>(ct.redOffset),
                        static_cast<float>(ct.greenOffset), static_cast<float>(ct.blueOffset),
                        static_cast<float>(ct.alphaOffset)});
    }
}

// Draws what was gathered since the last flush with one call. Every other draw and every
// change of the clip flushes first, so the order on screen stays that of the display list.
void GLRenderer::flushRun() {
    State::Run run = s_->run;
    s_->run = State::Run::None;
    if (s_->runVerts.empty()) return;
    if (s_->recording && run != State::Run::None) {
        State::Op op;
        op.kind = run == State::Run::Bitmaps ? State::Op::Kind::Bitmaps : State::Op::Kind::Fills;
        op.texture = s_->bitmapTexture;
        op.page = s_->bitmapPage;
        op.smooth = s_->bitmapSmooth;
        op.colored = s_->bitmapColored;
        op.blend = s_->bitmapBlend;
        op.fill = s_->fill;
        // Each run starts at a whole vertex of its own layout, so a replay draws it from
        // replayVbo with a base vertex alone.
        const size_t stride = run == State::Run::Fills ? 4
                              : s_->bitmapColored      ? kColoredBitmapFloats
                                                       : kBitmapFloats;
        s_->recordedVerts.resize((s_->recordedVerts.size() + stride - 1) / stride * stride, 0.0f);
        op.first = s_->recordedVerts.size();
        op.count = s_->runVerts.size();
        s_->recordedVerts.insert(s_->recordedVerts.end(), s_->runVerts.begin(), s_->runVerts.end());
        s_->ops.push_back(std::move(op));
    }
    if (run == State::Run::Bitmaps)
        drawBitmapRun();
    else if (run == State::Run::Fills)
        drawFillRun();
    s_->runVerts.clear();
}

void GLRenderer::drawBitmapRun() {
    const BitmapData* bd = s_->bitmapTexture;
    const bool covers = s_->clearPending && coversStageExactly();
    if (covers) {
        // Every pixel of the frame's colour is painted over: only stencil and depth need it.
        s_->clearPending = false;
        glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    clearNow();
    size_t strideFloats = s_->bitmapColored ? kColoredBitmapFloats : kBitmapFloats;
    size_t vertices = s_->runVerts.size() / strideFloats;
    const bool lean = !s_->bitmapColored;
    ProgramInfo* info = lean ? nullptr : programFor(*s_->defaultShader);
    if (!lean && !info) return;
    const GLuint program = lean ? s_->bitmapProgram : info->program;
    if (s_->currentProgram != program) glUseProgram(s_->currentProgram = program);
    // Opaque texels drawn normally replace what is under them, as the blend would.
    if (covers)
        setBlendOff();
    else
        setBlend(s_->bitmapBlend);
    size_t first = runVertices(strideFloats);
    ensureQuadIndices(vertices / 4);
    beginLayout(static_cast<int>(strideFloats));
    if (lean) {
        addArray(0, 2, 0);
        addArray(1, 2, 2);
        addArray(2, 1, 4);
        applyLayout();
        matrixUniform(s_->bMatrix, Matrix());
        glUniform1i(s_->bTexture, 0);
    } else {
        addArray(info->position, 2, 0);
        addArray(info->texCoord, 2, 2);
        addArray(info->alpha, 1, 4);
        if (s_->bitmapColored) {
            addArray(info->colorMultiplier, 4, 5);
            addArray(info->colorOffset, 4, 9);
        }
        applyLayout();
        if (info->hasColorTransform >= 0) glUniform1i(info->hasColorTransform, s_->bitmapColored ? 1 : 0);
        if (info->textureSize >= 0)
            glUniform2f(info->textureSize, static_cast<float>(bd ? bd->width : kAtlasSize),
                        static_cast<float>(bd ? bd->height : kAtlasSize));
        matrixUniform(info->matrix, Matrix());
        if (!info->sampler.empty() && info->sampler[0] >= 0) glUniform1i(info->sampler[0], 0);
    }
    if (bd) {
        bindTexture(0, bd, s_->bitmapSmooth ? TextureFilter::LINEAR : TextureFilter::NEAREST,
                    TextureWrap::CLAMP);
    } else {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s_->atlasPages[static_cast<size_t>(s_->bitmapPage)].texture);
        glBindSampler(0, s_->samplers[s_->bitmapSmooth ? 1 : 0][0]);
    }
    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(vertices / 4 * 6), GL_UNSIGNED_INT, nullptr,
                             static_cast<GLint>(first));
    ++drawCalls;
}

void GLRenderer::drawFillRun() {
    const FillRun& f = s_->fill;
    if (f.mode == 0) {
        drawSolidRun();
        return;
    }
    clearNow();
    if (s_->currentProgram != s_->fillProgram) glUseProgram(s_->currentProgram = s_->fillProgram);
    setBlend(f.blend);
    size_t first = runVertices(4);
    fillLayout();
    matrixUniform(s_->fMatrix, Matrix());
    glUniform1i(s_->fMode, f.mode);
    glUniform4fv(s_->fColor, 1, f.color);
    glUniform4fv(s_->fMul, 1, f.mul);
    glUniform4fv(s_->fOff, 1, f.off);
    glUniform1i(s_->fTexture, 0);
    if (f.texture) bindTexture(0, f.texture, f.filter, f.wrap);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(s_->runVerts.size() / 4));
    ++drawCalls;
}

// Clears the frame if nothing has yet: the whole window, whatever clip is open.
void GLRenderer::clearNow() {
    if (!s_->clearPending) return;
    s_->clearPending = false;
    const float* c = s_->clearColor;
    glClearColor(c[0], c[1], c[2], c[3]);
    if (!s_->scissors.empty()) glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!s_->scissors.empty()) glEnable(GL_SCISSOR_TEST);
}

// Whether the run is one opaque bitmap drawn texel for texel over the whole stage, unclipped,
// untinted and unsmoothed: each pixel then takes exactly its texel, whatever lay under it.
bool GLRenderer::coversStageExactly() const {
    const BitmapData* bd = s_->bitmapTexture;
    const auto& v = s_->runVerts;
    if (!bd || bd->disposed() || s_->bitmapColored || s_->bitmapSmooth || !drawsAsNormal(s_->bitmapBlend) ||
        v.size() != 4 * kBitmapFloats || s_->stencilLevel != 0 || !s_->scissors.empty())
        return false;
    const float w = s_->stageW, h = s_->stageH;
    if (bd->width != static_cast<Int>(w) || bd->height != static_cast<Int>(h)) return false;
    // Corners in the order drawBitmap writes them: position, texture coordinate, alpha.
    const float expected[4][5] = {{0, 0, 0, 0, 1}, {w, 0, 1, 0, 1}, {0, h, 0, 1, 1}, {w, h, 1, 1, 1}};
    for (size_t k = 0; k < 4; ++k)
        for (size_t f = 0; f < kBitmapFloats; ++f)
            if (v[k * kBitmapFloats + f] != expected[k][f]) return false;
    return bd->opaqueOver(PixelRect{0, 0, bd->width, bd->height});
}

// Whether the fill triangles paint every pixel of the stage, with nothing of it clipped away:
// two of them make a rectangle reaching past every stage edge (no stencil level or scissor
// box is open that is smaller than the stage). Only then may a fill become the clear.
bool GLRenderer::coversStage(const std::vector<float>& verts) const {
    if (s_->stencilLevel != 0) return false;
    if (!s_->scissors.empty()) {
        const auto& box = s_->scissors.back();
        if (box[0] > 0 || box[1] > 0 || double(box[0]) + box[2] < s_->stageW ||
            double(box[1]) + box[3] < s_->stageH)
            return false;
    }
    // Four floats a vertex, position first; a triangle is three vertices.
    constexpr size_t kTriangle = 12;
    for (size_t at = 0; at + 2 * kTriangle <= verts.size(); at += kTriangle) {
        const float* t = verts.data() + at;
        float x0 = t[0], x1 = t[0], y0 = t[1], y1 = t[1];
        for (size_t k = 4; k < 2 * kTriangle; k += 4) {
            x0 = std::min(x0, t[k]), x1 = std::max(x1, t[k]);
            y0 = std::min(y0, t[k + 1]), y1 = std::max(y1, t[k + 1]);
        }
        if (!(x0 <= 0 && y0 <= 0 && x1 >= s_->stageW && y1 >= s_->stageH)) continue;
        // Each triangle has three distinct corners of the rectangle, and the corner each
        // leaves out is opposite the other's: then they meet along a diagonal and fill it.
        int missing[2] = {};
        bool corners = true;
        for (int tri = 0; tri < 2 && corners; ++tri) {
            unsigned seen = 0;
            for (int k = 0; k < 3; ++k) {
                const float x = t[tri * kTriangle + k * 4], y = t[tri * kTriangle + k * 4 + 1];
                if ((x != x0 && x != x1) || (y != y0 && y != y1)) corners = false;
                seen |= 1u << ((x == x1 ? 1 : 0) + (y == y1 ? 2 : 0));
            }
            if (__builtin_popcount(seen) != 3) corners = false;
            missing[tri] = __builtin_ctz(~seen & 0xfu);
        }
        if (corners && (missing[0] ^ missing[1]) == 3) return true;
    }
    return false;
}

// The fill program's solid branch, worked out once for the run: colour transform, clamp,
// premultiplication.
void GLRenderer::drawSolidRun() {
    const FillRun& f = s_->fill;
    float c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = std::clamp(f.color[k] * f.mul[k] + f.off[k], 0.0f, 1.0f);
    if (s_->currentProgram != s_->solidProgram) glUseProgram(s_->currentProgram = s_->solidProgram);
    const bool opaque = c[3] == 1.0f && drawsAsNormal(f.blend);
    if (opaque && s_->clearPending && coversStage(s_->runVerts)) {
        std::copy(c, c + 4, s_->clearColor);
        return;
    }
    clearNow();
    if (opaque)
        setBlendOff();
    else
        setBlend(f.blend);
    size_t first = runVertices(4);
    fillLayout();
    matrixUniform(s_->sMatrix, Matrix());
    glUniform4f(s_->sColor, c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(s_->runVerts.size() / 4));
    ++drawCalls;
}

void GLRenderer::drawQuadCommand(const Graphics& g, const Graphics::Command& c, const Matrix& world,
                                 const ColorTransform& ct, BlendMode blend) {
    const Graphics::ShaderState& st = g.shaderState(c.shaderState);
    const GraphicsShader& shader = st.shader ? *st.shader : *s_->defaultShader;
    // Sources parsed again after the batch was recorded: its parameters no longer match.
    if (st.shader && st.sourceVersion != shader.sourceVersion()) return;
    ProgramInfo* info = programFor(shader);
    if (!info) return;
    if (s_->currentProgram != info->program) glUseProgram(s_->currentProgram = info->program);
    // A batch proven opaque is drawn without blending: the same pixels, not read first.
    if (unblendOpaque && s_->plan.drawsOpaque(g, c, ct, blend)) {
        setBlendOff();
        ++unblendedDraws;
    } else {
        setBlend(c.blend.value_or(blend));
    }
    clearNow();
    const float* data = g.vertexData().data() + c.first;
    size_t first =
        streamVertices(data, c.vertexCount * static_cast<size_t>(c.stride), static_cast<size_t>(c.stride));
    ensureQuadIndices(c.vertexCount / 4);
    beginLayout(c.stride);
    addArray(info->position, 2, 0);
    addArray(info->texCoord, 2, 2);
    for (const auto& a : st.arrayAttributes)
        addArray(info->parameter[static_cast<size_t>(a.parameter)],
                 shader.parameters()[static_cast<size_t>(a.parameter)]->components, a.offset);
    applyLayout();
    for (const auto& a : st.constAttributes) {
        GLint loc = info->parameter[static_cast<size_t>(a.parameter)];
        if (loc >= 0) glVertexAttrib4fv(static_cast<GLuint>(loc), a.value);
    }
    // Attributes the shader declares but this batch left empty read as 0.
    for (const auto& p : shader.parameters()) {
        if (!p->isAttribute) continue;
        GLint loc = info->parameter[static_cast<size_t>(p->index)];
        bool given = std::any_of(st.arrayAttributes.begin(), st.arrayAttributes.end(),
                                 [&](auto& a) { return a.parameter == p->index; }) ||
                     std::any_of(st.constAttributes.begin(), st.constAttributes.end(),
                                 [&](auto& a) { return a.parameter == p->index; });
        if (!given && loc >= 0) glVertexAttrib4f(static_cast<GLuint>(loc), 0, 0, 0, 0);
    }
    if (info->alpha >= 0)
        glVertexAttrib1f(static_cast<GLuint>(info->alpha), static_cast<float>(ct.alphaMultiplier));
    if (info->colorMultiplier >= 0)
        glVertexAttrib4f(static_cast<GLuint>(info->colorMultiplier), static_cast<float>(ct.redMultiplier),
                         static_cast<float>(ct.greenMultiplier), static_cast<float>(ct.blueMultiplier), 1.0f);
    if (info->colorOffset >= 0)
        glVertexAttrib4f(static_cast<GLuint>(info->colorOffset), static_cast<float>(ct.redOffset),
                         static_cast<float>(ct.greenOffset), static_cast<float>(ct.blueOffset),
                         static_cast<float>(ct.alphaOffset));
    if (info->hasColorTransform >= 0) glUniform1i(info->hasColorTransform, ct.hasColor() ? 1 : 0);
    if (info->textureSize >= 0) glUniform2f(info->textureSize, st.textureWidth, st.textureHeight);
    matrixUniform(info->matrix, world);
    for (const auto& u : st.uniforms) {
        GLint loc = info->parameter[static_cast<size_t>(u.parameter)];
        if (loc < 0) continue;
        const ShaderParameter& p = *shader.parameters()[static_cast<size_t>(u.parameter)];
        GLsizei count = p.arrayLength;
        size_t need = static_cast<size_t>(count) * static_cast<size_t>(p.components);
        if (!u.floats.empty() || (u.ints.empty() && dynamic_cast<const ShaderParameterFloat*>(&p))) {
            // Padded with zeros only when the recorded values are short (no copy per draw).
            std::vector<float> padded;
            const float* v = u.floats.data();
            if (u.floats.size() < need) {
                padded = u.floats;
                padded.resize(need, 0.0f);
                v = padded.data();
            }
            switch (p.components) {
            case 1:
                glUniform1fv(loc, count, v);
                break;
            case 2:
                glUniform2fv(loc, count, v);
                break;
            case 3:
                glUniform3fv(loc, count, v);
                break;
            case 4:
                if (p.glType == "mat2")
                    glUniformMatrix2fv(loc, count, GL_FALSE, v);
                else
                    glUniform4fv(loc, count, v);
                break;
            case 9:
                glUniformMatrix3fv(loc, count, GL_FALSE, v);
                break;
            case 16:
                glUniformMatrix4fv(loc, count, GL_FALSE, v);
                break;
            default:
                break;
            }
        } else {
            std::vector<int> padded;
            const int* v = u.ints.data();
            if (u.ints.size() < need) {
                padded = u.ints;
                padded.resize(need, 0);
                v = padded.data();
            }
            switch (p.components) {
            case 1:
                glUniform1iv(loc, count, v);
                break;
            case 2:
                glUniform2iv(loc, count, v);
                break;
            case 3:
                glUniform3iv(loc, count, v);
                break;
            case 4:
                glUniform4iv(loc, count, v);
                break;
            default:
                break;
            }
        }
    }
    for (size_t i = 0; i < st.textures.size(); ++i) {
        if (i < info->sampler.size() && info->sampler[i] >= 0)
            glUniform1i(info->sampler[i], static_cast<GLint>(i));
        bindTexture(static_cast<int>(i), st.textures[i].bitmap.get(), st.textures[i].filter,
                    st.textures[i].wrap);
    }
    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(c.vertexCount / 4 * 6), GL_UNSIGNED_INT,
                             nullptr, static_cast<GLint>(first));
    ++drawCalls;
}

void GLRenderer::drawTriangleCommand(const Graphics& g, const Graphics::Command& c, const Matrix& world,
                                     const ColorTransform& ct, BlendMode blend) {
    const Graphics::Fill& fill = g.fills()[static_cast<size_t>(c.fill)];
    const BitmapData* bd = nullptr;
    int mode = 0;
    Matrix fillInv = fill.matrix;
    fillInv.invert();
    TextureFilter filter = fill.smooth ? TextureFilter::LINEAR : TextureFilter::NEAREST;
    TextureWrap wrap = fill.repeat ? TextureWrap::REPEAT : TextureWrap::CLAMP;
    switch (fill.kind) {
    case Graphics::FillKind::Solid:
        mode = 0;
        break;
    case Graphics::FillKind::Gradient:
        mode = fill.gradientType == GradientType::RADIAL ? 2 : 1;
        bd = fill.bitmap.get();
        filter = TextureFilter::LINEAR;
        wrap = TextureWrap::CLAMP;
        break;
    case Graphics::FillKind::Bitmap:
        mode = 3, bd = fill.bitmap.get();
        break;
    case Graphics::FillKind::Shader:
        mode = 3;
        if (fill.shader && fill.shader->bitmap) {
            bd = fill.shader->bitmap->input.get();
            filter = fill.shader->bitmap->filter;
            wrap = fill.shader->bitmap->wrap;
        }
        break;
    default:
        return;
    }
    if (mode == 3 && (!bd || bd->disposed())) return;
    if (mode == 3 && !c.hasUV) fillInv.scale(1.0 / bd->width, 1.0 / bd->height);
    FillRun run;
    run.mode = mode;
    run.color[0] = ((fill.color >> 16) & 0xff) / 255.0f;
    run.color[1] = ((fill.color >> 8) & 0xff) / 255.0f;
    run.color[2] = (fill.color & 0xff) / 255.0f;
    run.color[3] = fill.alpha;
    run.texture = bd;
    run.filter = filter;
    run.wrap = wrap;
    const Float mul[4] = {ct.redMultiplier, ct.greenMultiplier, ct.blueMultiplier, ct.alphaMultiplier};
    const Float off[4] = {ct.redOffset, ct.greenOffset, ct.blueOffset, ct.alphaOffset};
    for (int k = 0; k < 4; ++k) {
        run.mul[k] = static_cast<float>(mul[k]);
        run.off[k] = static_cast<float>(off[k] / 255);
    }
    run.blend = c.blend.value_or(blend);
    if (s_->run != State::Run::Fills || !(s_->fill == run) ||
        s_->runVerts.size() + c.vertexCount * 4 > kMaxRunFloats) {
        flushRun();
        s_->run = State::Run::Fills;
        s_->fill = run;
    }
    // Positions to stage space; fill coordinates from the local position (or the given ones).
    bool givenUV = c.hasUV && mode == 3;
    const float* in = g.vertexData().data() + c.first;
    auto& out = s_->runVerts;
    for (size_t k = 0; k < c.vertexCount; ++k, in += 4) {
        double x = in[0], y = in[1];
        out.insert(out.end(),
                   {static_cast<float>(world.a * x + world.c * y + world.tx),
                    static_cast<float>(world.b * x + world.d * y + world.ty),
                    givenUV ? in[2] : static_cast<float>(fillInv.a * x + fillInv.c * y + fillInv.tx),
                    givenUV ? in[3] : static_cast<float>(fillInv.b * x + fillInv.d * y + fillInv.ty)});
    }
}

// Clipping ---------------------------------------------------------------------------------

// The fill program's layout: position and fill coordinate, four floats a vertex.
void GLRenderer::fillLayout() {
    beginLayout(4);
    addArray(0, 2, 0);
    addArray(1, 2, 2);
    applyLayout();
}

void GLRenderer::clipQuad(const Matrix& world, float w, float h) {
    clearNow();
    float v[24] = {0, 0, 0, 0, w, 0, 0, 0, 0, h, 0, 0, w, 0, 0, 0, w, h, 0, 0, 0, h, 0, 0};
    if (s_->currentProgram != s_->solidProgram) glUseProgram(s_->currentProgram = s_->solidProgram);
    size_t first = streamVertices(v, 24, 4);
    fillLayout();
    matrixUniform(s_->sMatrix, world);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), 6);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The pixels whose centres the rectangle covers, as the stencil pass rasterises it: from
// ceil(edge - 0.5) on both sides, the far one excluded. Window rows count up from the bottom
// unless the stage draws upside down.
bool GLRenderer::scissorFits(const Matrix& world, float w, float h) const {
    if (!scissorAxisAligned || world.b != 0 || world.c != 0) return false;
    const double x0 = world.tx, x1 = world.tx + world.a * w, y0 = world.ty, y1 = world.ty + world.d * h;
    return std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
}

bool GLRenderer::pushScissor(const Matrix& world, float w, float h) {
    if (!scissorFits(world, w, h)) return false;
    const double x0 = world.tx, x1 = world.tx + world.a * w, y0 = world.ty, y1 = world.ty + world.d * h;
    const double stageH = s_->stageH;
    const double top = s_->flipY ? std::min(y0, y1) : stageH - std::max(y0, y1);
    const double bottom = s_->flipY ? std::max(y0, y1) : stageH - std::min(y0, y1);
    // Clamped to the stage first, so that the conversions stay in range.
    const auto pixel = [](double edge, double limit) {
        return static_cast<int>(std::clamp(std::ceil(edge - 0.5), 0.0, limit));
    };
    const double stageW = s_->stageW;
    int left = pixel(std::min(x0, x1), stageW), right = pixel(std::max(x0, x1), stageW);
    int low = pixel(top, stageH), high = pixel(bottom, stageH);
    if (!s_->scissors.empty()) {
        const auto& outer = s_->scissors.back();
        left = std::max(left, outer[0]);
        low = std::max(low, outer[1]);
        right = std::min(right, outer[0] + outer[2]);
        high = std::min(high, outer[1] + outer[3]);
    }
    flushRun();
    s_->scissors.push_back({left, low, std::max(0, right - left), std::max(0, high - low)});
    const auto& box = s_->scissors.back();
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
    return true;
}

void GLRenderer::pushClip(const Matrix& world, float w, float h) {
    if (s_->recording) {
        flushRun();
        s_->recordClip(State::Op::Kind::PushClip, world, w, h);
    }
    const bool scissor = pushScissor(world, w, h);
    s_->clipIsScissor.push_back(scissor);
    if (scissor) return;
    flushRun();
    stencilPasses += 2;
    // Where the stencil holds the current depth, the rectangle raises it by one; the
    // content then draws only where it holds the new depth.
    if (s_->stencilLevel == 0) glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, s_->stencilLevel, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    clipQuad(world, w, h);
    ++s_->stencilLevel;
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilFunc(GL_EQUAL, s_->stencilLevel, 0xff);
}

void GLRenderer::popClip(const Matrix& world, float w, float h) {
    flushRun();
    if (s_->recording) s_->recordClip(State::Op::Kind::PopClip, world, w, h);
    const bool scissor = s_->clipIsScissor.back();
    s_->clipIsScissor.pop_back();
    if (scissor) {
        s_->scissors.pop_back();
        if (s_->scissors.empty()) {
            glDisable(GL_SCISSOR_TEST);
        } else {
            const auto& box = s_->scissors.back();
            glScissor(box[0], box[1], box[2], box[3]);
        }
        return;
    }
    glStencilFunc(GL_EQUAL, s_->stencilLevel, 0xff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    clipQuad(world, w, h);
    --s_->stencilLevel;
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilFunc(GL_EQUAL, s_->stencilLevel, 0xff);
    if (s_->stencilLevel == 0) glDisable(GL_STENCIL_TEST);
}

} // namespace display
