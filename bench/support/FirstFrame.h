#pragma once
// The end of a screen's start as a player sees it: its first frame rendered into an offscreen
// GL target and finished, and every graphic it holds decoded (large images decode on worker
// threads, so create returns before they are; the first draw of one waits for it, and a
// graphic not drawn yet, such as a wipe kept for later, is waited for here).
//
// Run with SDL_VIDEODRIVER=offscreen where there is no display.

#include <string>

#include "bench/support/PlainQuadBatch.h"
#include "nexus/NxG.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"
#include "platform/display/Stage.h"

namespace bench {

inline GLTarget& firstFrameTarget() {
    static GLTarget target(1280, 720);
    return target;
}

// Renders the stage once (when a GL target could be made) and waits for every cached
// graphic's pixels.
inline void drawFirstFrame(display::Stage& stage) {
    GLTarget& target = firstFrameTarget();
    if (target.ok) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        stage.render();
        glFinish();
    }
    for (const std::string& key : NxG::bitmap->keys())
        if (Ref<NxGraphic> graphic = NxG::bitmap->getGraphic(key))
            if (graphic->bitmap) benchmark::DoNotOptimize(graphic->bitmap->pixels());
}

} // namespace bench
