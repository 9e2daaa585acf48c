#pragma once
// A character's face beside the health bar: one animation per character name cut from the
// icon grid, normal face first and losing face second; it may follow another sprite.

#include <optional>
#include <string>

#include "nexus/NxSprite.h"

class HealthIcon : public NxSprite {
    RT_CLASS(HealthIcon)

    Ref<NxSprite> sprTracker; // followed when set

    // A null name is "bf"; a name outside the grid table plays nothing.
    void construct(const std::optional<std::string>& character = std::nullopt, Bool isPlayer = false);

    void update(Float elapsed) override;
};
