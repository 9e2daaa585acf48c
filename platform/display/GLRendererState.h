#pragma once
// What the renderer's files share: its programs' locations, the joined draws, the atlas and the
// state of the GL context and of the frame being drawn. Included by GLRenderer*.cpp alone.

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
#include "platform/display/GLRenderer.h"
#include "platform/display/HugePages.h"
#include "platform/display/OcclusionPlan.h"
#include "platform/display/ShelfPacker.h"
#include "platform/display/Stage.h"
#include "platform/display/StillBase.h"
#include "runtime/Error.h"

namespace display {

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
    const char* plainFragment = nullptr; // the fragment source it was built with, when plain
};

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
    // The values the batch being drawn recorded for its shader (see plainFragmentFor).
    RecordedValues batchValues;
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
    // The stencil (and the depth beside it) is cleared only in a frame that opens a stencil
    // clip, just before the first: a software driver fills the whole buffer for a clear, and
    // clears depth and stencil together far faster than the stencil alone.
    bool stencilClearPending = false;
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
    // The boxes of stage pixels the draw counted off last is cut to (none: drawn whole).
    OcclusionPlan::Pieces cut;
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
        OcclusionPlan::Pieces cut;   // a quad batch's (see State::cut)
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
    GLuint stillFbo = 0, stillColor = 0; // the picture: a texture
    int stillW = 0, stillH = 0;
    bool stillForWindow = false; // laid out as the window's framebuffer (see takeStill)
    GLuint target = 0;
    std::vector<uint64_t> stillWords;
};

} // namespace display
