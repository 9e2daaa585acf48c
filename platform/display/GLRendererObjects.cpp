// Display objects walked into draws: transforms, colour transforms, blend modes, scroll rectangles.

#include "platform/display/GLRendererState.h"

namespace display {

// Walks an object and its children depth first, composing matrix, colour transform and blend mode
// on the way down, and hands the content to the bitmap and graphics draws. Each bitmap or graphics
// command takes one number from the shared draw index, which looks up its entry in the occlusion
// plan. Once stillAborted is set, the remaining calls return early, and renderStage resets the
// index and walks again.
void GLRenderer::renderObject(const DisplayObject& o, const Matrix& parentWorld,
                              const ColorTransform& parentCt, BlendMode inheritedBlend) {
    if (!o.visible || o.alpha <= 0 || s_->stillAborted) return;
    Matrix world = o.localMatrix();
    world.concat(parentWorld);
    ColorTransform ct;
    ct.copyFrom(parentCt);
    ct.concat(o.colorTransformValue());
    // With a multiplier of 0, a positive alpha offset can still make pixels visible, so both must
    // be spent.
    if (ct.alphaMultiplier <= 0 && ct.alphaOffset <= 0) return;
    BlendMode blend = o.blendMode == BlendMode::NORMAL ? inheritedBlend : o.blendMode;
    Matrix content = world;
    const Rectangle* sr = o.scrollRect.get();
    if (sr) {
        if (sr->width <= 0 || sr->height <= 0) return;
        // A scissor box is part of each draw's words; a stencil clip ends the still draws.
        if (!scissorFits(world, static_cast<float>(sr->width), static_cast<float>(sr->height)) &&
            !stillEnds())
            return;
        pushClip(world, static_cast<float>(sr->width), static_cast<float>(sr->height));
        // The clip uses world but the content is shifted first: with sr->x at 30, content at x =
        // 30 lands on the clip's left edge.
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
    // The stencil path lowers its level by redrawing this rectangle, so matrix and size must equal
    // those pushed.
    if (sr) popClip(world, static_cast<float>(sr->width), static_cast<float>(sr->height));
}

void GLRenderer::drawGraphics(const Graphics& g, const Matrix& world, const ColorTransform& ct,
                              BlendMode blend) {
    const auto& commands = g.commands();
    for (size_t k = 0; k < commands.size(); ++k) {
        const Graphics::Command& c = commands[k];
        // Asked before any skip, so that draws left out still use up their number.
        const bool hidden = drawIsHidden();
        if (!stillMeets(g, c, world, ct, blend, hidden)) {
            if (s_->stillAborted) return;
            continue;
        }
        if (hidden) continue;
        if (c.kind == Graphics::CommandKind::Quads) {
            // Triangles still batched were issued earlier and must land beneath these quads.
            flushRun();
            if (s_->recording) {
                State::Op op;
                op.kind = State::Op::Kind::Quads;
                op.graphics = &g;
                // Replay looks the command up again by this index, relying on the matched frame
                // key.
                op.command = k;
                op.world.copyFrom(world);
                op.ct.copyFrom(ct);
                op.blend = blend;
                // Replay does not consult the plan, so the boxes travel with the op.
                op.cut = s_->cut;
                s_->ops.push_back(std::move(op));
            }
            drawQuadCommand(g, c, world, ct, blend);
        } else {
            drawTriangleCommand(g, c, world, ct, blend);
        }
    }
}

// Counts the draw off in the frame's order, as the plan does, with the boxes it is cut to.
bool GLRenderer::drawIsHidden() {
    // One missed or doubled call would shift the plan's answers for every later draw.
    const size_t at = s_->drawIndex++;
    s_->cut = cullHidden && trimCovered ? s_->plan.pieces(at) : OcclusionPlan::Pieces{};
    return cullHidden && s_->plan.hidden(at);
}

} // namespace display
