#pragma once
// One settings block of the compact settings screen: a brick with the setting's name on the
// left and its value on the right. The owner feeds optionValue and isSelected every frame;
// the block shows a Bool as "ON" or "OFF", a number in its shortest form (130, not 130.0) and
// a missing value as the empty text, and switches the brick between its normal and selected
// artwork. Moving or fading the block moves and fades all three members.

#include <string>

#include "nexus/group/NxTypedSpriteGroup.h"
#include "nexus/text/NxText.h"
#include "runtime/Dynamic.h"

class OptionBar : public NxSpriteGroup {
    RT_CLASS(OptionBar)

    Ref<NxSprite> bg;
    std::string option;
    Ref<NxText> optionValueText;
    Ref<NxText> optionText;
    rt::Dynamic optionValue; // Bool, number or null
    Bool isSelected = false;

    // The brick goes at (x, y); the group itself stays at (0, 0).
    void construct(Float x, Float y, const std::string& option);

    void update(Float elapsed) override;

    // The value as the block shows it.
    static std::string valueText(const rt::Dynamic& value);
};
