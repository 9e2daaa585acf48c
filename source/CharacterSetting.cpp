/*
 * Copies four placement values into a character's setting and registers them as reflected fields,
 * with a factory whose default arguments are 0, 0, 1.0 and false.
 */
#include "source/CharacterSetting.h"

void CharacterSetting::construct(Int xAdjust, Int yAdjust, Float sizeFactor, Bool mirrored) {
    x = xAdjust;
    y = yAdjust;
    scale = sizeFactor;
    flipped = mirrored;
}

RT_REFLECT(CharacterSetting, "CharacterSetting", rt::Object) {
    r.field("x", &CharacterSetting::x);
    r.field("y", &CharacterSetting::y);
    r.field("scale", &CharacterSetting::scale);
    r.field("flipped", &CharacterSetting::flipped);
    r.factoryWith<Int, Int, Float, Bool>(rt::defaults(0, 0, 1.0, false));
}
