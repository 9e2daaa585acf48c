/*
 * Builds the sprite in one pass; the image is loaded before centring because screenCenter works
 * from the graphic's height.
 */
#include "source/MenuBars.h"

#include "nexus/math/NxPoint.h"
#include "nexus/util/NxAxes.h"
#include "source/Paths.h"

Ref<NxSprite> MenuBars::create(const std::string& image) {
    auto bars = make<NxSprite>(0, 0);
    bars->loadGraphic(rt::Dynamic(Paths::imagePath(image)));
    bars->scrollFactor->set(0, 0);
    bars->screenCenter(NxAxes::Y);
    bars->updateHitbox();
    bars->set_antialiasing(true);
    return bars;
}
