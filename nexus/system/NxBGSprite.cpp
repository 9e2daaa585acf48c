/*
 * Fills each visible, existing camera's view by stretching a one-pixel graphic over it.
 */
#include "nexus/system/NxBGSprite.h"

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/system/frontEnds/BitmapFrontEnd.h"

void NxBGSprite::construct() {
    NxSprite::construct();
    // The unique key keeps this graphic apart from other cached ones.
    makeGraphic(1, 1, NxColor(0xFFFFFFFFu), true, NxG::bitmap->getUniqueKey(std::string("bg_graphic_")));
    scrollFactor->set(0, 0);
}

void NxBGSprite::draw() {
    const auto cameras = get_cameras();
    if (!cameras || !frame) return;
    for (size_t i = 0; i < cameras->size(); ++i) {
        Ref<NxCamera> camera = (*cameras)[i];
        if (!camera || !camera->visible || !camera->exists) continue;
        // Rebuilt per camera because views may differ: for a 640 by 360 view the single pixel is
        // scaled by exactly those numbers.
        _matrix->identity();
        _matrix->scale(camera->viewWidth, camera->viewHeight);
        camera->drawPixels(frame.get(), nullptr, _matrix.get(), colorTransform.get());
    }
}

RT_REFLECT(NxBGSprite, "nexus.system.NxBGSprite", NxSprite) {
    r.factory();
}
