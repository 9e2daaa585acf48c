/*
 * Builds the whole layer stack in construct, where the order of the add calls sets what lies over
 * what: the still images first, then the turning circles, then the strips. Two local helpers make
 * the layers, one for scaled images and one for repeating strips, and both find their image
 * through Paths. All motion is handed to tweens and backdrop velocities during construction.
 */
#include "source/RiloBG.h"

#include <string>

#include "nexus/addons/display/NxBackdrop.h"
#include "nexus/math/NxPoint.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenType.h"
#include "runtime/Numbers.h"
#include "source/Paths.h"

namespace {

std::string menuBGImage(const std::string& key) {
    return Paths::getPath("images/" + key + ".png", display::AssetType::IMAGE, std::nullopt);
}

// A still image at (x, y), scaled to int(width × factor) with the height following.
Ref<NxSprite> menuBGLayer(Float x, Float y, const std::string& key, Float factor) {
    auto sprite = make<NxSprite>(x, y);
    sprite->loadGraphic(rt::Dynamic(menuBGImage(key)));
    sprite->setGraphicSize(rt::clampToInt(sprite->width * factor));
    return sprite;
}

// A strip that repeats its image along x only, centred vertically, moving right at speed.
Ref<NxBackdrop> menuBGStrip(const std::string& key, Float speed) {
    auto backdrop = make<NxBackdrop>(rt::Dynamic(menuBGImage(key)), 0, 0, true, false, 0, 0);
    backdrop->set_antialiasing(true);
    backdrop->screenCenter(NxAxes::Y);
    backdrop->velocity->set_x(speed);
    return backdrop;
}

} // namespace

void RiloBG::construct(Float x, Float y) {
    velocityArray = rt::newArray<Int>({45, 60, 30, 80, 25, 100, 160, 120, 140, 170, 200});
    NxSpriteGroup::construct(x, y);

    for (const char* key : {"menuBG/back", "menuBG/back2", "menuBG/backx"}) {
        Ref<NxSprite> layer = menuBGLayer(-80, 0, key, 1.4);
        // The hitbox is brought to the scaled size before centring, so these layers are centred as
        // they appear; the circles further down take the two steps in the other order.
        layer->updateHitbox();
        layer->screenCenter();
        layer->set_antialiasing(true);
        add(layer);
        if (std::string(key) != "menuBG/backx") continue;
        rt::Dynamic values = rt::Dynamic::record();
        // Read after screenCenter, so the sway runs between the centred x and 70 pixels to its
        // right.
        values.set("x", layer->x + 70);
        rt::Dynamic options = rt::Dynamic::record();
        options.set("type", NxTweenType::PINGPONG);
        options.set("ease", NxEase::value(NxEase::cubeOut));
        NxTween::tween(rt::Dynamic(Ref<rt::Object>(layer)), values, 6, options);
    }

    // Centred on its unscaled height, as the layout was drawn.
    Ref<NxSprite> circles = menuBGLayer(-10, 500, "menuBG/circles", 1.3);
    circles->screenCenter(NxAxes::Y);
    circles->updateHitbox();
    circles->set_antialiasing(true);
    add(circles);
    rt::Dynamic looping = rt::Dynamic::record();
    looping.set("type", NxTweenType::LOOPING);
    // 360 degrees looks the same as 0, so the loop restarts without a visible jump.
    NxTween::angle(circles, circles->angle, 360, 20, looping);

    // Strip and speed share the index: line0 moves at 45, line9 at 170.
    for (Int i = 0; i < 10; ++i)
        add(menuBGStrip("menuBG/line" + std::to_string(i), velocityArray->at(size_t(i))));
    add(menuBGStrip("menuBG/triangles", 200));
}

RT_REFLECT(RiloBG, "RiloBG", NxSpriteGroup) {
    r.field("velocityArray", &RiloBG::velocityArray);
    r.factory();
}
