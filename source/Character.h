#pragma once
// A singer's animated sprite: the girlfriend, the opponent or (as Boyfriend) the player. The
// name picks a row of the roster table (CharacterRoster.cpp): its atlas, animations, draw
// offsets and display adjustments. Each step an opponent returns to dancing once its sing
// pose has been held long enough.

#include <optional>
#include <string>
#include <vector>

#include "nexus/NxSprite.h"

class Character : public NxSprite {
    RT_CLASS(Character)

    // One line of an offsets file: animation name and draw offset.
    struct OffsetLine {
        std::string name;
        Int x = 0;
        Int y = 0;
    };

    // Animation name to its [x, y] draw offset: a string map shared with code by name, so a
    // script's change to it reaches the next playAnim.
    rt::Dynamic animOffsets = rt::Dynamic::map();
    Bool debugMode = false; // stops dancing and the player's rules
    Bool isPlayer = false;
    std::string curCharacter = "bf";
    Float holdTimer = 0; // seconds the current sing animation has been held
    Bool danced = false; // true after "danceRight", false after "danceLeft"

    // A null character is "bf".
    void construct(Float x = 0, Float y = 0, const std::optional<std::string>& character = std::nullopt,
                   Bool isPlayer = false);

    // Reads images/characters/<character>Offsets.txt of the "shared" library.
    void loadOffsetFile(const std::string& character);
    void update(Float elapsed) override;
    void dance(Bool forced = false);
    void playAnim(const std::string& animName, Bool force = false, Bool reversed = false, Int frame = 0);
    void addOffset(const std::string& name, Float x = 0, Float y = 0);

    // The lines of an offsets file's text: each "name x y", split at single spaces, numbers read
    // as integers (no digits reads 0).
    static std::vector<OffsetLine> parseOffsets(const std::string& text);

    // The roster's 29 names, in the order they are tried.
    static const std::vector<std::string>& rosterNames();

    // The current animation's name, or empty when there is none.
    std::string currentAnimName() const;
    // False when there is no current animation.
    Bool currentAnimFinished() const;

private:
    // Runs the roster row of curCharacter; a name outside the roster runs nothing.
    void buildFromRoster();
    // Exchanges the frame lists of two animations when both exist.
    void swapFrames(const std::string& a, const std::string& b);
};
