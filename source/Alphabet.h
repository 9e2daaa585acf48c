#pragma once
// A line of sprite-font text: a sprite group of glyphs laid out at once or typed one by one
// on a timer. As a menu item it eases every frame toward the screen row targetY, which the
// menus set to the item's distance from the selected one.

#include <optional>
#include <string>
#include <vector>

#include "nexus/group/NxTypedSpriteGroup.h"
#include "source/AlphaCharacter.h"

class NxTimer;

class Alphabet : public NxSpriteGroup {
    RT_CLASS(Alphabet)

    Float targetY = 0; // menu row: 0 selected, negative above
    Bool isMenuItem = false;
    std::string text;
    std::string _finalText;
    Float yMulti = 1; // typed: 1 on the first line, +1 per line feed
    Ref<AlphaCharacter> lastSprite;
    Bool xPosResetted = false;
    Bool lastWasSpace = false;
    std::vector<Ref<AlphaCharacter>> listOAlphabets; // every glyph, in creation order
    std::vector<std::string> splitWords;
    Bool isBold = false;
    Float pastX = 0; // where reType puts the group back
    Float pastY = 0;

    // A null text counts as empty and creates no glyph; the last flag is accepted and ignored.
    void construct(Float x, Float y, const std::optional<std::string>& text = std::string(),
                   Bool bold = false, Bool typed = false, Bool unused = false);

    void update(Float elapsed) override;
    // Stops typing: the timer's next tick must not reach released glyphs.
    void destroy() override;

    // Appends _finalText after lastSprite: letters only, edge to edge, one 40-pixel gap per
    // run of spaces or hyphens.
    void addText();
    // Replaces the glyphs (dropped, not destroyed) and lays the new text out at once from the
    // construction position; typing in progress stops.
    void reType(const std::string& newText);
    // Types the text on a timer of the global manager, one character per tick (a typing in
    // progress stops first).
    void startTypedText();
    void doSplitWords();

private:
    struct TypingRun {
        Float xPos = 0;
        Int loopNum = 0;
        Int curRow = 0;
    };
    Ref<NxTimer> typing_; // the timer of the typing in progress, if any
    void typeNext(TypingRun& run);
    void stopTyping();
    static bool isLetter(const std::string& c);
};
