#pragma once
// Render-and-compare for a renderer rule that must leave every pixel as it was: the visible
// sprites drawn through their cameras onto the stage twice, with the rule on and then off.

#include <functional>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxSprite.h"
#include "nexus/system/frontEnds/CameraFrontEnd.h"
#include "platform/display/GLRenderer.h"
#include "platform/display/Stage.h"
#include "tests/support/GoldenImage.h"

struct RuleOnAndOff {
    int counted;   // the rule's counter after the frame with the rule on
    int differing; // pixels that differ between the two frames
};

inline RuleOnAndOff renderWithRuleOnAndOff(display::Stage& stage, const std::vector<Ref<NxSprite>>& drawn,
                                           const std::function<void(display::GLRenderer&, bool)>& setRule,
                                           const std::function<int(const display::GLRenderer&)>& counter) {
    std::vector<Ref<display::BitmapData>> shots;
    int counted = 0;
    for (bool on : {true, false}) {
        NxG::cameras->lock();
        for (const Ref<NxSprite>& sprite : drawn)
            if (sprite->visible) sprite->draw();
        NxG::cameras->render();
        NxG::cameras->unlock();
        setRule(stage.renderer(), on);
        shots.push_back(stage.renderToBitmapData());
        if (on) counted = counter(stage.renderer());
    }
    stage.releaseGraphics();
    return {counted, pixelsDiffering(*shots[0], *shots[1], 0)};
}
