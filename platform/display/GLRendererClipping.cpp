// Scroll rectangles: scissor boxes where they stay axis-aligned, stencil levels elsewhere.

#include "platform/display/GLRendererState.h"

namespace display {

namespace {

// The window box left..right × low..high cut to the innermost scissor box open (if any), as
// x, y, width, height.
std::array<int, 4> insideOpenScissor(const std::vector<std::array<int, 4>>& scissors, int64_t left, int64_t low,
                                     int64_t right, int64_t high) {
    if (!scissors.empty()) {
        const auto& outer = scissors.back();
        left = std::max<int64_t>(left, outer[0]);
        low = std::max<int64_t>(low, outer[1]);
        right = std::min<int64_t>(right, int64_t(outer[0]) + outer[2]);
        high = std::min<int64_t>(high, int64_t(outer[1]) + outer[3]);
    }
    return {static_cast<int>(left), static_cast<int>(low), static_cast<int>(std::max<int64_t>(0, right - left)),
            static_cast<int>(std::max<int64_t>(0, high - low))};
}

} // namespace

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
    const std::array<int, 4> box =
        insideOpenScissor(s_->scissors, pixel(std::min(x0, x1), stageW), pixel(top, stageH),
                          pixel(std::max(x0, x1), stageW), pixel(bottom, stageH));
    flushRun();
    s_->scissors.push_back(box);
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
    return true;
}

// One box the plan cut the draw to, in window pixels, inside the scissor box open (if any).
void GLRenderer::pushPiece(size_t piece) {
    const OcclusionPlan::Box& t = s_->cut.boxes[piece];
    const int64_t stageH = static_cast<int64_t>(s_->stageH);
    const std::array<int, 4> box = insideOpenScissor(s_->scissors, t[0], s_->flipY ? t[1] : stageH - t[3], t[2],
                                                     s_->flipY ? t[3] : stageH - t[1]);
    glEnable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
}

void GLRenderer::popPieces() {
    if (s_->scissors.empty()) {
        glDisable(GL_SCISSOR_TEST);
    } else {
        const auto& box = s_->scissors.back();
        glScissor(box[0], box[1], box[2], box[3]);
    }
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
    if (s_->stencilLevel == 0) {
        clearStencilNow();
        glEnable(GL_STENCIL_TEST);
    }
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
