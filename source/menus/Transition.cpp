#include "source/menus/Transition.h"

#include "nexus/animation/NxAnimationController.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/graphics/frames/NxFramesCollection.h"
#include "source/Paths.h"

namespace menus {

namespace {
constexpr Int kScreenWidth = 1280, kScreenHeight = 720;
} // namespace

void Transition::construct(Float x, Float y, const std::string& type) {
    NxSprite::construct(x, y);
    if (type == "in")
        set_frames(Paths::sparrowFrames("menuBG/transIn"));
    else if (type == "out")
        set_frames(Paths::sparrowFrames("menuBG/transOut"));
    // The wipes never change and are the menus' largest images: kept across switches, so a
    // menu visit after the first does not decode them again.
    if (frames && frames->parent) frames->parent->persist = true;
    // The atlases hold the wipe at a fraction of the screen's size (flat bands decode faster
    // small); the sprite covers the whole 1280 × 720 screen from (0, 0) all the same.
    if (frames) {
        setGraphicSize(kScreenWidth, kScreenHeight);
        updateHitbox();
    }
    set_antialiasing(true);
    animation->addByPrefix("transition", "loading anim", 24, false);
}

void Transition::update(Float elapsed) {
    NxSprite::update(elapsed);
}

RT_REFLECT(Transition, "Transition", NxSprite) {
    r.factoryWith<Float, Float, std::string>();
    r.method("update", &Transition::update);
}

} // namespace menus
