#include "source/menus/Transition.h"

#include "nexus/animation/NxAnimationController.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/graphics/frames/NxFramesCollection.h"
#include "source/Paths.h"

namespace menus {

void Transition::construct(Float x, Float y, const std::string& type) {
    NxSprite::construct(x, y);
    if (type == "in")
        set_frames(Paths::sparrowFrames("menuBG/transIn"));
    else if (type == "out")
        set_frames(Paths::sparrowFrames("menuBG/transOut"));
    // The wipes never change and are the menus' largest images: kept across switches, so a
    // menu visit after the first does not decode them again.
    if (frames && frames->parent) frames->parent->persist = true;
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
