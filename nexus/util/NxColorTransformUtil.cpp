/*
 * Sets a transform's four multipliers and tells whether its channels differ from the neutral
 * values, 1 for a multiplier and 0 for an offset. The checks compare exactly, so a multiplier of
 * 0.999 counts as a change.
 */
#include "nexus/util/NxColorTransformUtil.h"

const Ref<display::ColorTransform>&
NxColorTransformUtil::setMultipliers(const Ref<display::ColorTransform>& transform, Float red, Float green,
                                     Float blue, Float alpha) {
    transform->redMultiplier = red;
    transform->greenMultiplier = green;
    transform->blueMultiplier = blue;
    transform->alphaMultiplier = alpha;
    return transform;
}

Bool NxColorTransformUtil::hasRGBMultipliers(const Ref<display::ColorTransform>& transform) {
    return transform->redMultiplier != 1 || transform->greenMultiplier != 1 || transform->blueMultiplier != 1;
}

Bool NxColorTransformUtil::hasRGBOffsets(const Ref<display::ColorTransform>& transform) {
    return transform->redOffset != 0 || transform->greenOffset != 0 || transform->blueOffset != 0;
}

// Alpha alone is enough: offsets of 0, 0, 0 and 10 give true.
Bool NxColorTransformUtil::hasRGBAOffsets(const Ref<display::ColorTransform>& transform) {
    return hasRGBOffsets(transform) || transform->alphaOffset != 0;
}
