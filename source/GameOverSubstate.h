#pragma once
// The game-over screen over a lost song: the player character's death animation (or, for the
// lead character, a sad sprite), the loss sound, the camera moving onto the dead character and
// the game-over music; accept retries the song, back returns to the menu.

#include <string>

#include "nexus/NxObject.h"
#include "nexus/NxSprite.h"
#include "source/Boyfriend.h"
#include "source/MusicBeatSubstate.h"

class GameOverSubstate : public MusicBeatSubstate {
    RT_CLASS(GameOverSubstate)

    Ref<Boyfriend> bf;
    Ref<NxObject> camFollow; // 1 x 1, at bf's graphic midpoint
    std::string daBf;
    Ref<NxSprite> reeloo; // only for "rilo"
    std::string stageSuffix;
    Bool isEnding = false;

    // The dead character at the player's position on screen.
    void construct(Float x, Float y);

    void update(Float elapsed) override;
    // Starts the retry once: the confirm animation, the retry music, then a fade to the song.
    void endBullshit();

    // ---- helpers, not reachable by name ----
    // The cheer sound of a draw of the engine's generator: Cheer4 60 %, Cheer2 20 %, Cheer3
    // 14 %, Cheer1 6 %.
    static std::string drawCheer();

private:
    // Set by back: a retry fade that ends in the same step must not replace the menu.
    Bool wentBack = false;
    void buildSadSprite(Float x, Float y);
    void retry();
};
