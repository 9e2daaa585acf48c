/*
 * Builds a singing sprite from a name and a side, then drives its poses. Construction stores both,
 * lets the roster row load frames, animations and offsets, takes a first dance step and mirrors
 * the sprite for the player's side. Later poses started here go through playAnim, which applies
 * the draw offset held in animOffsets. While an opponent sings, update() times the pose and then
 * calls dance(), which picks between an idle and an alternating left and right step.
 */
#include "source/Character.h"

#include "nexus/NxG.h"
#include "nexus/animation/NxAnimation.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/math/NxPoint.h"
#include "nexus/util/NxSave.h"
#include "runtime/Numbers.h"
#include "source/Conductor.h"
#include "source/CoolUtil.h"
#include "source/Paths.h"

namespace {
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool isGirlfriendFamily(const std::string& name) {
    return name == "gf" || name == "gf-car" || name == "gf-christmas" || name == "gf-pixel" ||
           name == "gf-expo" || name == "gf-voca" || name == "carol";
}

bool alternatesWithoutHair(const std::string& name) {
    return name == "rilo" || name == "rilo-voca" || name == "spooky";
}
} // namespace

void Character::construct(Float x, Float y, const std::optional<std::string>& character, Bool player) {
    NxSprite::construct(x, y);
    animOffsets = rt::Dynamic::map();
    curCharacter = character.value_or("bf");
    isPlayer = player;
    // Set before the roster row runs, because a row with antialiasingOff turns it off again.
    if (NxG::save && NxG::save->data.get("antialiasing").toBool()) set_antialiasing(true);

    // Needs curCharacter and isPlayer in place: the row is found by name, and some prefixes depend
    // on the side.
    buildFromRoster();
    dance();

    if (isPlayer) {
        // Inverts what the row chose: bf goes from true to false, dad from false to true.
        set_flipX(!flipX);
        // Names starting with "bf" are drawn facing the player's way already.
        if (!startsWith(curCharacter, "bf")) {
            // Mirroring makes a left pose look right, so the frames change places while names and
            // offsets stay.
            swapFrames("singLEFT", "singRIGHT");
            if (animation->getByName("singRIGHTmiss")) swapFrames("singRIGHTmiss", "singLEFTmiss");
        }
    }
}

void Character::swapFrames(const std::string& a, const std::string& b) {
    Ref<NxAnimation> first = animation->getByName(a);
    Ref<NxAnimation> second = animation->getByName(b);
    if (!first || !second) return; // a side without both animations keeps what it has
    std::swap(first->frames, second->frames);
}

namespace {
// Split at every single space; further fields than three are ignored.
Character::OffsetLine parseOffsetLine(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    // Runs at least once, so fields[0] exists even for an empty line. "singUP 19 51" gives x 19
    // and y 51; a second space after the name makes an empty field, so x is 0 and y is 19.
    while (fields.size() < 3) {
        const size_t space = line.find(' ', start);
        fields.push_back(line.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    Character::OffsetLine entry;
    entry.name = fields[0];
    if (fields.size() > 1) entry.x = rt::parseInt(fields[1]).value_or(0);
    if (fields.size() > 2) entry.y = rt::parseInt(fields[2]).value_or(0);
    return entry;
}
} // namespace

std::vector<Character::OffsetLine> Character::parseOffsets(const std::string& text) {
    std::vector<OffsetLine> result;
    for (const std::string& line : CoolUtil::textLines(text))
        result.push_back(parseOffsetLine(line));
    return result;
}

void Character::loadOffsetFile(const std::string& character) {
    const std::string path =
        Paths::getPath("images/characters/" + character + "Offsets.txt", display::AssetType::TEXT, "shared");
    for (const std::string& line : CoolUtil::coolTextFile(path)) {
        const OffsetLine entry = parseOffsetLine(line);
        addOffset(entry.name, entry.x, entry.y);
    }
}

void Character::addOffset(const std::string& name, Float x, Float y) {
    // Code by name may have put something else in its place.
    if (!animOffsets.isMap() && !animOffsets.isRecord()) animOffsets = rt::Dynamic::map();
    animOffsets.set(name, rt::Dynamic::array({x, y}));
}

std::string Character::currentAnimName() const {
    if (!animation || !animation->_curAnim) return "";
    return animation->get_name().value_or("");
}

Bool Character::currentAnimFinished() const {
    return animation && animation->_curAnim && animation->get_finished();
}

void Character::playAnim(const std::string& animName, Bool force, Bool reversed, Int frame) {
    animation->play(animName, force, reversed, frame);
    // A missing entry, or a part of one that is not a number, counts 0.
    const rt::Dynamic entry = animOffsets.get(animName);
    const auto part = [&entry](size_t i) {
        const rt::Dynamic v = entry.isArray() ? entry.at(i) : rt::Dynamic();
        return v.isNumber() ? v.toFloat() : 0.0;
    };
    offset->set(part(0), part(1));

    // Decides where dance() goes on: singLEFT leaves danced true, so the next step is danceLeft;
    // singUP or singDOWN flips it, so the step before the pose is repeated.
    if (curCharacter == "gf") {
        if (animName == "singLEFT")
            danced = true;
        else if (animName == "singRIGHT")
            danced = false;
        if (animName == "singUP" || animName == "singDOWN") danced = !danced;
    }
}

void Character::dance(Bool forced) {
    if (debugMode) return;
    if (isGirlfriendFamily(curCharacter) || alternatesWithoutHair(curCharacter)) {
        // A hair animation is never cut off by the beat.
        if (isGirlfriendFamily(curCharacter) && startsWith(currentAnimName(), "hair")) return;
        // Flipped before use, so a new character, with danced false, starts on danceRight.
        danced = !danced;
        playAnim(danced ? "danceRight" : "danceLeft");
    } else {
        playAnim("idle", forced);
    }
}

void Character::update(Float elapsed) {
    if (!isPlayer) {
        // playAnim leaves holdTimer alone, so successive sing poses add up until the limit or
        // until a caller resets it.
        if (startsWith(currentAnimName(), "sing")) holdTimer += elapsed;
        const Float steps = curCharacter == "dad" ? 6.1 : 4;
        // Milliseconds per step become seconds: at a stepCrochet of 125 the limit is 0.5 s, or
        // 0.7625 s for dad.
        if (holdTimer >= steps * Conductor::stepCrochet * 0.001) {
            dance();
            holdTimer = 0;
        }
    }
    // Calls playAnim directly because dance() returns early while a hair animation is current.
    if (curCharacter == "gf" && currentAnimName() == "hairFall" && currentAnimFinished())
        playAnim("danceRight");
    NxSprite::update(elapsed);
}

// The defaults repeat those declared in Character.h, so the two must change together.
RT_REFLECT(Character, "Character", NxSprite) {
    r.field("animOffsets", &Character::animOffsets);
    r.field("debugMode", &Character::debugMode);
    r.field("isPlayer", &Character::isPlayer);
    r.field("curCharacter", &Character::curCharacter);
    r.field("holdTimer", &Character::holdTimer);
    r.field("danced", &Character::danced);
    r.method("loadOffsetFile", &Character::loadOffsetFile);
    r.method("update", &Character::update);
    r.method("dance", &Character::dance, rt::defaults(false));
    r.method("playAnim", &Character::playAnim, rt::defaults(false, false, 0));
    r.method("addOffset", &Character::addOffset, rt::defaults(0.0, 0.0));
    r.factoryWith<Float, Float, std::optional<std::string>, Bool>(
        rt::defaults(0.0, 0.0, std::nullopt, false));
}
