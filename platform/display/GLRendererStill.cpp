// The still base: the leading draws of a frame described to StillBase, and its picture kept and
// copied back.

#include "platform/display/GLRendererState.h"

namespace display {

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
bool describeCommand(const Graphics& g, const Graphics::Command& c, const Matrix& world,
                     const ColorTransform& ct, BlendMode blend, std::vector<uint64_t>& w, double& area) {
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
    for (double d :
         {world.a, world.b, world.c, world.d, world.tx, world.ty, ct.redMultiplier, ct.greenMultiplier,
          ct.blueMultiplier, ct.alphaMultiplier, ct.redOffset, ct.greenOffset, ct.blueOffset, ct.alphaOffset})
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
        return std::abs(double(b[0] - a[0]) * double(e[1] - a[1]) -
                        double(b[1] - a[1]) * double(e[0] - a[0]));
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
    if (s_->stencilLevel != 0) return stillEnds();
    if (hidden) {
        // It paints nothing, whatever it draws: one word (never a command's first) stands for
        // it, so that what changes under a cover does not end the still draws.
        w.push_back(0);
    } else {
        if (!describeCommand(g, c, world, ct, blend, w, area)) return stillEnds();
        // The pixels it leaves to later draws are not in the picture.
        if (c.kind == Graphics::CommandKind::Quads) {
            w.push_back(s_->cut.count << 8 | s_->cut.opaque);
            for (size_t k = 0; k < s_->cut.count; ++k)
                for (int64_t edge : s_->cut.boxes[k])
                    w.push_back(uint64_t(edge));
        }
        w.push_back(s_->scissors.size());
        if (!s_->scissors.empty())
            for (int edge : s_->scissors.back())
                w.push_back(uint64_t(uint32_t(edge)));
    }
    const StillBase::Step step = s_->still.draw(w, area);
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

// Copies the whole of one framebuffer into the other, stage-sized, pixel for pixel; upside
// down when flip is set.
void GLRenderer::copyFramebuffer(unsigned from, unsigned to, bool flip) {
    const int w = static_cast<int>(s_->stageW), h = static_cast<int>(s_->stageH);
    if (!s_->scissors.empty()) glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, w, h, 0, flip ? h : 0, w, flip ? 0 : h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, s_->target);
    if (!s_->scissors.empty()) glEnable(GL_SCISSOR_TEST);
}

// Keeps what the frame painted so far: the still draws before the next one.
void GLRenderer::takeStill() {
    flushRun();
    clearNow();
    // A picture grown over the one copied back this frame: a replay of this frame's calls would
    // paint the grown part twice, so the frame is not kept for one.
    if (s_->recordedRestore) s_->recording = false;
    const int w = static_cast<int>(s_->stageW), h = static_cast<int>(s_->stageH);
    // The picture has the layout of the framebuffer it is taken from and copied back into, so
    // that a software driver copies it as memory both ways: the window's pixels are blue first
    // and its rows run the other way from a framebuffer of our own (an unsized format given blue
    // first pixels takes that order; both copies flip the rows). Anything else takes RGBA8, as
    // our own targets do.
    const bool window = s_->target == 0;
    if (!s_->stillFbo) {
        glGenFramebuffers(1, &s_->stillFbo);
        glGenTextures(1, &s_->stillColor);
    }
    if (s_->stillW != w || s_->stillH != h || s_->stillForWindow != window) {
        glBindTexture(GL_TEXTURE_2D, s_->stillColor);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, window ? GL_RGBA : GL_RGBA8, w, h, 0, window ? GL_BGRA : GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, s_->stillFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_->stillColor, 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, s_->target);
        s_->stillW = complete ? w : 0;
        s_->stillH = complete ? h : 0;
        s_->stillForWindow = window;
        if (!complete) {
            s_->still.taken(false);
            return;
        }
    }
    copyFramebuffer(s_->target, s_->stillFbo, s_->stillForWindow);
    s_->still.taken(true);
}

// Copies the kept picture back in place of the still draws, the frame's clear included. It
// is the frame's first work, and it has the target's own layout: a software driver then copies
// memory on the calling thread, with nothing drawn yet that it would wait for and no rasteriser
// thread woken (the stencil is cleared later, and only in a frame that opens a stencil clip).
void GLRenderer::restoreStill() {
    s_->clearPending = false;
    copyFramebuffer(s_->stillFbo, s_->target, s_->stillForWindow);
}

} // namespace display
