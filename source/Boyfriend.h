#pragma once
// The character the player controls: always on the player's side; each step it returns from
// a finished miss to its idle pose and chains its death animations.

#include <optional>
#include <string>

#include "source/Character.h"

class Boyfriend : public Character {
    RT_CLASS(Boyfriend)

    Bool stunned = false; // set by the play screen when the player dies

    // A null character is "bf".
    void construct(Float x = 0, Float y = 0, const std::optional<std::string>& character = std::nullopt);

    void update(Float elapsed) override;
};
