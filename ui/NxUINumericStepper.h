#pragma once
// A number with a text field and plus and minus buttons. The buttons move the value by `step`;
// a text typed into the field is read when its focus ends (Enter or a click elsewhere), as the
// runtime reads numbers, and a text that is no number leaves the value as it was. The value is
// kept within [min, max] and shown with `decimals` decimals. When a click or a typed text
// changed the value, the state's getEvent receives "change_numeric_stepper" with the stepper
// (already holding the value) as sender; setting `value` from code calls nothing.

#include <string>

#include "nexus/group/NxTypedSpriteGroup.h"

class NxText;
class NxUIInputText;

class NxUINumericStepper : public NxSpriteGroup {
    RT_CLASS(NxUINumericStepper)

    static constexpr const char* CHANGE_EVENT = "change_numeric_stepper";
    static constexpr Float FIELD_WIDTH = 36;
    static constexpr Float BUTTON_WIDTH = 12;

    std::string name;
    Float step = 1;
    Float value = 0; // written through set_value
    Float min = -999;
    Float max = 999;
    Int decimals = 0;

    Ref<NxUIInputText> text_field;
    Ref<NxSprite> button_plus, button_minus;
    Ref<NxText> _plusText, _minusText;

    void construct(Float x = 0, Float y = 0, Float step = 1, Float value = 0, Float min = -999,
                   Float max = 999, Int decimals = 0);
    void destroy() override;
    void update(Float elapsed) override;

    // Clamped into [min, max] and shown; a value that is not a number is ignored.
    Float set_value(Float newValue);

    // The value as the field shows it: fixed decimals (0 to 10), no negative zero.
    static std::string formatValue(Float value, Int decimals);

private:
    Bool isDestroyed() const { return !group; }
    void changeBy(Float delta);
    void readTypedText();
    // A change made by the player: the new value is set and, when it differs, reported.
    void userChange(Float newValue);
};
