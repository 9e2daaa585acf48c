// The shared key table: SDL keys to key codes and character codes, and keys by code.

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/app/KeyMap.h"

using app::keyFromCode;
using app::keyFromSdl;
using app::KeyInfo;

namespace {

// One SDL key press and what the table must make of it: the first numbers are the input to
// keyFromSdl, the last three the expected answer.
struct SdlKeyCase {
    const char* name;
    // The layout's key symbol, an int because a row may hold a plain character such as 0xDF that
    // has no SDLK name here.
    int sym;
    // The physical position, which decides the key code when the symbol has no key of its own.
    int scancode;
    unsigned mod;
    int keyCode;
    // 0 for keys that type nothing, such as arrows and modifiers; Enter, Escape, Backspace, Tab
    // and Delete do carry control characters.
    int charCode;
    // 0 for an ordinary key, 1 for the left and 2 for the right of a pair, 3 for the keypad. It
    // tells apart keys that share a key code, such as 13 for both Enter keys.
    int location;
};

// Caps Lock and Shift cancel out on letters, so both together give 'a'. The symbol goes before the
// position: z on the Y position still gives 90. Control and Alt leave the character as it is.
const SdlKeyCase sdlCases[] = {
    {"a", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 65, 'a', 0},
    {"shift a", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, 65, 'A', 0},
    {"caps a", SDLK_a, SDL_SCANCODE_A, KMOD_CAPS, 65, 'A', 0},
    {"caps shift a", SDLK_a, SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, 65, 'a', 0},
    {"ctrl e keeps its character", SDLK_e, SDL_SCANCODE_E, KMOD_LCTRL, 69, 'e', 0},
    {"alt p keeps its character", SDLK_p, SDL_SCANCODE_P, KMOD_LALT, 80, 'p', 0},
    {"z on a layout where it sits on Y", SDLK_z, SDL_SCANCODE_Y, KMOD_NONE, 90, 'z', 0},
    {"0", SDLK_0, SDL_SCANCODE_0, KMOD_NONE, 48, '0', 0},
    {"shift 1", SDLK_1, SDL_SCANCODE_1, KMOD_SHIFT, 49, '!', 0},
    {"9", SDLK_9, SDL_SCANCODE_9, KMOD_NONE, 57, '9', 0},
    {"left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, 37, 0, 0},
    {"up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, 38, 0, 0},
    {"right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, 39, 0, 0},
    {"down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, 40, 0, 0},
    {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, 112, 0, 0},
    {"F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, 123, 0, 0},
    {"keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NONE, 96, '0', 3},
    {"keypad 9", SDLK_KP_9, SDL_SCANCODE_KP_9, KMOD_NONE, 105, '9', 3},
    {"keypad *", SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, 106, '*', 3},
    {"keypad +", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NONE, 107, '+', 3},
    {"keypad -", SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_NONE, 109, '-', 3},
    {"keypad .", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, 110, '.', 3},
    {"keypad /", SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, 111, '/', 3},
    {"keypad enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, 13, 13, 3},
    {"semicolon", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, KMOD_NONE, 186, ';', 0},
    {"plus is shift equals", SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_SHIFT, 187, '+', 0},
    {"comma", SDLK_COMMA, SDL_SCANCODE_COMMA, KMOD_NONE, 188, ',', 0},
    {"minus", SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_NONE, 189, '-', 0},
    {"period", SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_NONE, 190, '.', 0},
    {"slash", SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_NONE, 191, '/', 0},
    {"grave", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, KMOD_NONE, 192, '`', 0},
    {"left bracket", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, 219, '[', 0},
    {"shift left bracket", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_SHIFT, 219, '{', 0},
    {"backslash", SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, KMOD_NONE, 220, '\\', 0},
    {"right bracket", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, KMOD_NONE, 221, ']', 0},
    {"quote", SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, KMOD_NONE, 222, '\'', 0},
    {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, 32, ' ', 0},
    {"enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, 13, 13, 0},
    {"escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, 27, 27, 0},
    {"backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, 8, 8, 0},
    {"tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, 9, 9, 0},
    {"delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, 46, 127, 0},
    {"insert", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, 45, 0, 0},
    {"home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, 36, 0, 0},
    {"end", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, 35, 0, 0},
    {"page up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, 33, 0, 0},
    {"page down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 34, 0, 0},
    {"caps lock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_NONE, 20, 0, 0},
    {"print screen", SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, KMOD_NONE, 301, 0, 0},
    {"left shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, 16, 0, 1},
    {"right shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, 16, 0, 2},
    {"left control", SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL, 17, 0, 1},
    {"right control", SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, 17, 0, 2},
    {"left alt", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, 18, 0, 1},
    {"right alt", SDLK_RALT, SDL_SCANCODE_RALT, KMOD_RALT, 18, 0, 2},
    // A layout's own character on a known key position comes from the scancode row.
    {"german sharp s on the minus key", 0xDF, SDL_SCANCODE_MINUS, KMOD_NONE, 189, 0xDF, 0},
};

} // namespace

TEST(KeyMap, SdlKeysGiveFrameworkCodes) {
    for (const auto& c : sdlCases) {
        SCOPED_TRACE(c.name);
        auto info = keyFromSdl(c.sym, c.scancode, c.mod);
        // An assertion, since the lines below read through the optional.
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->keyCode, c.keyCode);
        EXPECT_EQ(info->charCode, c.charCode);
        EXPECT_EQ(info->location, c.location);
        // KMOD_SHIFT covers the left and the right bit, so either one sets the flag. Caps Lock is
        // not part of it: the "caps a" row expects 'A' with shift false.
        EXPECT_EQ(info->shift, (c.mod & KMOD_SHIFT) != 0);
        EXPECT_EQ(info->ctrl, (c.mod & KMOD_CTRL) != 0);
        EXPECT_EQ(info->alt, (c.mod & KMOD_ALT) != 0);
    }
}

TEST(KeyMap, KeysWithoutAFrameworkCodeGiveNothing) {
    EXPECT_FALSE(keyFromSdl(SDLK_LGUI, SDL_SCANCODE_LGUI, KMOD_NONE).has_value());
    EXPECT_FALSE(keyFromSdl(SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, KMOD_NONE).has_value());
    // 311 and -1 stand for codes outside the table, above and below it; both must give an empty
    // result and not a default key.
    EXPECT_FALSE(keyFromCode(111 + 200).has_value());
    EXPECT_FALSE(keyFromCode(-1).has_value());
}

TEST(KeyMap, KeysByCodePickTheFirstKeyOrTheAskedLocation) {
    // Both Shift keys have code 16; with no location asked, the left one must win.
    auto shift = keyFromCode(16);
    ASSERT_TRUE(shift);
    EXPECT_EQ(shift->location, 1);
    auto rightShift = keyFromCode(16, {}, 2);
    ASSERT_TRUE(rightShift);
    EXPECT_EQ(rightShift->location, 2);
    // The main Enter and the keypad's share code 13, and the main one must come first.
    auto enter = keyFromCode(13);
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->location, 0);
    auto keypadEnter = keyFromCode(13, {}, 3);
    ASSERT_TRUE(keypadEnter);
    EXPECT_EQ(keypadEnter->charCode, 13);

    app::KeyModifiers shifted;
    shifted.shift = true;
    auto upperQ = keyFromCode('Q', shifted);
    ASSERT_TRUE(upperQ);
    EXPECT_EQ(upperQ->charCode, 'Q');
    EXPECT_TRUE(upperQ->shift);
    // The key code is that of the capital letter, yet without Shift the character is the small
    // one.
    EXPECT_EQ(keyFromCode('Q')->charCode, 'q');
    // Code 187 is the equals key, so Shift must turn its character into '+'.
    EXPECT_EQ(keyFromCode(187, shifted)->charCode, '+');
}

// The keyboard manager rewrites a few (character code, key code) pairs that some
// platforms report for other keys. No key of ours may produce one of those pairs under
// any modifiers, or a letter pressed with Control would turn into a function key.
TEST(KeyMap, NoKeyProducesAPairTheKeyboardCorrects) {
    // Each entry is a character code, an underscore and a key code, the form in which the loop
    // below writes its pairs. For instance "0_69" is key 69 without a character; the E key escapes
    // it by keeping 'e' under Control, which gives "101_69".
    const std::set<std::string> corrected = {
        "0_64",   "0_65",  "0_67",   "0_69",  "0_73",   "0_266", "123_222", "125_187", "126_233",
        "0_80",   "0_81",  "0_82",   "0_83",  "0_84",   "0_85",  "0_86",    "0_87",    "0_88",
        "0_89",   "0_90",  "48_224", "49_38", "50_233", "51_34", "52_222",  "53_40",   "54_189",
        "55_232", "56_95", "57_231", "48_64", "49_65",  "50_66", "51_67",   "52_68",   "53_69",
        "54_70",  "55_71", "56_72",  "57_73", "43_75",  "45_77", "47_79",   "46_78",   "42_74"};
    int keys = 0;
    // The bound lies well above 301, the highest key code in the SDL rows, and codes without a key
    // are simply skipped.
    for (int code = 0; code < 400; ++code) {
        for (int location = 0; location <= 3; ++location) {
            // The four low bits of m switch the four modifiers, so 0 to 15 covers each combination
            // once.
            for (int m = 0; m < 16; ++m) {
                app::KeyModifiers mods{(m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0};
                auto info = keyFromCode(code, mods, location);
                if (!info) continue;
                // Counted only without modifiers, or a key would be counted once for each of the
                // 16 combinations.
                if (m == 0) ++keys;
                std::string pair = std::to_string(info->charCode) + "_" + std::to_string(info->keyCode);
                EXPECT_EQ(corrected.count(pair), 0u) << pair;
                // The set has no entry for some letters, such as "0_66" for B, so a lost character
                // there would pass the check above; this one holds for all 26.
                if (code >= 'A' && code <= 'Z') {
                    EXPECT_NE(info->charCode, 0) << code;
                }
            }
        }
    }
    // Proves that the loop really met the keys, as an empty table would pass the checks above. The
    // 98 agree with the groups in the SDL rows: 26 letters, 10 digits, 10 keypad digits, 12
    // function keys, 6 other keypad keys, 11 punctuation keys and 23 more, where left and right
    // modifiers count apart. A key added to the table must be added here.
    EXPECT_EQ(keys, 26 + 10 + 10 + 12 + 6 + 11 + 23);
}
