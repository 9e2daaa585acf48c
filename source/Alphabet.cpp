/*
 * Lays a string out as a group of glyph sprites, either all at once (addText) or one character per
 * timer tick (startTypedText, typeNext). Both paths split _finalText into single bytes and share
 * lastSprite and lastWasSpace to place the next glyph, but they differ in spacing and in the
 * characters they draw. The typing_ field names the one timer allowed to add glyphs, so retyping
 * or destroying the text ends a run by clearing it.
 */
#include "source/Alphabet.h"

#include <cctype>
#include <memory>
#include <utility>

#include "nexus/NxG.h"
#include "nexus/math/NxMath.h"
#include "nexus/math/NxRandom.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/util/NxTimer.h"
#include "source/Paths.h"

namespace {
bool contains(const std::string& set, const std::string& c) {
    // The size test comes first: an empty or longer string is in no set.
    return c.size() == 1 && set.find(c[0]) != std::string::npos;
}
} // namespace

void Alphabet::construct(Float x_, Float y_, const std::optional<std::string>& text_, Bool bold, Bool typed,
                         Bool) {
    NxSpriteGroup::construct(x_, y_);
    // A null text counts as empty, and an empty one returns below without making glyphs or a
    // timer.
    text = _finalText = text_.value_or("");
    isBold = bold;
    // Kept for reType, which puts the group back here.
    pastX = x_;
    pastY = y_;
    if (text.empty()) return;
    if (typed)
        startTypedText();
    else
        addText();
}

bool Alphabet::isLetter(const std::string& c) {
    return c.size() == 1 &&
           contains(AlphaCharacter::alphabet,
                    std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c[0])))));
}

void Alphabet::update(Float elapsed) {
    if (isMenuItem) {
        // Each update covers 30% of the remaining distance. A targetY of 1 aims at x 110 and at
        // 1.3 * 120 = 156 pixels below 48% of the screen height.
        const Float scaledY = NxMath::remapToRange(targetY, 0, 1, 0, 1.3);
        set_y(y + ((NxG::height * 0.48 + scaledY * 120) - y) * 0.3);
        set_x(x + ((targetY * 20 + 90) - x) * 0.3);
    }
    NxSpriteGroup::update(elapsed);
}

void Alphabet::destroy() {
    stopTyping();
    NxSpriteGroup::destroy();
}

void Alphabet::stopTyping() {
    // The field is cleared before the cancel, so a callback of the old timer no longer matches
    // typing_ and adds nothing.
    if (Ref<NxTimer> timer = std::exchange(typing_, nullptr)) timer->cancel();
}

void Alphabet::doSplitWords() {
    splitWords.clear();
    splitWords.reserve(_finalText.size());
    for (char c : _finalText)
        splitWords.emplace_back(1, c);
}

void Alphabet::addText() {
    doSplitWords();
    Float xPos = 0;
    for (const std::string& c : splitWords) {
        // The flag waits for the next letter, so several spaces or hyphens in a row give a single
        // 40 pixel gap.
        if (c == " " || c == "-") lastWasSpace = true;
        // Digits and symbols are skipped on this path; typeNext draws them.
        if (!isLetter(c)) continue;
        if (lastSprite) xPos = lastSprite->x + lastSprite->width;
        if (lastWasSpace) {
            xPos += 40;
            lastWasSpace = false;
        }
        auto letter = make<AlphaCharacter>(xPos, 0);
        listOAlphabets.push_back(letter);
        if (isBold)
            letter->createBold(c);
        else
            letter->createLetter(c);
        add(letter);
        lastSprite = letter;
    }
}

void Alphabet::reType(const std::string& newText) {
    stopTyping();
    // The list says which sprites to take out of the group, so it is cleared only after this loop.
    for (const Ref<AlphaCharacter>& glyph : listOAlphabets)
        remove(glyph);
    _finalText = text = newText;
    // Without a previous sprite, the new text starts again at offset 0.
    lastSprite = nullptr;
    updateHitbox();
    listOAlphabets.clear();
    set_x(pastX);
    set_y(pastY);
    addText();
}

void Alphabet::startTypedText() {
    stopTyping();
    _finalText = text;
    doSplitWords();
    // The run's state lives with the callback; the text is held weakly, since the timer
    // belongs to the global manager and may outlive it.
    auto run = std::make_shared<TypingRun>();
    std::weak_ptr<Alphabet> weak = std::static_pointer_cast<Alphabet>(shared_from_this());
    auto timer = make<NxTimer>();
    // Set before the start, because the callback compares its timer with this field.
    typing_ = timer;
    timer->start(
        0.05,
        [weak, run](NxTimer* tmr) {
            Ref<Alphabet> self = weak.lock();
            // Gone, destroyed, retyped or typing anew: this run has nothing left to type into.
            if (!self || self->typing_.get() != tmr) {
                tmr->cancel();
                return;
            }
            self->typeNext(*run);
            if (tmr->finished) self->typing_ = nullptr;
            // The first wait is 0.05 seconds; each tick then draws the next one between 0.04 and
            // 0.09.
            tmr->time = NxG::random->float_(0.04, 0.09);
        },
        static_cast<Int>(splitWords.size()));
}

void Alphabet::typeNext(TypingRun& run) {
    if (run.loopNum < 0 || static_cast<size_t>(run.loopNum) >= splitWords.size()) return;
    const std::string c = splitWords[static_cast<size_t>(run.loopNum)];
    // A line break draws nothing itself. It moves the starting y down by 55 pixels through yMulti
    // and raises the row, which createLetter uses for its own 60 pixel step.
    if (static_cast<size_t>(run.loopNum) < _finalText.size() &&
        _finalText[static_cast<size_t>(run.loopNum)] == '\n') {
        yMulti += 1;
        xPosResetted = true;
        run.xPos = 0;
        run.curRow += 1;
    }
    if (c == " ") lastWasSpace = true;
    const bool isNumber = contains(AlphaCharacter::numbers, c);
    const bool isSymbol = contains(AlphaCharacter::symbols, c);
    if (isLetter(c) || isNumber || isSymbol) {
        // The first glyph of a line skips the advance, so the width of the previous line's last
        // glyph is not added to the reset offset.
        if (lastSprite && !xPosResetted) {
            lastSprite->updateHitbox();
            run.xPos += lastSprite->width + 3;
        } else {
            xPosResetted = false;
        }
        // A space is also in the symbols set, so it uses up the flag itself: the 20 pixels come
        // before the space's own glyph. After a glyph 40 wide at 0, the space sits at 40 + 3 + 20
        // = 63.
        if (lastWasSpace) {
            run.xPos += 20;
            lastWasSpace = false;
        }
        auto letter = make<AlphaCharacter>(run.xPos, 55 * yMulti);
        listOAlphabets.push_back(letter);
        letter->row = run.curRow;
        if (isBold) {
            letter->createBold(c);
        } else {
            if (isNumber)
                letter->createNumber(c);
            else if (isSymbol)
                letter->createSymbol(c);
            else
                letter->createLetter(c);
            // This shift is not added to run.xPos, so it moves each glyph that is not bold by the
            // same 90 pixels without widening the gaps.
            letter->set_x(letter->x + 90);
        }
        // The draws do not depend on whether a sound front end exists, so a seed types the
        // same text with and without one.
        if (NxG::random->float_(0, 100) < 40) {
            const std::string sound = Paths::randomSound("GF_", 1, 4);
            if (NxG::sound) NxG::sound->play(sound);
        }
        add(letter);
        lastSprite = letter;
    }
    // Counts undrawn characters too, which keeps it the index into splitWords.
    run.loopNum += 1;
}

RT_REFLECT(Alphabet, "Alphabet", NxSpriteGroup) {
    r.field("targetY", &Alphabet::targetY);
    r.field("isMenuItem", &Alphabet::isMenuItem);
    r.field("text", &Alphabet::text);
}
