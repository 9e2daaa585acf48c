/*
 * Builds the group sprite with two animations cut from one prefix, and lets dance alternate
 * between them through danceDir.
 */
#include "source/BackgroundGirls.h"

#include "nexus/NxG.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/util/NxSave.h"
#include "source/CoolUtil.h"
#include "source/Paths.h"

namespace {
ArrayRef<Int> girlsIndices(std::vector<Int> list) {
    return rt::newArray<Int>(std::move(list));
}
} // namespace

void BackgroundGirls::construct(Float x, Float y) {
    NxSprite::construct(x, y);
    danceDir = false;
    set_frames(Paths::sparrowFrames("weeb/bgFreaks", std::string("week6")));
    animation->addByIndices("danceLeft", "BG girls group", girlsIndices(CoolUtil::numberArray(14)), "", 24,
                            false);
    animation->addByIndices("danceRight", "BG girls group", girlsIndices(CoolUtil::numberArray(30, 15)), "",
                            24, false);
    // Matches danceDir being false, so the first dance changes sides instead of repeating this
    // one.
    animation->play("danceLeft");
}

void BackgroundGirls::dance() {
    danceDir = !danceDir;
    // The true flag restarts the animation from frame 0 even if it is still playing.
    animation->play(danceDir ? "danceRight" : "danceLeft", true, false, 0);
}

RT_REFLECT(BackgroundGirls, "BackgroundGirls", NxSprite) {
    r.field("danceDir", &BackgroundGirls::danceDir);
    r.method("dance", &BackgroundGirls::dance);
    // Made by name without arguments, the sprite stands at 0, 0.
    r.factoryWith<Float, Float>(rt::defaults(Float(0), Float(0)));
}
