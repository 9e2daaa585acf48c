/*
 * Translates keys into KeyInfo by linear search of one table, built on first use and constant
 * afterwards. An SDL key is looked up by keycode and, failing that, by scancode; a framework key
 * code is looked up directly, optionally narrowed by location. Each path passes the row it finds
 * to infoFor, which applies the modifiers, so both give the same character for the same row. A key
 * without a row gives nullopt.
 */
#include "platform/app/KeyMap.h"

#include <SDL_keyboard.h>

#include <array>
#include <vector>

namespace app {

namespace {

// These values go out unchanged in KeyInfo::location and are compared with the caller's number in
// keyFromCode, so renumbering them changes what callers see.
enum Location { Standard = 0, Left = 1, Right = 2, Keypad = 3 };

// Rows are filled by position and nearly every field is an int, so reordering the fields would
// compile and silently swap codes.
struct KeyRow {
    int sdlKeycode;
    int sdlScancode;
    int keyCode;
    // 0 marks a key that types no character; keyFromSdl relies on this.
    int charCode;        // unshifted
    int shiftedCharCode; // with Shift; for letters also with Caps Lock
    int location;
    // Makes Caps Lock count in infoFor; digits and punctuation answer to Shift alone.
    bool letter;
};

std::vector<KeyRow> buildTable() {
    std::vector<KeyRow> t;
    for (int i = 0; i < 26; ++i)
        t.push_back({SDLK_a + i, SDL_SCANCODE_A + i, 'A' + i, 'a' + i, 'A' + i, Standard, true});
    // Indexed by the digit itself, so ')' for 0 comes first and index 2 gives '@'.
    static const char shiftedDigits[] = ")!@#$%^&*(";
    for (int d = 0; d < 10; ++d) {
        // SDL's scancodes run 1 to 9 and then 0, unlike its keycodes: digit 3 is SDL_SCANCODE_1 +
        // 2, while 0 needs its own case.
        int scancode = d == 0 ? SDL_SCANCODE_0 : SDL_SCANCODE_1 + d - 1;
        t.push_back({SDLK_0 + d, scancode, '0' + d, '0' + d, shiftedDigits[d], Standard, false});
    }
    // Listed one by one because SDL places keypad 0 after keypad 9; index d must mean digit d in
    // both arrays.
    static const std::array<int, 10> keypadKeys = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                                                   SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};
    static const std::array<int, 10> keypadScans = {
        SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_4,
        SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9};
    for (int d = 0; d < 10; ++d)
        t.push_back({keypadKeys[d], keypadScans[d], 96 + d, '0' + d, '0' + d, Keypad, false});
    // Stops at F12 (key code 112 + 11 = 123): SDL's F13 scancode does not follow F12's.
    for (int f = 0; f < 12; ++f)
        t.push_back({SDLK_F1 + f, SDL_SCANCODE_F1 + f, 112 + f, 0, 0, Standard, false});

    // Order matters where rows share a key code: keyFromCode without a location takes the first,
    // so Return stands before keypad Enter and each left modifier before its right twin.
    const std::vector<KeyRow> singles = {
        {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 106, '*', '*', Keypad, false},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 107, '+', '+', Keypad, false},
        {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 109, '-', '-', Keypad, false},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 110, '.', '.', Keypad, false},
        {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 111, '/', '/', Keypad, false},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186, ';', ':', Standard, false},
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 187, '=', '+', Standard, false},
        {SDLK_COMMA, SDL_SCANCODE_COMMA, 188, ',', '<', Standard, false},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, 189, '-', '_', Standard, false},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 190, '.', '>', Standard, false},
        {SDLK_SLASH, SDL_SCANCODE_SLASH, 191, '/', '?', Standard, false},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 192, '`', '~', Standard, false},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 219, '[', '{', Standard, false},
        {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 220, '\\', '|', Standard, false},
        {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 221, ']', '}', Standard, false},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222, '\'', '"', Standard, false},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, 32, ' ', ' ', Standard, false},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 13, 13, 13, Standard, false},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13, 13, 13, Keypad, false},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27, 27, 27, Standard, false},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8, 8, 8, Standard, false},
        {SDLK_TAB, SDL_SCANCODE_TAB, 9, 9, 9, Standard, false},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, 46, 127, 127, Standard, false},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, 45, 0, 0, Standard, false},
        {SDLK_HOME, SDL_SCANCODE_HOME, 36, 0, 0, Standard, false},
        {SDLK_END, SDL_SCANCODE_END, 35, 0, 0, Standard, false},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 33, 0, 0, Standard, false},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 34, 0, 0, Standard, false},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 37, 0, 0, Standard, false},
        {SDLK_UP, SDL_SCANCODE_UP, 38, 0, 0, Standard, false},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39, 0, 0, Standard, false},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, 40, 0, 0, Standard, false},
        {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 20, 0, 0, Standard, false},
        {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 301, 0, 0, Standard, false},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16, 0, 0, Left, false},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16, 0, 0, Right, false},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 17, 0, 0, Left, false},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 17, 0, 0, Right, false},
        {SDLK_LALT, SDL_SCANCODE_LALT, 18, 0, 0, Left, false},
        {SDLK_RALT, SDL_SCANCODE_RALT, 18, 0, 0, Right, false},
    };
    t.insert(t.end(), singles.begin(), singles.end());
    return t;
}

const std::vector<KeyRow>& table() {
    static const std::vector<KeyRow> rows = buildTable();
    return rows;
}

KeyInfo infoFor(const KeyRow& row, const KeyModifiers& mods) {
    KeyInfo info;
    info.keyCode = row.keyCode;
    // For letters Shift and Caps Lock cancel out: either alone gives 'A', both together give 'a'.
    // With Caps Lock alone, the 1 key still gives '1'.
    bool upper = row.letter ? mods.shift != mods.capsLock : mods.shift;
    info.charCode = upper ? row.shiftedCharCode : row.charCode;
    info.shift = mods.shift;
    info.ctrl = mods.ctrl;
    info.alt = mods.alt;
    info.location = row.location;
    return info;
}

} // namespace

std::optional<KeyInfo> keyFromSdl(int sdlKeycode, int sdlScancode, unsigned sdlMod) {
    KeyModifiers mods;
    // Each KMOD mask here covers the left and right key, so either one sets the flag.
    mods.shift = (sdlMod & KMOD_SHIFT) != 0;
    mods.ctrl = (sdlMod & KMOD_CTRL) != 0;
    mods.alt = (sdlMod & KMOD_ALT) != 0;
    mods.capsLock = (sdlMod & KMOD_CAPS) != 0;
    for (const KeyRow& row : table())
        if (row.sdlKeycode == sdlKeycode) return infoFor(row, mods);
    // Reached only when no row has the keycode. For example, keycode 233 (é) on the key with
    // scancode SDL_SCANCODE_2 finds the row for 2: key code 50 stays, and the character becomes
    // 233.
    for (const KeyRow& row : table()) {
        if (row.sdlScancode != sdlScancode) continue;
        KeyInfo info = infoFor(row, mods);
        // Another layout's character on this key (such as a letter with an accent)
        // is what the key types, so it wins over the table's.
        bool printable = sdlKeycode >= 32 && sdlKeycode != 127 && (sdlKeycode & SDLK_SCANCODE_MASK) == 0;
        // Keycodes that stand for no character carry SDLK_SCANCODE_MASK and are kept out; a row
        // with character 0, such as an arrow, keeps its 0.
        if (printable && info.charCode != 0) info.charCode = sdlKeycode;
        return info;
    }
    return std::nullopt;
}

std::optional<KeyInfo> keyFromCode(int keyCode, KeyModifiers mods, int location) {
    // A negative location matches any row. Code 16 with location 2 finds right Shift; code 13 with
    // location 1 finds nothing. The modifiers are taken as passed, so code 16 alone does not set
    // shift.
    for (const KeyRow& row : table())
        if (row.keyCode == keyCode && (location < 0 || row.location == location)) return infoFor(row, mods);
    return std::nullopt;
}

} // namespace app
