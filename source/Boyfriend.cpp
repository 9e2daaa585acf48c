/*
 * Drives the character's follow-up animations by the current animation's name, then hands over to
 * Character::update.
 */
#include "source/Boyfriend.h"

void Boyfriend::construct(Float x, Float y, const std::optional<std::string>& character) {
    stunned = false;
    Character::construct(x, y, character, true);
}

void Boyfriend::update(Float elapsed) {
    if (!debugMode) {
        const std::string name = currentAnimName();
        // A prefix test, so a name such as "singLEFTmiss" counts as singing too.
        if (name.rfind("sing", 0) == 0)
            holdTimer += elapsed;
        else
            holdTimer = 0;
        // The length check comes first: for a shorter name size() - 4 would wrap around and
        // compare would throw.
        const bool isMiss = name.size() >= 4 && name.compare(name.size() - 4, 4, "miss") == 0;
        if (isMiss && currentAnimFinished()) playAnim("idle", true, false, 10);
        // Reads the animation again: a miss that just became "idle" is no death.
        if (currentAnimName() == "firstDeath" && currentAnimFinished()) playAnim("deathLoop");
    }
    Character::update(elapsed);
}

RT_REFLECT(Boyfriend, "Boyfriend", Character) {
    r.field("stunned", &Boyfriend::stunned);
    r.method("update", &Boyfriend::update);
    r.factoryWith<Float, Float, std::optional<std::string>>(rt::defaults(0.0, 0.0, std::nullopt));
}
