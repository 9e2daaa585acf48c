// A frame: its set-up and clear, the walk of the stage, and the replay of a recorded frame.

#include "platform/display/GLRendererState.h"

namespace display {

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
    s_->stencilClearPending = true;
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
    trimmedDraws = 0;
    unblendedDraws = 0;
    nearestDraws = 0;
    plainDraws = 0;
    stillDraws = 0;
    frameReused = false;
    // After the sweep, whose places given back change the atlas generation.
    FrameKey& key = s_->key;
    bool sameKey = false;
    if (!reuseFrames) {
        key.forget();
    } else {
        key.begin();
        for (uint64_t word : {uint64_t(s_->generation), s_->atlasGeneration, uint64_t(stage.stageWidth),
                              uint64_t(stage.stageHeight), uint64_t(stage.color), uint64_t(flipY),
                              uint64_t(atlasSmallBitmaps), uint64_t(cullHidden), uint64_t(scissorAxisAligned),
                              uint64_t(trimCovered)})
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
        s_->stillWords.assign({uint64_t(std::max(1, stage.stageWidth)),
                               uint64_t(std::max(1, stage.stageHeight)), uint64_t(stage.color),
                               uint64_t(flipY), uint64_t(target), uint64_t(s_->generation),
                               uint64_t(unblendOpaque), uint64_t(cullHidden), uint64_t(scissorAxisAligned),
                               uint64_t(nearestAtTexelCentres), uint64_t(trimCovered)});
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
            s_->cut = op.cut;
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

} // namespace display
