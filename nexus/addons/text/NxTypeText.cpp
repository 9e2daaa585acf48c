/*
 * Drives a typewriter effect from two numbers, the count of shown characters and a timer. start
 * and resetText set the state, skip moves the count, and update turns elapsed time into steps,
 * rebuilds the shown string and hands it to the base text only when it differs. Typing ends in
 * onComplete, which may lead through a wait into erasing, and erasing ends in onErased. Counts are
 * in characters while the strings are indexed in bytes, so the helpers at the top convert between
 * the two.
 */
#include "nexus/addons/text/NxTypeText.h"

#include <cmath>
#include <cstdint>

#include "nexus/NxG.h"
#include "nexus/addons/text/TypeSound.h"
#include "nexus/input/keyboard/NxKeyboard.h"
#include "nexus/math/NxRandom.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"

std::string NxTypeText::helperString;

namespace {

// UTF-8 continuation bytes have 10 as their top two bits: in "é" (C3 A9), A9 & C0 gives 80 and
// matches, while C3 & C0 gives C0 and starts a character.
Bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters of a UTF-8 text.
Int charCount(const std::string& s) {
    Int n = 0;
    for (char c : s)
        if (!continuation(c)) ++n;
    return n;
}

// The byte where character `index` starts (the text's size past its end).
size_t byteOffset(const std::string& s, Int index) {
    size_t i = 0;
    // seen rises only on bytes that start a character. In "aéb", index 2 returns byte 3, because é
    // takes bytes 1 and 2.
    for (Int seen = 0; i < s.size(); ++i)
        if (!continuation(s[i]) && seen++ == index) return i;
    return s.size();
}

// The bytes of the character that starts at byte `at`.
size_t charBytes(const std::string& s, size_t at) {
    size_t end = at + 1;
    while (end < s.size() && continuation(s[end]))
        ++end;
    return end - at;
}

} // namespace

void NxTypeText::construct(Float X, Float Y, Int Width, const std::string& Text, Int Size,
                           Bool EmbeddedFont) {
    // The base gets an empty string, so nothing shows until update has typed it.
    NxText::construct(X, Y, Width, std::string(), Size, EmbeddedFont);
    _finalText = Text;
}

void NxTypeText::start(std::optional<Float> Delay, Bool ForceRestart, Bool AutoErase, ArrayRef<Int> SkipKeys,
                       std::function<void()> Callback) {
    // An absent delay or a null key list keeps the earlier setting, whereas the callback is
    // replaced on every start, even by an empty one.
    if (Delay) delay = *Delay;
    _typing = true;
    _erasing = false;
    paused = false;
    _waiting = false;
    // Without a forced restart typing goes on from the current _length.
    if (ForceRestart) {
        set_text("");
        _length = 0;
    }
    autoErase = AutoErase;
    if (SkipKeys) skipKeys = SkipKeys;
    completeCallback = std::move(Callback);
    insertBreakLines();
    if (useDefaultSound) loadDefaultSound();
}

void NxTypeText::resetText(const std::string& Text) {
    set_text("");
    _finalText = Text;
    _typing = false;
    _erasing = false;
    paused = false;
    _waiting = false;
    _length = 0;
}

void NxTypeText::skip() {
    // Only the count moves here; the update that follows shows the result. When typing or erasing
    // is cut short, that same update also finds the end and runs its callback.
    if (_erasing || _waiting) {
        _length = 0;
        _waiting = false;
    } else if (_typing) {
        _length = charCount(_finalText);
    }
}

void NxTypeText::loadDefaultSound() {
    Ref<display::Sound> sound = TypeSound::create();
    _sound = sound && NxG::sound ? NxG::sound->load(sound) : nullptr;
}

// One layout of the whole text: each space the layout wraps a line at (the one just before the
// next line's first character) becomes a line break, so the word typed after it starts on the
// line it will end on. Linear in the text, where trying each space would lay it out twice per
// space.
void NxTypeText::insertBreakLines() {
    const std::string saved = text;
    // Laid out with the prefix, since it takes up room on the first line.
    set_text(prefix + _finalText);
    const Int skipped = charCount(prefix);
    const Int lines = textField->get_numLines();
    size_t from = 0;
    Int fromIndex = 0;
    for (Int line = 1; line < lines; ++line) {
        // With a prefix of 2 characters and a line that starts at character 12, this gives 12 - 1
        // - 2 = 9, the character just before the wrap.
        const Int at = textField->getLineOffset(line) - 1 - skipped; // in _finalText
        // Skips a wrap inside the prefix or right at its end, and an offset behind the place
        // already reached, since from can only move forwards.
        if (at <= 0 || at < fromIndex) continue;
        for (; fromIndex < at && from < _finalText.size(); ++fromIndex)
            from += charBytes(_finalText, from);
        // One byte replaces one byte, so character counts and _length stay valid. The change in
        // _finalText is lasting: a later start finds these breaks already there.
        if (from < _finalText.size() && _finalText[from] == ' ') _finalText[from] = '\n';
    }
    set_text(saved);
}

void NxTypeText::update(Float elapsed) {
    if (skipKeys && !skipKeys->empty() && NxG::keys &&
        NxG::keys->checkKeyArrayState(skipKeys, NxInputState::JUST_PRESSED))
        skip();

    if (_waiting && !paused) {
        _waitTimer -= elapsed;
        if (_waitTimer <= 0) {
            _waiting = false;
            _erasing = true;
        }
    }

    const Int total = charCount(_finalText);
    // The frame that ends the wait already counts towards erasing, as _waiting was cleared just
    // above.
    if (!_waiting && !paused) {
        if (_length < total && _typing) _timer += elapsed;
        if (_length > 0 && _erasing) _timer += elapsed;
    }

    if (_typing || _erasing) {
        const Bool typed = _typing && _timer >= delay;
        const Bool erased = _erasing && _timer >= eraseDelay;
        // Saturating: a delay of 0 reveals or removes everything at once.
        if (typed)
            _length =
                static_cast<Int>(std::min<int64_t>(int64_t{_length} + rt::clampToInt(_timer / delay), total));
        if (erased)
            _length = static_cast<Int>(
                std::max<int64_t>(int64_t{_length} - rt::clampToInt(_timer / eraseDelay), 0));
        if (typed || erased) {
            // Centres the next step on the delay: with d = 0.05 and 0.5 as the variation, the
            // timer restarts between -0.0125 and 0.0125, so the step comes after 0.0375 to 0.0625
            // seconds.
            if (_typingVariation) {
                const Float d = _typing ? delay : eraseDelay;
                _timer = NxG::random->float_(-d * _typeVarPercent / 2, d * _typeVarPercent / 2);
            } else {
                // Keeps the unused time: at a delay of 0.05, a timer of 0.12 types 2 characters
                // and leaves 0.02. A delay of 0 is kept out of fmod, which would give NaN.
                _timer = delay != 0 ? std::fmod(_timer, delay) : 0;
            }
            // Once per step, however many characters the step covered.
            playTypingSound();
        }
    }

    helperString.assign(prefix);
    helperString.append(_finalText, 0, byteOffset(_finalText, _length));

    // The blink runs on while typing is paused or waiting. No cursor is added while the next
    // character to type is a line break.
    if (showCursor) {
        _cursorTimer += elapsed;
        const size_t next = byteOffset(_finalText, _length);
        const Bool beforeBreak = next < _finalText.size() && _finalText[next] == '\n';
        if (_cursorTimer > cursorBlinkSpeed / 2 && !beforeBreak && !cursorCharacter.empty())
            helperString.append(cursorCharacter, 0, charBytes(cursorCharacter, 0));
        if (_cursorTimer > cursorBlinkSpeed) _cursorTimer = 0;
    }

    if (helperString != text) {
        // The new text is set before the end handlers run, so their callbacks see it. With an
        // empty _finalText and no wait time, onComplete can start erasing and onErased can follow
        // in the same frame.
        set_text(helperString);
        if (_length >= total && _typing && !_waiting && !_erasing) onComplete();
        if (_length == 0 && _erasing && !_typing && !_waiting) onErased();
    }

    NxText::update(elapsed);
}

// An empty list, or a built-in sound that was never loaded, plays nothing.
void NxTypeText::playTypingSound() {
    if (sounds && !useDefaultSound) {
        // Unless sounds may finish, the whole list is silenced first, so the last pick does not
        // overlap the new one.
        if (!finishSounds)
            for (size_t i = 0; i < sounds->size(); ++i)
                if (Ref<NxSound> s = (*sounds)[i]) s->stop();
        if (Ref<NxSound> pick = NxG::random->getObject(sounds)) pick->play(!finishSounds);
    } else if (useDefaultSound && _sound) {
        _sound->play(!finishSounds);
    }
}

void NxTypeText::stopTypingSounds() {
    if (useDefaultSound) {
        if (_sound) _sound->stop();
    } else if (sounds) {
        for (size_t i = 0; i < sounds->size(); ++i)
            if (Ref<NxSound> s = (*sounds)[i]) s->stop();
    }
}

void NxTypeText::onComplete() {
    Ref<NxTypeText> self = selfAs<NxTypeText>(); // the callback may drop the last holder
    // The typing state is cleared before the callback, so a start made inside it is not undone
    // here. autoErase and waitTime are read afterwards, so the callback can still change them.
    _timer = 0;
    _typing = false;
    stopTypingSounds();
    completeCallback();
    if (autoErase) {
        if (waitTime <= 0) {
            _erasing = true;
        } else {
            _waitTimer = waitTime;
            _waiting = true;
        }
    }
}

void NxTypeText::onErased() {
    Ref<NxTypeText> self = selfAs<NxTypeText>();
    // Cleared before the callback for the same reason as in onComplete.
    _timer = 0;
    _erasing = false;
    eraseCallback();
}

RT_REFLECT(NxTypeText, "nexus.addons.text.NxTypeText", NxText) {
    r.field("delay", &NxTypeText::delay);
    r.field("eraseDelay", &NxTypeText::eraseDelay);
    r.field("showCursor", &NxTypeText::showCursor);
    r.field("cursorCharacter", &NxTypeText::cursorCharacter);
    r.field("cursorBlinkSpeed", &NxTypeText::cursorBlinkSpeed);
    r.field("prefix", &NxTypeText::prefix);
    r.field("autoErase", &NxTypeText::autoErase);
    r.field("waitTime", &NxTypeText::waitTime);
    r.field("paused", &NxTypeText::paused);
    r.field("useDefaultSound", &NxTypeText::useDefaultSound);
    r.field("finishSounds", &NxTypeText::finishSounds);
    r.method("resetText", &NxTypeText::resetText);
    r.method("skip", &NxTypeText::skip);
    r.method("loadDefaultSound", &NxTypeText::loadDefaultSound);
    r.factory();
}
