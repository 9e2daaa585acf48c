#pragma once
// One glyph of the sprite font: a sprite over the "alphabet" atlas showing the looping
// animation picked by naming convention from the character it stands for. The character
// sets here decide what the sprite-font text can draw.

#include <string>

#include "nexus/NxSprite.h"

class AlphaCharacter : public NxSprite {
    RT_CLASS(AlphaCharacter)

    static const std::string alphabet;
    static const std::string numbers;
    static const std::string symbols; // the last one is a space

    Int row = 0; // text line; a normal letter sits 60 pixels lower per row

    void construct(Float x, Float y);

    // The upper-case character + " bold"; the position stays.
    void createBold(const std::string& letter);
    // Letter + " lowercase" or " capital", with the bottom edge at 110 + 60 per row.
    void createLetter(const std::string& letter);
    void createNumber(const std::string& letter);
    // Characters without a glyph of their own add no animation; the hitbox is refreshed anyway.
    void createSymbol(const std::string& letter);

    // The frames every glyph is cut from; the graphics cache shares the bitmap.
    static Ref<NxFramesCollection> atlas();

private:
    void playGlyph(const std::string& letter, const std::string& prefix);
};
