/*
 * Shows a number in a text field and lets two buttons or typing change it. Button clicks and the
 * text read when the field loses focus both go through userChange(), which sends the event only if
 * the bounded result differs from the old value. set_value() bounds the number and rewrites the
 * field's text each time, so an entry out of range is replaced by the number kept.
 */
#include "ui/NxUINumericStepper.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "nexus/NxG.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/text/NxText.h"
#include "runtime/Numbers.h"
#include "ui/NxUI.h"
#include "ui/NxUIDropDownMenu.h"
#include "ui/NxUIInputText.h"

void NxUINumericStepper::construct(Float x_, Float y_, Float step_, Float value_, Float min_, Float max_,
                                   Int decimals_) {
    NxSpriteGroup::construct(x_, y_);
    step = step_;
    // A bound that is not a number bounds nothing.
    min = std::isnan(min_) ? -std::numeric_limits<Float>::infinity() : min_;
    max = std::isnan(max_) ? std::numeric_limits<Float>::infinity() : max_;
    decimals = std::clamp<Int>(decimals_, 0, 10);
    text_field = make<NxUIInputText>(0, 0, FIELD_WIDTH, std::string(), 8);
    const Int h = rt::floatToInt(text_field->fieldHeight), w = static_cast<Int>(BUTTON_WIDTH);
    // The buttons start at 37 (36 + 1) and 50 (36 + 12 + 2), a gap of 1 before each; update()
    // tests clicks at the same offsets, so both must change together.
    button_plus = make<NxSprite>(FIELD_WIDTH + 1, 0);
    button_plus->makeGraphic(w, h, NxUI::BUTTON_COLOR);
    _plusText = make<NxText>(FIELD_WIDTH + 1, 0, BUTTON_WIDTH, std::string("+"), 8);
    _plusText->setFormat(std::nullopt, 8, NxUI::BUTTON_TEXT_COLOR, "center");
    _plusText->set_bold(true);
    button_minus = make<NxSprite>(FIELD_WIDTH + BUTTON_WIDTH + 2, 0);
    button_minus->makeGraphic(w, h, NxUI::BUTTON_COLOR);
    _minusText = make<NxText>(FIELD_WIDTH + BUTTON_WIDTH + 2, 0, BUTTON_WIDTH, std::string("-"), 8);
    _minusText->setFormat(std::nullopt, 8, NxUI::BUTTON_TEXT_COLOR, "center");
    _minusText->set_bold(true);
    add(text_field);
    add(button_plus);
    add(_plusText);
    add(button_minus);
    add(_minusText);
    // The field's closure holds the stepper weakly: the stepper owns the field.
    text_field->focusLost = [weak = WeakRef<NxUINumericStepper>(selfAs<NxUINumericStepper>())] {
        if (auto stepper = weak.lock()) stepper->readTypedText();
    };
    value = std::isnan(value_) ? 0 : value_;
    set_value(value);
}

void NxUINumericStepper::destroy() {
    // Cut first, so a focus that ends during the teardown does not read the text into a stepper
    // half gone.
    if (text_field) text_field->focusLost = nullptr;
    text_field = nullptr;
    button_plus = button_minus = nullptr;
    _plusText = _minusText = nullptr;
    NxSpriteGroup::destroy();
}

void NxUINumericStepper::update(Float elapsed) {
    // The field is updated before the buttons are tested, so a click on plus after typing 20 reads
    // 20 first and, with step 1, ends at 21. The event sent for the 20 may destroy the stepper,
    // hence the check that follows.
    NxSpriteGroup::update(elapsed);
    if (isDestroyed() || !NxG::mouse || !NxG::mouse->get_justPressed() || NxUIDropDownMenu::clickTaken(this))
        return;
    const Float h = text_field ? text_field->fieldHeight : 0;
    if (NxUI::mouseIn(*this, x + FIELD_WIDTH + 1, y, BUTTON_WIDTH, h)) {
        changeBy(step);
    } else if (NxUI::mouseIn(*this, x + FIELD_WIDTH + BUTTON_WIDTH + 2, y, BUTTON_WIDTH, h)) {
        changeBy(-step);
    }
}

Float NxUINumericStepper::set_value(Float newValue) {
    if (std::isnan(newValue)) return value;
    // min above max keeps min, rather than an undefined clamp.
    value = std::max(min, std::min(newValue, max));
    if (text_field) text_field->set_text(formatValue(value, decimals));
    return value;
}

std::string NxUINumericStepper::formatValue(Float v, Int places) {
    if (!std::isfinite(v)) return rt::floatToString(v);
    // The longest fixed form of a double here is a sign, 309 digits, a point and 10 decimals, 321
    // characters in all, so it fits.
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed,
                                      std::clamp<Int>(places, 0, 10));
    if (result.ec != std::errc()) return rt::floatToString(v);
    std::string text(buffer, result.ptr);
    // A value of -0.04 with one decimal prints as "-0.0" and becomes "0.0"; "-0.5" holds another
    // digit and keeps its sign.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

void NxUINumericStepper::changeBy(Float delta) {
    userChange(value + delta);
}

void NxUINumericStepper::readTypedText() {
    if (isDestroyed() || !text_field) return;
    const auto typed = rt::parseFloat(text_field->get_text());
    if (!typed || std::isnan(*typed)) {
        set_value(value); // shows the value again
        return;
    }
    userChange(*typed);
}

void NxUINumericStepper::userChange(Float newValue) {
    const Float old = value;
    set_value(newValue);
    // Compared after bounding: plus at a maximum of 999 leaves 999 and sends nothing.
    if (value == old) return;
    NxUI::event(CHANGE_EVENT, rt::Dynamic(selfAs<NxUINumericStepper>()), rt::Dynamic(value));
}

RT_REFLECT(NxUINumericStepper, "nexus.ui.NxUINumericStepper", NxSpriteGroup) {
    r.field("name", &NxUINumericStepper::name);
    r.field("step", &NxUINumericStepper::step);
    r.field("min", &NxUINumericStepper::min);
    r.field("max", &NxUINumericStepper::max);
    r.field("decimals", &NxUINumericStepper::decimals);
    // Goes through set_value, so a write by reflection is bounded and shown too; a new min, max or
    // decimals takes effect at the next set_value.
    r.property("value", &NxUINumericStepper::value, &NxUINumericStepper::set_value);
}
