/*
 * Creates one input per named key and the four key lists, and passes every key event's code
 * through a correction table before it is used. A key-down first notes whether a text field had
 * the focus and then goes on to the base manager. releasedForGame later joins that note with the
 * state of the input to decide whether a release belongs to the game.
 */
#include "nexus/input/keyboard/NxKeyboard.h"

#include <utility>
#include <vector>

#include "platform/display/KeyboardEvent.h"

void NxKeyboard::onKeyDown(display::KeyboardEvent& event) {
    // Each key-down rewrites the note, and the key-up leaves it alone, because the question is
    // asked after the key went up. If a key-down closes the field, textFocus is already false at
    // the release, but the code is still in _typed and the release stays the field's.
    if (textFocus)
        _typed.insert(resolveKeyCode(event));
    else
        _typed.erase(resolveKeyCode(event));
    NxKeyManager::onKeyDown(event);
}

Bool NxKeyboard::releasedForGame(const ArrayRef<Int>& keys) const {
    // A focused field answers for the whole list, so no single key is looked at.
    if (!keys || textFocus) return false;
    for (Int code : *keys)
        if (!_typed.contains(code) && checkStatus(code, NxInputState::JUST_RELEASED)) return true;
    return false;
}

// Character code "_" key code, and the key meant, in the order the table is filled.
static const std::vector<std::pair<const char*, Int>>& corrections() {
    // Built on the first call and kept. The texts must match what resolveKeyCode puts together,
    // character code first.
    static const std::vector<std::pair<const char*, Int>> table = {
        {"0_64", NxKey::INSERT},
        {"0_65", NxKey::END},
        {"0_67", NxKey::PAGEDOWN},
        {"0_69", NxKey::NONE},
        {"0_73", NxKey::PAGEUP},
        {"0_266", NxKey::DELETE},
        {"123_222", NxKey::LBRACKET},
        {"125_187", NxKey::RBRACKET},
        {"126_233", NxKey::GRAVEACCENT},
        {"0_80", NxKey::F1},
        {"0_81", NxKey::F2},
        {"0_82", NxKey::F3},
        {"0_83", NxKey::F4},
        {"0_84", NxKey::F5},
        {"0_85", NxKey::F6},
        {"0_86", NxKey::F7},
        {"0_87", NxKey::F8},
        {"0_88", NxKey::F9},
        {"0_89", NxKey::F10},
        {"0_90", NxKey::F11},
        {"48_224", NxKey::ZERO},
        {"49_38", NxKey::ONE},
        {"50_233", NxKey::TWO},
        {"51_34", NxKey::THREE},
        {"52_222", NxKey::FOUR},
        {"53_40", NxKey::FIVE},
        {"54_189", NxKey::SIX},
        {"55_232", NxKey::SEVEN},
        {"56_95", NxKey::EIGHT},
        {"57_231", NxKey::NINE},
        {"48_64", NxKey::NUMPADZERO},
        {"49_65", NxKey::NUMPADONE},
        {"50_66", NxKey::NUMPADTWO},
        {"51_67", NxKey::NUMPADTHREE},
        {"52_68", NxKey::NUMPADFOUR},
        {"53_69", NxKey::NUMPADFIVE},
        {"54_70", NxKey::NUMPADSIX},
        {"55_71", NxKey::NUMPADSEVEN},
        {"56_72", NxKey::NUMPADEIGHT},
        {"57_73", NxKey::NUMPADNINE},
        {"43_75", NxKey::NUMPADPLUS},
        {"45_77", NxKey::NUMPADMINUS},
        {"47_79", NxKey::SLASH},
        {"46_78", NxKey::NUMPADPERIOD},
        {"42_74", NxKey::NUMPADMULTIPLY},
    };
    return table;
}

void NxKeyboard::construct() {
    NxKeyManager::construct();
    pressed = make<NxKeyList>(NxInputState::PRESSED, this);
    released = make<NxKeyList>(NxInputState::RELEASED, this);
    justPressed = make<NxKeyList>(NxInputState::JUST_PRESSED, this);
    justReleased = make<NxKeyList>(NxInputState::JUST_RELEASED, this);
    // ANY and NONE are questions put to all inputs, not keys, so they get no input of their own.
    for (const auto& [name, code] : NxKey::names())
        if (code != NxKey::ANY && code != NxKey::NONE) addKey(code);
    _nativeCorrection.clear();
    for (const auto& [text, code] : corrections())
        _nativeCorrection.emplace(text, code);
}

Int NxKeyboard::resolveKeyCode(display::KeyboardEvent& event) {
    // Character code 48 with key code 64 gives "48_64" and so NUMPADZERO; 48 with 48 is not in the
    // table and stays 48. The "_" keeps pairs such as 4, 864 and 48, 64 apart.
    auto it = _nativeCorrection.find(std::to_string(event.charCode) + "_" + std::to_string(event.keyCode));
    return it == _nativeCorrection.end() ? event.keyCode : it->second;
}

RT_REFLECT(NxKeyboard, "nexus.input.keyboard.NxKeyboard", NxKeyManager) {
    r.field("pressed", &NxKeyboard::pressed);
    r.field("justPressed", &NxKeyboard::justPressed);
    r.field("released", &NxKeyboard::released);
    r.field("justReleased", &NxKeyboard::justReleased);
    r.factory();
}
