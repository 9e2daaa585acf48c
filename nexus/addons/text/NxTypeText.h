#pragma once
// A text sprite that reveals a stored text character by character at a set pace, with an
// optional blinking cursor, a fixed prefix, typing sounds and keys that skip ahead, and that
// can erase the text again after a pause. Typing and erasing count update calls' elapsed
// seconds; completion and erasure are noticed in a frame in which the shown text changes.
// Lengths count characters (code points) of the UTF-8 text.

#include <optional>
#include <string>

#include "nexus/sound/NxSound.h"
#include "nexus/text/NxText.h"
#include "runtime/StoredCallback.h"

class NxTypeText : public NxText {
    RT_CLASS(NxTypeText)

    // Scratch for the text to show, rebuilt from scratch by every instance in every update.
    static std::string helperString;

    Float delay = 0.05;      // seconds per character while typing
    Float eraseDelay = 0.02; // seconds per character while erasing
    Bool showCursor = false;
    std::string cursorCharacter = "|"; // only its first character is used
    Float cursorBlinkSpeed = 0.5;      // the full period: hidden for half, shown for half
    std::string prefix;
    Bool autoErase = false;
    Float waitTime = 1.0;
    Bool paused = false;
    ArrayRef<Ref<NxSound>> sounds; // one picked at random per step
    Bool useDefaultSound = false;
    Bool finishSounds = false;
    ArrayRef<Int> skipKeys = rt::newArray<Int>();
    rt::StoredCallback<void()> completeCallback;
    rt::StoredCallback<void()> eraseCallback;
    std::string _finalText;
    Float _timer = 0;
    Float _waitTimer = 0;
    Int _length = 0;
    Bool _typing = false;
    Bool _erasing = false;
    Bool _waiting = false;
    Float _cursorTimer = 0;
    Bool _typingVariation = false;
    Float _typeVarPercent = 0.5;
    Ref<NxSound> _sound;

    void construct(Float x = 0, Float y = 0, Int width = 0, const std::string& text = "", Int size = 8,
                   Bool embeddedFont = true);

    void update(Float elapsed) override;

    void start(std::optional<Float> delay = std::nullopt, Bool forceRestart = false, Bool autoErase = false,
               ArrayRef<Int> skipKeys = nullptr, std::function<void()> callback = nullptr);
    void resetText(const std::string& text);
    void skip();
    void loadDefaultSound();

    // Replaces the spaces at which the field would wrap with line breaks, so that a word being
    // typed never jumps to the next line.
    void insertBreakLines();
    void onComplete();
    void onErased();

private:
    void playTypingSound();
    void stopTypingSounds();
};
