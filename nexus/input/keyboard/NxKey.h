/*
 * Holds one list of keys, NX_KEYS, from which the rest is generated by passing it different
 * macros. Here it yields the code constants, in names() the name table, and in NxKeyList a getter
 * and a reflected property per key. One new KEY line therefore reaches all four places, and no
 * second list has to be kept in step. At run time a stored name goes through fromString to a code,
 * which NxKeyManager and the key lists use to find the key's input; toString goes the other way,
 * for instance from 13 to "ENTER".
 */
#pragma once
// Key codes: a key is a plain integer, the code the display framework reports (after the
// keyboard's corrections). Letters and digits have the code of their upper-case ASCII
// character. The name tables turn a key name into its code and back; key bindings are
// stored as these names.

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/Numbers.h"

// Every named key but ANY, in the order the name tables are filled: NX_KEYS(KEY) expands
// KEY(name, code) once per key.
#define NX_KEYS(KEY)                                                                                         \
    KEY(A, 65)                                                                                               \
    KEY(B, 66)                                                                                               \
    KEY(C, 67)                                                                                               \
    KEY(D, 68)                                                                                               \
    KEY(E, 69)                                                                                               \
    KEY(F, 70)                                                                                               \
    KEY(G, 71)                                                                                               \
    KEY(H, 72)                                                                                               \
    KEY(I, 73)                                                                                               \
    KEY(J, 74)                                                                                               \
    KEY(K, 75)                                                                                               \
    KEY(L, 76)                                                                                               \
    KEY(M, 77)                                                                                               \
    KEY(N, 78)                                                                                               \
    KEY(O, 79)                                                                                               \
    KEY(P, 80)                                                                                               \
    KEY(Q, 81)                                                                                               \
    KEY(R, 82)                                                                                               \
    KEY(S, 83)                                                                                               \
    KEY(T, 84)                                                                                               \
    KEY(U, 85)                                                                                               \
    KEY(V, 86)                                                                                               \
    KEY(W, 87)                                                                                               \
    KEY(X, 88)                                                                                               \
    KEY(Y, 89)                                                                                               \
    KEY(Z, 90)                                                                                               \
    KEY(ZERO, 48)                                                                                            \
    KEY(ONE, 49)                                                                                             \
    KEY(TWO, 50)                                                                                             \
    KEY(THREE, 51)                                                                                           \
    KEY(FOUR, 52)                                                                                            \
    KEY(FIVE, 53)                                                                                            \
    KEY(SIX, 54)                                                                                             \
    KEY(SEVEN, 55)                                                                                           \
    KEY(EIGHT, 56)                                                                                           \
    KEY(NINE, 57)                                                                                            \
    KEY(PAGEUP, 33)                                                                                          \
    KEY(PAGEDOWN, 34)                                                                                        \
    KEY(HOME, 36)                                                                                            \
    KEY(END, 35)                                                                                             \
    KEY(INSERT, 45)                                                                                          \
    KEY(ESCAPE, 27)                                                                                          \
    KEY(MINUS, 189)                                                                                          \
    KEY(PLUS, 187)                                                                                           \
    KEY(DELETE, 46)                                                                                          \
    KEY(BACKSPACE, 8)                                                                                        \
    KEY(LBRACKET, 219)                                                                                       \
    KEY(RBRACKET, 221)                                                                                       \
    KEY(BACKSLASH, 220)                                                                                      \
    KEY(CAPSLOCK, 20)                                                                                        \
    KEY(SEMICOLON, 186)                                                                                      \
    KEY(QUOTE, 222)                                                                                          \
    KEY(ENTER, 13)                                                                                           \
    KEY(SHIFT, 16)                                                                                           \
    KEY(COMMA, 188)                                                                                          \
    KEY(PERIOD, 190)                                                                                         \
    KEY(SLASH, 191)                                                                                          \
    KEY(GRAVEACCENT, 192)                                                                                    \
    KEY(CONTROL, 17)                                                                                         \
    KEY(ALT, 18)                                                                                             \
    KEY(SPACE, 32)                                                                                           \
    KEY(UP, 38)                                                                                              \
    KEY(DOWN, 40)                                                                                            \
    KEY(LEFT, 37)                                                                                            \
    KEY(RIGHT, 39)                                                                                           \
    KEY(TAB, 9)                                                                                              \
    KEY(PRINTSCREEN, 301)                                                                                    \
    KEY(F1, 112)                                                                                             \
    KEY(F2, 113)                                                                                             \
    KEY(F3, 114)                                                                                             \
    KEY(F4, 115)                                                                                             \
    KEY(F5, 116)                                                                                             \
    KEY(F6, 117)                                                                                             \
    KEY(F7, 118)                                                                                             \
    KEY(F8, 119)                                                                                             \
    KEY(F9, 120)                                                                                             \
    KEY(F10, 121)                                                                                            \
    KEY(F11, 122)                                                                                            \
    KEY(F12, 123)                                                                                            \
    KEY(NUMPADZERO, 96)                                                                                      \
    KEY(NUMPADONE, 97)                                                                                       \
    KEY(NUMPADTWO, 98)                                                                                       \
    KEY(NUMPADTHREE, 99)                                                                                     \
    KEY(NUMPADFOUR, 100)                                                                                     \
    KEY(NUMPADFIVE, 101)                                                                                     \
    KEY(NUMPADSIX, 102)                                                                                      \
    KEY(NUMPADSEVEN, 103)                                                                                    \
    KEY(NUMPADEIGHT, 104)                                                                                    \
    KEY(NUMPADNINE, 105)                                                                                     \
    KEY(NUMPADMINUS, 109)                                                                                    \
    KEY(NUMPADPLUS, 107)                                                                                     \
    KEY(NUMPADPERIOD, 110)                                                                                   \
    KEY(NUMPADMULTIPLY, 106)

// Has no instance data: the constants and lookups are all static. The two query codes are negative
// while the named keys run from 8 to 301, so neither can be mistaken for a key, and
// NxKeyManager::checkStatus tests for both before it looks a code up. NONE has two meanings that
// callers must keep apart. An unknown name such as "FOO" gives NONE, and passing that on to
// checkStatus asks whether no key at all is in the state, which is true while nothing is pressed
// if the state is PRESSED. Test the result of fromString before using it as a key.
class NxKey {
public:
    // In a query: any key at all. A name in the tables.
    static constexpr Int ANY = -2;
    // In a query: no key at all; also the code of a name that is not in the tables.
    static constexpr Int NONE = -1;
// Turns each entry into a constant, so KEY(ENTER, 13) becomes static constexpr Int ENTER = 13. The
// name is used as an identifier here, as text in names() and as the tail of get_ENTER in
// NxKeyList, so it must be a valid identifier; that is why the digit keys are ZERO to NINE. It
// must also be upper case, because fromString raises its argument to upper case before searching.
// Two entries with one name would not compile. Renaming an entry makes bindings stored under the
// old name resolve to NONE.
#define NX_KEY_CONSTANT(name, code) static constexpr Int name = code;
    // The main digits and the numeric pad are separate keys: ONE is 49 and NUMPADONE is 97, so a
    // binding to one does not answer to the other. The same holds for PLUS, 187, and NUMPADPLUS,
    // 107. Function keys run on from F1 at 112, which puts F5 at 112 + 4 = 116. SHIFT, CONTROL and
    // ALT have one code each, with no left or right variant. PRINTSCREEN is 301, so a code does
    // not fit in a byte and a table of 256 entries would be too small.
    NX_KEYS(NX_KEY_CONSTANT)
#undef NX_KEY_CONSTANT

    // The named keys, ANY first, in the order the tables were filled.
    static const std::vector<std::pair<std::string, Int>>& names();
    // Upper-case name to code, and back; filled at start-up and never changed.
    static const std::unordered_map<std::string, Int>& fromStringMap();
    // Built from names(), so ANY is in both maps under -2, while NONE is in neither. The listed
    // codes are all different, which makes the maps exact inverses: 27 gives "ESCAPE" and "ESCAPE"
    // gives 27. If a second name were added for an existing code, both names would still lead to
    // the code, but the code would lead back only to the name listed first. The references stay
    // valid until the statics are destroyed at program exit. Being const, the maps need find
    // rather than operator[], and a direct search of fromStringMap needs the name in upper case
    // already.
    static const std::unordered_map<Int, std::string>& toStringMap();

    // The code of a name in any letter case; NONE for a name that is not in the table.
    static Int fromString(const std::string& name);
    // The name of a code; null for a code without a name (NONE included).
    static std::optional<std::string> toString(Int code);
};
