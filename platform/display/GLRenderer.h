#pragma once
// Draws a stage's display list with OpenGL 3.3 core: transforms, alpha, colour transforms,
// blend modes, scroll rectangles clipped with a scissor box where they stay axis-aligned and
// through the stencil buffer where they are turned or skewed,
// Graphics paths and triangles, and quad batches (one draw call per drawQuads, a static
// index buffer). Vertices stream into one buffer at increasing offsets, orphaned when full.
// Consecutive bitmaps that share texture, smoothing, blend mode, clip and whether they carry
// a colour transform are joined into one draw call (their corners transformed here, alpha
// and colour transform per vertex); small bitmaps share one atlas texture for this, so text
// lines and icons of different bitmaps join too (pages of 1024 x 1024, places of bitmaps gone
// or disposed reused); so are consecutive Graphics fills that share fill,
// colour transform, blend mode and clip. Textures are cached per BitmapData and uploaded again
// only after the bitmap changed. Solid fills draw with a program of their own, without blending
// when opaque, and bitmap runs without a colour transform with one that reads nothing else; a
// frame whose first draw is an opaque fill over the whole stage is cleared to its colour
// instead (a software rasteriser pays for every pixel a draw touches); and a draw whose pixels
// a later opaque draw all paints over is not made (OcclusionPlan). A frame
// drawn from the same values as the last one (FrameKey) is not walked again: the draw calls
// recorded then are made again from their kept vertices. A frame whose first draws are the
// same as the last frame's copies back the picture they painted instead (StillBase).
//
// Needs a current GL 3.3 core context with a stencil buffer for as long as it lives, its
// destruction included (Stage.releaseGraphics before the context goes). One renderer at a
// time: a new one makes the GL objects of the previous one stale.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/ColorTransform.h"
#include "platform/display/Graphics.h"
#include "platform/display/Matrix.h"

namespace display {

class DisplayObject;
class Stage;
struct ProgramInfo;
struct AtlasEntry;

class GLRenderer {
public:
    GLRenderer();
    ~GLRenderer();
    GLRenderer(const GLRenderer&) = delete;
    GLRenderer& operator=(const GLRenderer&) = delete;

    // Into the currently bound framebuffer, stage-sized, cleared to the stage colour.
    void renderStage(Stage& stage, bool flipY);
    // Into an offscreen framebuffer, read back as a bitmap.
    Ref<BitmapData> renderStageToBitmap(Stage& stage);

    // Draw calls of the last renderStage (batches, runs of joined bitmaps and paths; clip
    // passes and a fill made the frame's clear not counted).
    int drawCalls = 0;
    // Shader programs compiled so far; shaders with the same sources share one.
    int programsBuilt = 0;
    // Stencil passes of the last renderStage (two per scroll rectangle clipped that way).
    int stencilPasses = 0;
    // Off: every scroll rectangle goes through the stencil, the reference the scissor matches.
    bool scissorAxisAligned = true;
    // Off: every bitmap draws from a texture of its own, the reference the atlas matches.
    bool atlasSmallBitmaps = true;
    // Off: draws hidden under a later opaque one are made all the same, the reference the
    // culling matches (see OcclusionPlan).
    bool cullHidden = true;
    // Draws of the last renderStage left out for being hidden.
    int hiddenDraws = 0;
    // Off: quad batches partly under later opaque draws paint all their pixels all the same,
    // the reference their draws cut to scissor boxes match (see OcclusionPlan::pieces). Needs
    // cullHidden.
    bool trimCovered = true;
    // Quad batches of the last renderStage drawn in boxes: cut to what later opaque draws leave
    // of them, or a lone quad split at its band of opaque rows, which goes without blending
    // (with unblendOpaque).
    int trimmedDraws = 0;
    // Off: quad batches proven opaque are blended like any other, the reference their
    // unblended draws match (see OcclusionPlan::drawsOpaque).
    bool unblendOpaque = true;
    // Quad batches of the last renderStage drawn without blending.
    int unblendedDraws = 0;
    // Off: smoothed draws whose pixel centres all fall on texel centres (unturned, unscaled, on
    // whole pixels) sample as smoothed all the same, the reference their nearest-texel reads
    // match: a software rasteriser pays about half again for each smoothed read.
    bool nearestAtTexelCentres = true;
    // Draws of the last renderStage that read the nearest texel in place of a smoothed read.
    int nearestDraws = 0;
    // Off: quad batches draw with their shader's own fragment source all the same, the
    // reference its plain source matches (see GraphicsShader::plainFragmentSource): a software
    // rasteriser pays for a program's every branch at every pixel.
    bool plainPrograms = true;
    // Quad batches of the last renderStage drawn with their shader's plain fragment source.
    int plainDraws = 0;
    // Off: every frame is walked and batched afresh, the reference the reuse matches.
    bool reuseFrames = true;
    // Whether the last renderStage made the calls recorded for the frame before it.
    bool frameReused = false;
    // Off: the first draws of each frame are drawn even when they are the same as the last
    // frame's, the reference the kept picture matches (see StillBase).
    bool keepStillBase = true;
    // Draws of the last renderStage left out for the kept picture copied back in their place.
    int stillDraws = 0;
    // Bytes the recorded frame holds (its key, calls and vertices), for checks that it stays
    // bounded over many frames.
    size_t recordedBytes() const;
    // Atlas pages made, and the bitmaps that have a place on one (those gone or disposed
    // included until their place is given back).
    int atlasPages() const;
    int atlasBitmaps() const;

private:
    struct State;
    void init();
    void drain();
    void renderObject(const DisplayObject& o, const Matrix& parentWorld, const ColorTransform& parentCt,
                      BlendMode inheritedBlend);
    void drawGraphics(const Graphics& g, const Matrix& world, const ColorTransform& ct, BlendMode blend);
    void replayFrame();
    void atlasChanged();
    void drawBitmap(BitmapData& bd, const Matrix& world, const ColorTransform& ct, BlendMode blend,
                    bool smooth);
    bool drawIsHidden();
    // The still base: describes a draw of a Graphics command to it, or tells it the leading
    // draws end here; false when the draw is to be left out (in the picture, or the frame is
    // walked again).
    bool stillMeets(const Graphics& g, const Graphics::Command& c, const Matrix& world,
                    const ColorTransform& ct, BlendMode blend, bool hidden);
    // The draw counted off last, cut to its boxes: the scissor narrowed to each for a call of
    // its own, and put back.
    void pushPiece(size_t piece);
    void popPieces();
    bool stillEnds();
    bool stillStep(int step);
    void takeStill();
    void restoreStill();
    void copyFramebuffer(unsigned from, unsigned to, bool flip);
    void flushRun();
    void drawBitmapRun();
    void drawFillRun();
    void drawSolidRun();
    void clearNow();
    void clearStencilNow();
    bool coversStage(const std::vector<float>& verts) const;
    bool coversStageExactly() const;
    void drawQuadCommand(const Graphics& g, const Graphics::Command& c, const Matrix& world,
                         const ColorTransform& ct, BlendMode blend);
    void drawTriangleCommand(const Graphics& g, const Graphics::Command& c, const Matrix& world,
                             const ColorTransform& ct, BlendMode blend);
    void pushClip(const Matrix& world, float width, float height);
    void popClip(const Matrix& world, float width, float height);
    // Clips to the rectangle with a scissor box when it maps to one; false, with nothing
    // changed, when it does not (turned, skewed or not finite).
    bool pushScissor(const Matrix& world, float width, float height);
    // Whether pushScissor clips to this rectangle (it is axis-aligned and finite).
    bool scissorFits(const Matrix& world, float width, float height) const;
    void clipQuad(const Matrix& world, float width, float height);

    // The program of the shader's sources; with a plain fragment source, of that one instead.
    ProgramInfo* programFor(const GraphicsShader& shader, const char* plainFragment = nullptr);
    std::shared_ptr<ProgramInfo> buildProgram(const GraphicsShader& shader, const char* plainFragment);
    const char* plainFragmentFor(const GraphicsShader& shader, const Graphics::ShaderState& state);
    unsigned textureFor(const BitmapData& bd);
    void uploadRows(const uint32_t* src, Int width, Int height);
    AtlasEntry* atlasFor(const BitmapData& bd);
    AtlasEntry* uploadToAtlas(const BitmapData& bd, AtlasEntry& e);
    bool placeInAtlas(int width, int height, AtlasEntry& entry);
    bool sweepAtlas();
    void releaseAtlasPlace(const AtlasEntry& e);
    void bindTexture(int unit, const BitmapData* bd, TextureFilter filter, TextureWrap wrap);
    void setBlend(BlendMode mode);
    void setBlendOff();
    void matrixUniform(int location, const Matrix& world);
    size_t streamVertices(const float* data, size_t floats, size_t strideFloats);
    size_t runVertices(size_t strideFloats);
    void bindArrayBuffer(unsigned buffer);
    void beginLayout(int strideFloats);
    void addArray(int location, int components, int offsetFloats);
    void applyLayout();
    void fillLayout();
    void ensureQuadIndices(size_t quads);
    void useArrays(unsigned mask);

    State* s_;
};

} // namespace display
