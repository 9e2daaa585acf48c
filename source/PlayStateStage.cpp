// The stage set-up of scene construction: which stage a chart plays on, its six background
// layers (added at once, behind everything), its own sprites, and the expo stages' effect
// sprites, which go above the characters and are hidden again a moment later.
//
// Sections: stage name, layers, stage sprites, effects.

#include "source/PlayState.h"

#include <string>
#include <vector>

#include "nexus/math/NxPoint.h"
#include "nexus/util/NxTimer.h"
#include "runtime/Array.h"
#include "source/Paths.h"
#include "source/PlayStateChangeables.h"
#include "source/VeskEngineData.h"

namespace {

// ---- stage name ----

std::string requestedStage(const std::string& songKey) {
    // A stage named by the chart wins even when its name is unknown; builtStage sorts that out
    // later. Only a chart without one falls back to the story week and song, so week 1 with "voca"
    // gives "expo-two" and week 2 gives "concert".
    const rt::Dynamic stage = PlayState::SONG.get("stage");
    if (!stage.isNull()) return stage.toString();
    if (PlayState::storyWeek == 1) {
        if (songKey == "endless") return "endless";
        if (songKey == "voca") return "expo-two";
        return "expo";
    }
    if (PlayState::storyWeek == 2) return "concert";
    return "stage";
}

// Narrows any request to a stage buildStage has sprites for. A name outside the list, such as
// "school", becomes "stage", which gets the six layers and nothing more.
std::string builtStage(const std::string& requested) {
    for (const char* known : {"concert", "endless", "expo", "expo-two"})
        if (requested == known) return requested;
    return "stage";
}

// ---- sprites ----

// Antialiased, with its own width times factor (height in proportion).
void sizeStageSprite(NxSprite& sprite, Float factor, Bool updateHitbox) {
    sprite.set_antialiasing(true);
    // The width is read from the sprite, so its image or frames must be loaded first: 500 wide
    // with factor 1.5 becomes 750.
    sprite.setGraphicSize(rt::floatToInt(sprite.width * factor));
    if (updateHitbox) sprite.updateHitbox();
}

Ref<NxSprite> stageImage(Float x, Float y, const std::string& key) {
    auto sprite = make<NxSprite>(x, y);
    sprite->loadGraphic(rt::Dynamic(Paths::imagePath(key)));
    return sprite;
}

Ref<NxSprite> stageAtlas(Float x, Float y, const std::string& key) {
    auto sprite = make<NxSprite>(x, y);
    sprite->set_frames(Paths::sparrowFrames(key));
    return sprite;
}

// Serves both expo stages, so each atlas passed in needs all three crowd prefixes. The animations
// are only registered here, and none of them loops.
Ref<NxSprite> stageCrowd(Float y, const std::string& key) {
    auto sprite = stageAtlas(-295, y, key);
    sprite->animation->addByPrefix("dance", "crowdbump", 24, false);
    sprite->animation->addByPrefix("cheer", "crowdcheer", 24, false);
    sprite->animation->addByPrefix("miss", "crowdmiss", 24, false);
    sprite->scrollFactor->set(0.9, 0.9);
    sizeStageSprite(*sprite, 1.5, true);
    return sprite;
}

Ref<NxSprite> stageSpotlight() {
    auto sprite = stageAtlas(-1000, -100, "expo/spotlightdance");
    // One atlas animation is cut into two halves: frames 0 to 13 become "light1" (14 frames, about
    // 0.58 s at 24 a second) and 14 to 26 become "light2" (13 frames).
    std::vector<Int> first, second;
    for (Int i = 0; i <= 13; ++i)
        first.push_back(i);
    for (Int i = 14; i <= 26; ++i)
        second.push_back(i);
    sprite->animation->addByIndices("light1", "spotlightdance1", rt::newArray<Int>(first), "", 24, false);
    sprite->animation->addByIndices("light2", "spotlightdance1", rt::newArray<Int>(second), "", 24, false);
    sprite->scrollFactor->set(0.9, 0.9);
    sizeStageSprite(*sprite, 1.3, true);
    return sprite;
}

Ref<NxSprite> stageBlackOverlay() {
    auto sprite = stageImage(10, 0, "expo/chance/blacksocool");
    // Starts fully transparent, so making it visible in addStageEffects shows nothing until its
    // alpha is raised too.
    sprite->set_alpha(0);
    sprite->scrollFactor->set(0.8, 0.8);
    sizeStageSprite(*sprite, 1.6, false);
    return sprite;
}

} // namespace

// ---- the set-up ----

void PlayState::buildStage(const std::string& songKey) {
    const std::string requested = requestedStage(songKey);
    // When optimized, curStage and defaultCamZoom keep their earlier values and no sprite is
    // created; addStageEffects checks the same flag.
    if (PlayStateChangeables::Optimize) return;
    // Holds the narrowed name, not the requested one. addStageEffects and the camera code in
    // update compare against it.
    curStage = builtStage(requested);
    // The resting zoom: update closes 5% of the gap to it each frame while camZooming is set, so
    // 0.9 goes to 0.895.
    defaultCamZoom = 0.8;

    struct Layer {
        const char* image;
        Float x;
        Float scroll; // 0: left as created
    };
    // Listed from back to front, as they are added in this order. Scroll factors grow towards the
    // front, so nearer layers move more with the camera.
    static const Layer layers[] = {
        {"nightsky", -280, 0.6},    {"backlight", -285, 0.7}, {"concerttop", -285, 0.75},
        {"stadiumback", -420, 0.8}, {"speakers", -285, 0.9},  {"mainstage", -285, 0},
    };
    // Only "expo-two" has its own set of layer images, under the same six file names; the other
    // stages share "expo/".
    const std::string folder = curStage == "expo-two" ? "expo/voca/" : "expo/";
    for (const Layer& layer : layers) {
        auto sprite = stageImage(layer.x, -100, folder + layer.image);
        if (layer.scroll != 0) sprite->scrollFactor->set(layer.scroll, layer.scroll);
        sizeStageSprite(*sprite, 1.1, false);
        sprite->set_active(false);
        add(sprite);
    }

    // The concert and endless sprites are added here, directly over the layers. The expo branches
    // only create theirs, which wait for addStageEffects.
    if (curStage == "concert") {
        simpsBoppers = stageAtlas(-250, 678, "concert/bunch_of_simps");
        simpsBoppers->animation->addByPrefix("bop2", "Downer Crowd Bob", 24, false);
        simpsBoppers->scrollFactor->set(0.85, 0.85);
        sizeStageSprite(*simpsBoppers, 1.1, true);
        add(simpsBoppers);
    } else if (curStage == "endless") {
        fiestaSalsa3 = stageAtlas(-300, 10, "expo/chance/endless");
        // Played by update at beat 361 of "Endless", if there are no misses.
        fiestaSalsa3->animation->addByPrefix("deeznuts", "golf chance time", 35, false);
        fiestaSalsa3->scrollFactor->set(0.8, 0.8);
        sizeStageSprite(*fiestaSalsa3, 1.35, true);
        add(fiestaSalsa3);
    } else if (curStage == "expo") {
        fiestaSalsa2 = stageCrowd(645, "expo/crowdbump");
        light1 = stageImage(10, 0, "expo/chance/focus_light");
        light1->scrollFactor->set(0.95, 0.95);
        sizeStageSprite(*light1, 1.6, false);
        fiestaSalsa = stageSpotlight();
        bgblack = stageBlackOverlay();
    } else if (curStage == "expo-two") {
        fiestaSalsa2 = stageCrowd(665, "expo/voca/crowd");
        fiestaSalsa = stageSpotlight();
        bgblack = stageBlackOverlay();
        light1 = stageImage(10, 0, "expo/voca/hell");
        // Replaces the (10, 0) position given at creation. Unlike on "expo", the scroll factor is
        // left alone.
        light1->screenCenter();
        sizeStageSprite(*light1, 1.6, false);
    }
}

// ---- effects ----

void PlayState::addStageEffects() {
    // Searching from position 0 makes this a prefix test, matching "expo" and "expo-two".
    if (PlayStateChangeables::Optimize || curStage.rfind("expo", 0) != 0) return;
    if (VeskEngineData::setting("distractions").toBool()) {
        // Added from back to front: the crowd lowest, the black overlay on top of the other
        // effects.
        for (const Ref<NxSprite>& sprite : {fiestaSalsa2, light1, fiestaSalsa, bgblack})
            if (sprite) add(sprite);
        // The crowd is left out here and in the timer below, so it stays on show.
        for (const Ref<NxSprite>& sprite : {fiestaSalsa, light1, bgblack})
            if (sprite) sprite->set_visible(true);
    }
    // Held weakly so that the timer does not keep the play screen alive; if the screen is gone
    // after 0.1 s, the callback does nothing.
    std::weak_ptr<PlayState> weakSelf = std::static_pointer_cast<PlayState>(shared_from_this());
    make<NxTimer>()->start(0.1, [weakSelf](NxTimer*) {
        Ref<PlayState> self = weakSelf.lock();
        if (!self) return;
        if (self->fiestaSalsa) self->fiestaSalsa->set_visible(false);
        if (self->bgblack) self->bgblack->set_visible(false);
        // On "Voca" this sprite stays visible. The test uses curSong's capitalised spelling, while
        // requestedStage compares the lower-case song key.
        if (self->light1 && self->curSong != "Voca") self->light1->set_visible(false);
    });
}
