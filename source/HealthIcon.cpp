/*
 * Shows one cell of a shared icon grid. construct adds an animation for every entry of kCells,
 * whichever character is asked for, then plays the requested one, so another face can be shown
 * later by playing its name without loading a picture. update keeps the icon beside sprTracker.
 */
#include "source/HealthIcon.h"

#include <vector>

#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxPoint.h"
#include "source/Paths.h"

namespace {
struct Cells {
    const char* name;
    // Cell numbers in the 150 x 150 grid; an entry with one number has no separate losing face.
    std::vector<Int> frames;
};

// In the order the animations are added.
const std::vector<Cells> kCells = {
    {"bf", {0, 1}},
    {"bf-voca", {0, 1}},
    {"bf-car", {0, 1}},
    {"bf-christmas", {0, 1}},
    {"bf-pixel", {21}},
    {"spooky", {2, 3}},
    {"zeno", {4, 5}},
    {"mom", {6, 7}},
    {"mom-car", {6, 7}},
    {"soldier", {8, 9}},
    {"face", {10, 11}},
    {"dad", {12, 13}},
    {"rival", {22}},
    {"rival-angry", {22}},
    {"spirit", {23}},
    {"rilo", {10, 11}},
    {"rilo-voca", {10, 11}},
    {"rilo-mad", {24, 25}},
    {"bf-old", {14, 15}},
    {"gf", {16}},
    {"gf-expo", {16}},
    {"gf-voca", {16}},
    {"gf-christmas", {16}},
    {"gf-pixel", {16}},
    {"parents-christmas", {17, 18}},
    {"monster", {19, 20}},
    {"monster-christmas", {19, 20}},
    {"carol", {27}},
    {"clown", {28, 29}},
    {"invisible", {30}},
};

// These icons are drawn without smoothing, which would blur their hard pixel edges.
bool isPixelArt(const std::string& name) {
    return name == "bf-pixel" || name == "gf-pixel" || name == "rival" || name == "rival-angry" ||
           name == "spirit";
}
} // namespace

void HealthIcon::construct(const std::optional<std::string>& character, Bool isPlayer) {
    NxSprite::construct(0, 0);
    const std::string name = character.value_or("bf");
    loadGraphic(rt::Dynamic(Paths::imagePath("iconGrid")), true, 150, 150);
    set_antialiasing(true);
    // A frame rate of 0 keeps the animation from advancing by itself; isPlayer mirrors the icon.
    for (const Cells& cells : kCells)
        animation->add(cells.name, rt::newArray<Int>(cells.frames), 0, false, isPlayer);
    animation->play(name);
    if (isPixelArt(name)) set_antialiasing(false);
    scrollFactor->set(0, 0);
}

void HealthIcon::update(Float elapsed) {
    NxSprite::update(elapsed);
    if (sprTracker) {
        // A tracker at x 100 and 300 wide puts the icon at 410.
        set_x(sprTracker->x + sprTracker->width + 10);
        set_y(sprTracker->y - 30);
    }
}

RT_REFLECT(HealthIcon, "HealthIcon", NxSprite) {
    r.field("sprTracker", &HealthIcon::sprTracker);
    r.method("update", &HealthIcon::update);
    r.factoryWith<std::optional<std::string>, Bool>(rt::defaults(std::nullopt, false));
}
