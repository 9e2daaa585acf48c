/*
 * Builds a dancer whose 30 frames of one sketch are split into two halves, 0 to 14 and 15 to 29,
 * played in turn by dance.
 */
#include "source/BackgroundDancer.h"

#include "nexus/NxG.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/util/NxSave.h"
#include "source/CoolUtil.h"
#include "source/Paths.h"

namespace {
ArrayRef<Int> dancerIndices(std::vector<Int> list) {
    return rt::newArray<Int>(std::move(list));
}
} // namespace

void BackgroundDancer::construct(Float x, Float y) {
    NxSprite::construct(x, y);
    danceDir = false;
    set_frames(Paths::sparrowFrames("limo/limoDancer", std::string("week4")));
    animation->addByIndices("danceLeft", "bg dancer sketch PINK",
                            dancerIndices({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}), "", 24, false);
    animation->addByIndices("danceRight", "bg dancer sketch PINK",
                            dancerIndices({15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}), "",
                            24, false);
    animation->play("danceLeft");
    // Without a save the sprite keeps its default smoothing; the check keeps the setting from
    // being read through null.
    if (NxG::save && NxG::save->data.get("antialiasing").toBool()) set_antialiasing(true);
}

void BackgroundDancer::dance() {
    // Flipped before playing: construct leaves false with danceLeft showing, so the first call
    // plays danceRight and the second danceLeft.
    danceDir = !danceDir;
    animation->play(danceDir ? "danceRight" : "danceLeft", true, false, 0);
}

RT_REFLECT(BackgroundDancer, "BackgroundDancer", NxSprite) {
    r.field("danceDir", &BackgroundDancer::danceDir);
    r.method("dance", &BackgroundDancer::dance);
    r.factoryWith<Float, Float>(rt::defaults(Float(0), Float(0)));
}
