/*
 * Turns one character into an animated sprite cut from the shared atlas. The construct call must
 * come first, since it loads the frames; a create method then builds the animation's name prefix
 * from the character, plays it through playGlyph and refreshes the hitbox. Letters and a few
 * symbols are also moved vertically.
 */
#include "source/AlphaCharacter.h"

#include <cctype>

#include "nexus/NxG.h"
#include "nexus/util/NxSave.h"
#include "source/Paths.h"

const std::string AlphaCharacter::alphabet = "abcdefghijklmnopqrstuvwxyz";
const std::string AlphaCharacter::numbers = "1234567890";
const std::string AlphaCharacter::symbols = "|~#$%()*+-:;<=>@[]^_.,'!? ";

namespace {
std::string toCase(const std::string& text, int (*convert)(int)) {
    // The conversion works byte by byte through unsigned char, because the cctype functions are
    // undefined for other negative values than EOF.
    std::string result = text;
    for (char& c : result)
        c = static_cast<char>(convert(static_cast<unsigned char>(c)));
    return result;
}
} // namespace

void AlphaCharacter::construct(Float x_, Float y_) {
    row = 0;
    NxSprite::construct(x_, y_);
    set_frames(atlas());
    if (NxG::save && NxG::save->data.get("antialiasing").toBool()) set_antialiasing(true);
}

Ref<NxFramesCollection> AlphaCharacter::atlas() {
    return Paths::sparrowFrames("alphabet");
}

void AlphaCharacter::playGlyph(const std::string& letter, const std::string& prefix) {
    // The animation is registered under the character itself, at 24 frames per second, and found
    // in the atlas by the prefix.
    animation->addByPrefix(letter, prefix, 24);
    animation->play(letter);
}

void AlphaCharacter::createBold(const std::string& letter) {
    playGlyph(letter, toCase(letter, std::toupper) + " bold");
    updateHitbox();
}

void AlphaCharacter::createLetter(const std::string& letter) {
    // Only an upper-case letter changes when lowered: "A" gives "A capital", "a" gives "a
    // lowercase".
    const std::string caseWord = toCase(letter, std::tolower) != letter ? "capital" : "lowercase";
    playGlyph(letter, letter + " " + caseWord);
    updateHitbox();
    // This needs the height that updateHitbox has just set, and it replaces the y given to
    // construct. With height 70 and row 1, y becomes 40, then 100, which puts the bottom edge at
    // 170.
    set_y(110 - height);
    set_y(y + 60 * row);
}

void AlphaCharacter::createNumber(const std::string& letter) {
    playGlyph(letter, letter);
    updateHitbox();
}

void AlphaCharacter::createSymbol(const std::string& letter) {
    struct Glyph {
        const char* character;
        const char* prefix; // null: the character itself
        Float drop;         // pixels down after playing
    };
    static const Glyph glyphs[] = {
        {" ", "space", 0},   {"!", "exclamation point", 0},
        {"\"", nullptr, 0},  {"#", nullptr, 0},
        {"$", nullptr, 0},   {"%", nullptr, 0},
        {"&", nullptr, 0},   {"'", "apostraphie", 0},
        {"(", nullptr, 0},   {")", nullptr, 0},
        {"+", nullptr, 0},   {"-", nullptr, 0},
        {".", "period", 50}, {"?", "question mark", 0},
        {"@", nullptr, 0},   {"^", nullptr, 0},
        {"_", nullptr, 50},
    };
    for (const Glyph& glyph : glyphs) {
        if (letter != glyph.character) continue;
        playGlyph(letter, glyph.prefix ? glyph.prefix : letter);
        // The drop is relative, so the y from construct still counts here, unlike in createLetter.
        if (glyph.drop != 0) set_y(y + glyph.drop);
        break;
    }
    updateHitbox();
}

RT_REFLECT(AlphaCharacter, "AlphaCharacter", NxSprite) {
    r.field("row", &AlphaCharacter::row);
}
