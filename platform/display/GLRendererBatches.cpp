// Joined draws of bitmaps and fills, quad batches, and the frame's clear taken from a draw.

#include "platform/display/GLRendererState.h"

namespace display {

namespace {

// Modes setBlend draws with the normal source-over equation.
bool drawsAsNormal(BlendMode mode) {
    return mode == BlendMode::NORMAL || mode == BlendMode::LAYER || mode == BlendMode::OVERLAY ||
           mode == BlendMode::HARDLIGHT || mode == BlendMode::DIFFERENCE;
}

// Whether each quad (corners top left, top right, bottom left, bottom right; position first,
// then the texture coordinate, in a vertex of stride floats) maps pixels to texels one to one
// with every pixel centre on a texel centre: axis-aligned, unscaled (mirrored or not) and
// placed on whole texels. A smoothed read there takes the texel alone, as the nearest read
// does. Positions go through world first; texture coordinates are scaled by the texture size.
bool texelPerPixel(const float* v, size_t vertices, size_t stride, const Matrix& world, double texW,
                   double texH) {
    // Texture coordinates reach the texel grid within this much of a texel centre: single
    // precision over a texture's width, far inside the weight a smoothed read can tell.
    constexpr double kSlack = 1.0 / 2048, kPlain = 65536;
    if (vertices == 0 || vertices % 4 != 0 || stride < 4 || world.b != 0 || world.c != 0) return false;
    const auto whole = [](double x) { return std::abs(x - std::round(x)) <= kSlack; };
    for (size_t q = 0; q < vertices; q += 4) {
        double px[4], py[4], tx[4], ty[4];
        for (size_t k = 0; k < 4; ++k) {
            const float* c = v + (q + k) * stride;
            px[k] = world.a * c[0] + world.tx;
            py[k] = world.d * c[1] + world.ty;
            tx[k] = c[2] * texW;
            ty[k] = c[3] * texH;
            if (!(std::abs(px[k]) <= kPlain && std::abs(py[k]) <= kPlain && std::abs(tx[k]) <= kPlain &&
                  std::abs(ty[k]) <= kPlain))
                return false;
        }
        // Edges along the axes, in the stage and in the texture alike.
        if (py[1] != py[0] || px[2] != px[0] || px[3] != px[1] || py[3] != py[2] || ty[1] != ty[0] ||
            tx[2] != tx[0] || tx[3] != tx[1] || ty[3] != ty[2])
            return false;
        const double w = px[1] - px[0], h = py[2] - py[0];
        if (w == 0 || h == 0) return false;
        const double su = (tx[1] - tx[0]) / w, sv = (ty[2] - ty[0]) / h;
        if (std::abs(std::abs(su) - 1) * std::abs(w) > kSlack ||
            std::abs(std::abs(sv) - 1) * std::abs(h) > kSlack)
            return false;
        // The texel coordinate at a pixel centre x + 0.5 is ±(x + 0.5) + offset: a texel
        // centre when the offset is whole.
        if (!whole(tx[0] - (su > 0 ? 1 : -1) * px[0]) || !whole(ty[0] - (sv > 0 ? 1 : -1) * py[0]))
            return false;
    }
    return true;
}

} // namespace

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
    // Every pixel of the frame's colour is painted over: the clear is not needed.
    if (covers) s_->clearPending = false;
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
    bool smooth = s_->bitmapSmooth;
    if (smooth && nearestAtTexelCentres &&
        texelPerPixel(s_->runVerts.data(), vertices, strideFloats, Matrix(), bd ? bd->width : kAtlasSize,
                      bd ? bd->height : kAtlasSize)) {
        smooth = false;
        ++nearestDraws;
    }
    if (bd) {
        bindTexture(0, bd, smooth ? TextureFilter::LINEAR : TextureFilter::NEAREST, TextureWrap::CLAMP);
    } else {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s_->atlasPages[static_cast<size_t>(s_->bitmapPage)].texture);
        glBindSampler(0, s_->samplers[smooth ? 1 : 0][0]);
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
    glClear(GL_COLOR_BUFFER_BIT);
    if (!s_->scissors.empty()) glEnable(GL_SCISSOR_TEST);
}

// Clears stencil and depth if this frame has not yet: the whole window, whatever clip is open.
void GLRenderer::clearStencilNow() {
    if (!s_->stencilClearPending) return;
    s_->stencilClearPending = false;
    if (!s_->scissors.empty()) glDisable(GL_SCISSOR_TEST);
    glClear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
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
    ProgramInfo* info = nullptr;
    if (plainPrograms)
        if (const char* plain = plainFragmentFor(shader, st)) {
            info = programFor(shader, plain);
            if (info) ++plainDraws;
        }
    if (!info) info = programFor(shader);
    if (!info) return;
    if (s_->currentProgram != info->program) glUseProgram(s_->currentProgram = info->program);
    // A batch proven opaque is drawn without blending: the same pixels, not read first.
    const bool opaque = unblendOpaque && s_->plan.drawsOpaque(g, c, ct, blend);
    if (opaque) {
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
        const BitmapData* bd = st.textures[i].bitmap.get();
        TextureFilter filter = st.textures[i].filter;
        if (i == 0 && bd && filter == TextureFilter::LINEAR && nearestAtTexelCentres &&
            shader.samplesAtTextureCoordinate() && shader.inputs().size() == 1 &&
            shader.inputs()[0]->name == "bitmap" &&
            texelPerPixel(data, c.vertexCount, static_cast<size_t>(c.stride), world, bd->width, bd->height)) {
            filter = TextureFilter::NEAREST;
            ++nearestDraws;
        }
        bindTexture(static_cast<int>(i), bd, filter, st.textures[i].wrap);
    }
    // Cut to boxes: the same call once in each, without blending in those proven opaque.
    const size_t pieces = s_->cut.count;
    for (size_t k = 0; k < std::max<size_t>(pieces, 1); ++k) {
        if (pieces) pushPiece(k);
        if (pieces && !opaque && unblendOpaque) {
            if (s_->cut.opaque >> k & 1u)
                setBlendOff();
            else
                setBlend(c.blend.value_or(blend));
        }
        glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(c.vertexCount / 4 * 6), GL_UNSIGNED_INT,
                                 nullptr, static_cast<GLint>(first));
    }
    if (pieces) {
        popPieces();
        ++trimmedDraws;
    }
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

} // namespace display
