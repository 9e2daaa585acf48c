#pragma once
// Where and how the story menu draws one of its characters.

#include "runtime/Object.h"
#include "runtime/Reflect.h"

class CharacterSetting : public rt::Object {
    RT_CLASS(CharacterSetting)

    Int x = 0;
    Int y = 0;
    Float scale = 1;
    Bool flipped = false;

    void construct(Int x = 0, Int y = 0, Float scale = 1, Bool flipped = false);
};
