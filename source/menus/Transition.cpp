#include "source/menus/Transition.h"

#include "nexus/animation/NxAnimationController.h"
#include "source/Paths.h"

namespace menus {

void Transition::construct(Float x, Float y, const std::string& type) {
    NxSprite::construct(x, y);
    if (type == "in")
        set_frames(Paths::sparrowFrames("menuBG/transIn"));
    else if (type == "out")
        set_frames(Paths::sparrowFrames("menuBG/transOut"));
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
