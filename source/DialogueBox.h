#pragma once
// The pixel conversation box shown before the school songs: a backdrop that fades in, the
// song's box art, two portraits and a typed line with its shadow. Accept advances a line;
// after the last one everything fades out and finishThing is called once.

#include <functional>
#include <optional>
#include <string>

#include "nexus/group/NxTypedSpriteGroup.h"
#include "runtime/Array.h"

class Alphabet;
class NxText;
class NxTypeText;

class DialogueBox : public NxSpriteGroup {
    RT_CLASS(DialogueBox)

    Ref<NxSprite> box;
    std::optional<std::string> curCharacter = std::string(); // null when a line names none
    Ref<Alphabet> dialogue;
    ArrayRef<std::string> dialogueList = rt::newArray<std::string>();
    Ref<NxTypeText> swagDialogue;
    Ref<NxText> dropText;
    std::function<void()> finishThing;
    Ref<NxSprite> portraitLeft;
    Ref<NxSprite> portraitRight;
    Ref<NxSprite> handSelect;
    Ref<NxSprite> bgFade;
    Bool dialogueOpened = false;
    Bool dialogueStarted = false;
    Bool isEnding = false;

    // The flag has no effect; the list is kept, not copied.
    void construct(Bool unused = false, ArrayRef<std::string> list = nullptr);

    void update(Float elapsed) override;
    void destroy() override;
    void cleanDialog();
    void startDialogue();

    // The speaker and text of one line, as cleanDialog reads it.
    struct Line {
        std::optional<std::string> speaker;
        std::string text;
    };
    static Line parseLine(const std::string& line);

    // The accept control of player one; tests may replace it.
    static std::function<Bool()> acceptPressed;

private:
    std::string songKey;
    void startEnding();
};
