// Sections: per-song table; construction; frame update; ending; lines.

#include "source/DialogueBox.h"

#include <algorithm>

#include "nexus/NxG.h"
#include "nexus/addons/text/NxTypeText.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "nexus/math/NxPoint.h"
#include "nexus/sound/NxSound.h"
#include "nexus/system/frontEnds/SoundFrontEnd.h"
#include "nexus/text/NxText.h"
#include "nexus/util/NxTimer.h"
#include "runtime/Numbers.h"
#include "source/Alphabet.h"
#include "source/Controls.h"
#include "source/Paths.h"
#include "source/PlayState.h"
#include "source/PlayerSettings.h"

namespace {

// ---- per-song table ----

struct SongBox {
    // Lower case, because it is compared whole with the lowered song name.
    const char* key;
    const char* music; // null: none
    const char* atlas;
    // Frame-name prefix used for both the opening animation and the resting frame.
    const char* prefix;
    // Which of the prefix's frames stays on screen once the opening has finished.
    Int normalIndex;
};

const SongBox kSongs[] = {
    {"rival", "Recess", "weeb/pixelUI/dialogueBox-pixel", "Text Box Appear", 4},
    {"roses", nullptr, "weeb/pixelUI/dialogueBox-rivalMad", "RIVAL ANGRY IMPACT SPEECH", 4},
    {"thorns", "RecessScary", "weeb/pixelUI/dialogueBox-evil", "Spirit Textbox spawn", 11},
};

const char* const kFont = "Pixel Arial 11 Bold";

// A null song name gives an empty key, which matches no row of the table, so the box is built
// without art.
std::string lowerSongKey() {
    const rt::Dynamic song = PlayState::SONG.get("song");
    if (song.isNull()) return "";
    std::string key = song.toString();
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// int(width × factor) wide, the height following, hitbox updated.
void scaleWidth(NxSprite& sprite, Float factor) {
    sprite.setGraphicSize(rt::clampToInt(sprite.width * factor));
    sprite.updateHitbox();
}

} // namespace

// Reads as not pressed while player one or its controls do not exist yet.
std::function<Bool()> DialogueBox::acceptPressed = [] {
    return PlayerSettings::player1 && PlayerSettings::player1->controls &&
           PlayerSettings::player1->controls->get_ACCEPT();
};

// ---- construction ----

void DialogueBox::construct(Bool, ArrayRef<std::string> list) {
    NxSpriteGroup::construct(0, 0);
    dialogueOpened = dialogueStarted = isEnding = false;
    dialogueList = rt::newArray<std::string>();
    curCharacter = std::string();
    // Taken once here; update and startEnding compare this copy, so a later change of
    // PlayState::SONG does not affect an open box.
    songKey = lowerSongKey();
    const SongBox* song = nullptr;
    for (const SongBox& s : kSongs)
        if (songKey == s.key) song = &s;

    if (song && song->music && NxG::sound) {
        // Starts at volume 0 so that the one-second fade up to 0.8 begins from silence.
        NxG::sound->playMusic(Paths::musicPath(song->music), 0);
        if (NxG::sound->music) NxG::sound->music->fadeIn(1, 0, 0.8);
    }

    bgFade = make<NxSprite>(-200, -200);
    // The extra 30 percent makes up for the offset of -200: on a screen 1280 wide the backdrop is
    // 1664 wide and reaches x = 1464.
    bgFade->makeGraphic(rt::clampToInt(NxG::width * 1.3), rt::clampToInt(NxG::height * 1.3), 0xFFB3DFD8u);
    bgFade->set_alpha(0);
    add(bgFade);
    // The timers hold only a weak reference, so they neither keep a dropped box alive nor touch
    // one that is gone.
    std::weak_ptr<DialogueBox> weakSelf = selfAs<DialogueBox>();
    // Five ticks of 0.14 bring the alpha from 0 to 0.7 after 5 × 0.83 = 4.15 seconds; the minimum
    // absorbs rounding in the last step.
    make<NxTimer>()->start(
        0.83,
        [weakSelf](NxTimer*) {
            if (auto self = weakSelf.lock())
                self->bgFade->set_alpha(std::min<Float>(self->bgFade->alpha + 0.2 * 0.7, 0.7));
        },
        5);

    // Made even for a song without a table row, because update reads box->animation without a null
    // check.
    box = make<NxSprite>(-20, 45);
    if (song) {
        if (songKey == "roses" && NxG::sound) NxG::sound->play(Paths::sound("ANGRY_TEXT_BOX"));
        box->set_frames(Paths::sparrowFrames(song->atlas));
        // Must not loop: update waits for this animation to finish before it opens the
        // conversation.
        box->animation->addByPrefix("normalOpen", song->prefix, 24, false);
        box->animation->addByIndices("normal", song->prefix, rt::newArray<Int>({song->normalIndex}), "", 24);
        if (songKey == "thorns") {
            auto face = make<NxSprite>(320, 170, rt::Dynamic(Paths::imagePath("weeb/spiritFaceForward")));
            face->setGraphicSize(rt::clampToInt(face->width * 6));
            add(face);
        }
    }
    // A null list becomes an empty one, so the later size and front checks need no null test. This
    // also has to happen before the early return below.
    dialogueList = list ? list : rt::newArray<std::string>();
    // Without swagDialogue and a playing "normalOpen", update never sets dialogueOpened, so for
    // such a song it starts neither a line nor the ending, and finishThing is not called from
    // there.
    if (!song) return; // only the school songs have a box; nothing else is built

    // Both portraits start hidden. startDialogue reads that visibility to tell whether the speaker
    // has just changed and "enter" should play.
    auto portrait = [&](Float x, const char* atlas, const char* prefix) {
        auto sprite = make<NxSprite>(x, 40);
        sprite->set_frames(Paths::sparrowFrames(atlas));
        sprite->animation->addByPrefix("enter", prefix, 24, false);
        scaleWidth(*sprite, PlayState::daPixelZoom * 0.9);
        add(sprite);
        sprite->set_visible(false);
        return sprite;
    };
    portraitLeft = portrait(-20, "weeb/rivalPortrait", "Rival Portrait Enter");
    portraitRight = portrait(0, "weeb/bfPortrait", "Boyfriend portrait enter");

    box->animation->play(std::string("normalOpen"));
    scaleWidth(*box, PlayState::daPixelZoom * 0.9);
    add(box);
    box->screenCenter(NxAxes::X);
    portraitLeft->screenCenter(NxAxes::X);

    handSelect = make<NxSprite>(NxG::width * 0.9, NxG::height * 0.9,
                                rt::Dynamic(Paths::imagePath("weeb/pixelUI/hand_textbox")));
    add(handSelect);

    const Int fieldWidth = rt::clampToInt(NxG::width * 0.6);
    // The shadow sits 2 pixels right of and below the typed line at (240, 500), with the same
    // width and size so that both wrap alike.
    dropText = make<NxText>(242, 502, fieldWidth, std::string(), 32);
    dropText->set_font(std::string(kFont));
    dropText->set_color(0xFFD89494u);
    add(dropText);

    swagDialogue = make<NxTypeText>(240, 500, fieldWidth, "", 32);
    swagDialogue->set_font(std::string(kFont));
    swagDialogue->set_color(0xFF3F2021u);
    if (NxG::sound)
        swagDialogue->sounds = rt::newArray<Ref<NxSound>>({NxG::sound->load(Paths::sound("pixelText"), 0.6)});
    add(swagDialogue);

    // Kept out of the group on purpose of the flow: it is never added, so destroy has to release
    // it separately.
    dialogue = make<Alphabet>(0, 80, std::string(), false, true);
}

// The box of a song that has none and the unshown line are no members, so the group would not
// give their pooled points back.
void DialogueBox::destroy() {
    // A sprite found among the members is left to the base destroy, so it is not destroyed twice.
    // The search therefore has to run before the base call.
    for (const Ref<NxSprite>& spare : {box, Ref<NxSprite>(dialogue)})
        if (spare &&
            (!group || !group->members || std::ranges::find(*group->members, spare) == group->members->end()))
            spare->destroy();
    NxSpriteGroup::destroy();
}

// ---- frame update ----

void DialogueBox::update(Float elapsed) {
    // Repeated on each update because a "dad" line in startDialogue makes this portrait visible
    // again.
    if (portraitLeft && (songKey == "roses" || songKey == "thorns")) portraitLeft->set_visible(false);
    if (songKey == "thorns" && swagDialogue) {
        // Replaces the colours set in construct with white text on a black shadow for this song.
        swagDialogue->set_color(0xFFFFFFFFu);
        dropText->set_color(0xFF000000u);
    }
    // Copied before the base update advances the typed line, so the shadow can trail it by one
    // frame.
    if (dropText && swagDialogue) dropText->set_text(swagDialogue->text);

    // The current animation is tested first, since a box without art has none. Playing "normal"
    // changes the name, so this branch runs once per opening.
    if (box->animation->_curAnim && box->animation->get_name() == std::optional<std::string>("normalOpen") &&
        box->animation->get_finished()) {
        box->animation->play(std::string("normal"));
        dialogueOpened = true;
    }
    // A box whose art is missing or damaged has no opening to wait for: it opens at once.
    if (!dialogueOpened && swagDialogue && !box->animation->getByName("normalOpen")) dialogueOpened = true;
    // Runs the first line once; later lines come from the accept branch below.
    if (dialogueOpened && !dialogueStarted) {
        startDialogue();
        dialogueStarted = true;
    }

    if (dialogueStarted && acceptPressed && acceptPressed()) {
        if (dialogue) remove(dialogue);
        if (NxG::sound) NxG::sound->play(Paths::sound("clickText"), 0.8);
        // The line on screen stays at the front of the list until it is accepted, so a size of 1
        // means the last line is showing. With two lines, the first accept erases one and shows
        // the second; the next accept starts the ending.
        if (dialogueList->size() < 2) {
            if (!isEnding) startEnding();
        } else {
            // This shortens the very list the caller passed in, since construct keeps it without
            // copying.
            dialogueList->erase(dialogueList->begin());
            startDialogue();
        }
    }
    NxSpriteGroup::update(elapsed);
}

// ---- ending ----

void DialogueBox::startEnding() {
    // Callers test this flag first, so repeated accepts during the fade do not start a second set
    // of timers or a second finish.
    isEnding = true;
    // "roses" is left out because its table row starts no music. The fade lasts 2.2 seconds, so it
    // is still running when finishThing is called after 1.2.
    if ((songKey == "rival" || songKey == "thorns") && NxG::sound && NxG::sound->music)
        NxG::sound->music->fadeOut(2.2, 0);

    std::weak_ptr<DialogueBox> weakSelf = selfAs<DialogueBox>();
    make<NxTimer>()->start(
        0.2,
        [weakSelf](NxTimer*) {
            auto self = weakSelf.lock();
            if (!self) return;
            // Five steps of 0.2 take the box from 1 to 0 in one second, while the backdrop falls
            // from 0.7 in steps of 0.14 and reaches 0 on the same tick.
            self->box->set_alpha(std::max<Float>(self->box->alpha - 0.2, 0));
            self->bgFade->set_alpha(std::max<Float>(self->bgFade->alpha - 0.2 * 0.7, 0));
            self->portraitLeft->set_visible(false);
            self->portraitRight->set_visible(false);
            self->swagDialogue->set_alpha(std::max<Float>(self->swagDialogue->alpha - 0.2, 0));
            // Copied from the text instead of counted down separately, so line and shadow fade
            // together.
            self->dropText->set_alpha(self->swagDialogue->alpha);
        },
        5);
    // Fires 0.2 seconds after the last fade step at 5 × 0.2 = 1.0 seconds.
    make<NxTimer>()->start(1.2, [weakSelf](NxTimer*) {
        auto self = weakSelf.lock();
        if (!self) return;
        // The callback may drop the owner's last reference to the box: it runs from a local,
        // and the box is killed only while still held here.
        std::function<void()> finish = std::move(self->finishThing);
        // A moved-from std::function has an unspecified state, so it is cleared explicitly.
        self->finishThing = nullptr;
        if (finish) finish();
        self->kill();
    });
}

// ---- lines ----

DialogueBox::Line DialogueBox::parseLine(const std::string& line) {
    // Lines are expected to begin with a colon: ":dad:Hello" has colons at 0 and 4, giving the
    // speaker "dad" and, from index 3 + 2 = 5, the text "Hello". A line without a colon leaves the
    // speaker null.
    Line result;
    size_t length = 0;
    const size_t first = line.find(':');
    if (first != std::string::npos) {
        const size_t second = line.find(':', first + 1);
        // Without a second colon the whole rest is the speaker: ":dad" gives "dad" and an empty
        // text.
        result.speaker =
            line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        length = result.speaker->size();
    }
    // The 2 counts both colons. The minimum keeps the offset inside the line, because substr
    // throws when it starts past the end.
    const size_t from = std::min(line.size(), length + 2);
    result.text = rt::trim(std::string_view(line).substr(from));
    return result;
}

void DialogueBox::cleanDialog() {
    if (dialogueList->empty()) return;
    // Overwrites the front entry with its bare text, so it must run only once per line; a second
    // pass would parse the text as if it still carried its speaker.
    Line line = parseLine(dialogueList->front());
    curCharacter = line.speaker;
    dialogueList->front() = std::move(line.text);
}

void DialogueBox::startDialogue() {
    // Must come first: it strips the speaker from the front entry and sets curCharacter, both of
    // which are used below.
    cleanDialog();
    if (dialogueList->empty()) {
        // No line to show: the box closes as soon as it has opened, so the song still starts.
        if (!isEnding) startEnding();
        return;
    }
    swagDialogue->resetText(dialogueList->front());
    swagDialogue->start(0.04, true);
    // Any other speaker, or none, leaves the portraits as they are.
    if (curCharacter == std::optional<std::string>("bf")) {
        portraitLeft->set_visible(false);
        // Consecutive lines by the same speaker keep the portrait up without replaying "enter".
        if (!portraitRight->visible) {
            portraitRight->set_visible(true);
            portraitRight->animation->play(std::string("enter"));
        }
    } else if (curCharacter == std::optional<std::string>("dad")) {
        portraitRight->set_visible(false);
        if (!portraitLeft->visible) {
            portraitLeft->set_visible(true);
            portraitLeft->animation->play(std::string("enter"));
        }
    }
}

// Registers the sprites, the conversation state and the two line methods by name; finishThing,
// acceptPressed and parseLine are not registered here.
RT_REFLECT(DialogueBox, "DialogueBox", NxSpriteGroup) {
    r.field("box", &DialogueBox::box);
    r.field("curCharacter", &DialogueBox::curCharacter);
    r.field("dialogue", &DialogueBox::dialogue);
    r.field("dialogueList", &DialogueBox::dialogueList);
    r.field("swagDialogue", &DialogueBox::swagDialogue);
    r.field("dropText", &DialogueBox::dropText);
    r.field("portraitLeft", &DialogueBox::portraitLeft);
    r.field("portraitRight", &DialogueBox::portraitRight);
    r.field("handSelect", &DialogueBox::handSelect);
    r.field("bgFade", &DialogueBox::bgFade);
    r.field("dialogueOpened", &DialogueBox::dialogueOpened);
    r.field("dialogueStarted", &DialogueBox::dialogueStarted);
    r.field("isEnding", &DialogueBox::isEnding);
    r.method("cleanDialog", &DialogueBox::cleanDialog);
    r.method("startDialogue", &DialogueBox::startDialogue);
}
