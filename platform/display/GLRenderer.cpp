// The renderer's life and the GL state it keeps: blend, vertex stream, attribute layouts,
// quad indices.

#include "platform/display/GLRendererState.h"

namespace display {

namespace {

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

} // namespace

GLRenderer::GLRenderer() : s_(new State) {
    atlasChanged();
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
            glDeleteTextures(1, &s_->stillColor);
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

// The fill program's layout: position and fill coordinate, four floats a vertex.
void GLRenderer::fillLayout() {
    beginLayout(4);
    addArray(0, 2, 0);
    addArray(1, 2, 2);
    applyLayout();
}

size_t GLRenderer::recordedBytes() const {
    return s_->key.capacity() * sizeof(uint64_t) + s_->ops.capacity() * sizeof(State::Op) +
           s_->recordedVerts.capacity() * sizeof(float);
}

} // namespace display
