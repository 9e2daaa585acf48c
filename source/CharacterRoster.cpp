// The character roster: one row per name, walked by Character::buildFromRoster.
//
// Sections: animation sets; fixed offsets; the roster table; the construction routine.

#include <initializer_list>

#include "nexus/animation/NxAnimation.h"
#include "nexus/animation/NxAnimationController.h"
#include "nexus/graphics/frames/NxAtlasFrames.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "source/Character.h"
#include "source/Paths.h"
#include "source/PlayState.h"

namespace {

// ---- animation sets ----

struct Anim {
    // The name that playAnim, dance() and the offsets use as their key; a name missing from a set
    // cannot be posed for that character.
    const char* name;
    // A trailing 0, as in "BF NOTE UP0", keeps the prefix from also fitting "BF NOTE UP MISS".
    const char* prefix;       // on the player's side when otherPrefix is set
    std::vector<Int> indices; // empty: every frame of the prefix
    bool loops = false;
    Int frameRate = 24;
    const char* otherPrefix = nullptr; // the opponent side's prefix, where it differs
};

// first..last, after the leading values.
std::vector<Int> run(std::initializer_list<Int> lead, Int first, Int last) {
    // run({30}, 0, 14) gives 30, 0, 1 and so on to 14, sixteen values; a last below first adds
    // nothing to the leading values.
    std::vector<Int> values(lead);
    for (Int i = first; i <= last; ++i)
        values.push_back(i);
    return values;
}

// Order matters here: the car and Christmas sets are cut from the front of this list by position,
// so a new entry belongs after "hey" unless those counts change too.
const std::vector<Anim> kBoyfriend = {
    {"idle", "BF idle dance", {}},
    {"singUP", "BF NOTE UP0", {}},
    {"singLEFT", "BF NOTE LEFT0", {}},
    {"singRIGHT", "BF NOTE RIGHT0", {}},
    {"singDOWN", "BF NOTE DOWN0", {}},
    {"singUPmiss", "BF NOTE UP MISS", {}},
    {"singLEFTmiss", "BF NOTE LEFT MISS", {}},
    {"singRIGHTmiss", "BF NOTE RIGHT MISS", {}},
    {"singDOWNmiss", "BF NOTE DOWN MISS", {}},
    {"hey", "BF HEY", {}},
    {"firstDeath", "BF dies", {}},
    {"deathLoop", "BF Dead Loop", {}},
    {"deathConfirm", "BF Dead confirm", {}},
    {"scared", "BF idle shaking", {}, true},
};
// The first nine entries, idle to singDOWNmiss, without "hey", the death animations or "scared".
// The copy relies on kBoyfriend being defined above it, since tables in one source file are
// initialized in order.
const std::vector<Anim> kBoyfriendCar(kBoyfriend.begin(), kBoyfriend.begin() + 9);
// One entry more than the car set: "hey" is the tenth.
const std::vector<Anim> kBoyfriendChristmas(kBoyfriend.begin(), kBoyfriend.begin() + 10);

// Has no death animations; those are in the set of the separate name bf-pixel-dead.
const std::vector<Anim> kBoyfriendPixel = {
    {"idle", "BF IDLE", {}},
    {"singUP", "BF UP NOTE", {}},
    {"singLEFT", "BF LEFT NOTE", {}},
    {"singRIGHT", "BF RIGHT NOTE", {}},
    {"singDOWN", "BF DOWN NOTE", {}},
    {"singUPmiss", "BF UP MISS", {}},
    {"singLEFTmiss", "BF LEFT MISS", {}},
    {"singRIGHTmiss", "BF RIGHT MISS", {}},
    {"singDOWNmiss", "BF DOWN MISS", {}},
};

// There is no idle here, so the row starts on firstDeath. singUP and firstDeath show the same
// frames.
const std::vector<Anim> kBoyfriendPixelDead = {
    {"singUP", "BF Dies pixel", {}},
    {"firstDeath", "BF Dies pixel", {}},
    {"deathLoop", "Retry Loop", {}},
    {"deathConfirm", "RETRY CONFIRM", {}},
};

// One dance is cut in two: danceLeft shows frame 30 and then 0 to 14, danceRight 15 to 29, and
// dance() alternates them. hairBlow loops and dance() will not interrupt it, so it lasts until
// another animation is played; hairFall runs once, after which update() takes gf back to
// danceRight.
const std::vector<Anim> kGirlfriend = {
    {"cheer", "GF Cheer", {}},
    {"singLEFT", "GF left note", {}},
    {"singRIGHT", "GF Right Note", {}},
    {"singUP", "GF Up Note", {}},
    {"singDOWN", "GF Down Note", {}},
    {"sad", "gf sad", run({}, 0, 12)},
    {"danceLeft", "GF Dancing Beat", run({30}, 0, 14)},
    {"danceRight", "GF Dancing Beat", run({}, 15, 29)},
    {"hairBlow", "GF Dancing Beat Hair blowing", run({}, 0, 3), true},
    {"hairFall", "GF Dancing Beat Hair Landing", run({}, 0, 11)},
    {"scared", "GF FEAR", {}, true},
};

// Shared by carol, gf-expo and gf-voca, each with its own atlas, so all three atlases need these
// frame names. singUP is a single still frame.
const std::vector<Anim> kSpeaker = {
    {"singUP", "GF Dancing Beat", {0}},
    {"danceLeft", "GF Dancing Beat", run({30}, 0, 14)},
    {"danceRight", "GF Dancing Beat", run({}, 15, 29)},
    {"sad", "gf sad", run({}, 0, 12)},
};

// The hair blows in all three animations, so there is no separate hair animation as in
// kGirlfriend.
const std::vector<Anim> kGirlfriendCar = {
    {"singUP", "GF Dancing Beat Hair blowing CAR", {0}},
    {"danceLeft", "GF Dancing Beat Hair blowing CAR", run({30}, 0, 14)},
    {"danceRight", "GF Dancing Beat Hair blowing CAR", run({}, 15, 29)},
};

const std::vector<Anim> kGirlfriendPixel = {
    {"singUP", "GF IDLE", {2}},
    {"danceLeft", "GF IDLE", run({30}, 0, 14)},
    {"danceRight", "GF IDLE", run({}, 15, 29)},
};

// Every pose loops, so none ends by itself; an opponent leaves a sing pose through the hold time
// in Character::update. The invisible row uses this set too, with offsets of its own.
const std::vector<Anim> kDad = {
    {"idle", "Dad idle dance", {}, true},           {"singUP", "Dad Sing Note UP", {}, true},
    {"singRIGHT", "Dad Sing Note RIGHT", {}, true}, {"singDOWN", "Dad Sing Note DOWN", {}, true},
    {"singLEFT", "Dad Sing Note LEFT", {}, true},
};

// Both dance halves have sixteen frames: 31 and 0 to 14, then 15 to 30. With no idle in the set,
// the name has to be among those that dance() alternates.
const std::vector<Anim> kRilo = {
    {"danceLeft", "Rilo idle dance", run({31}, 0, 14)},
    {"danceRight", "Rilo idle dance", run({}, 15, 30)},
    {"singUP", "Rilo Sing Note UP0", {}},
    {"singDOWN", "Rilo Sing Note DOWN0", {}},
    {"singLEFT", "Rilo Sing Note LEFT0", {}},
    {"singRIGHT", "Rilo Sing Note RIGHT0", {}},
    {"singUPmiss", "Rilo Sing Note UP MISS", {}},
    {"singDOWNmiss", "Rilo Sing Note DOWN MISS", {}},
    {"singLEFTmiss", "Rilo Sing Note LEFT MISS", {}},
    {"singRIGHTmiss", "Rilo Sing Note RIGHT MISS", {}},
    {"hey", "rilo hey", {}},
    {"firstDeath", "firstDeath", {}},
    {"deathLoop", "deathLoop", {}},
    {"deathConfirm", "deathConfirm", {}},
};

// The same dance split as kRilo, but without miss poses and "hey".
const std::vector<Anim> kRiloVoca = {
    {"danceLeft", "Rilo idle dance", run({31}, 0, 14)},
    {"danceRight", "Rilo idle dance", run({}, 15, 30)},
    {"singUP", "Rilo Sing Note UP0", {}},
    {"singDOWN", "Rilo Sing Note DOWN0", {}},
    {"singLEFT", "Rilo Sing Note LEFT0", {}},
    {"singRIGHT", "Rilo Sing Note RIGHT0", {}},
    {"firstDeath", "firstDeath", {}},
    {"deathLoop", "deathLoop", {}},
    {"deathConfirm", "deathConfirm", {}},
};

// Has an idle, so dance() plays that and does not alternate. The "-alt" names still begin with
// "sing", which is what makes update() count their hold time.
const std::vector<Anim> kRiloMad = {
    {"idle", "Rilo idle dance", {}},
    {"singUP", "Rilo Sing Note UP", {}},
    {"singDOWN", "Rilo Sing Note DOWN", {}},
    {"singLEFT", "Rilo Sing Note LEFT", {}},
    {"singRIGHT", "Rilo Sing Note RIGHT", {}},
    {"singUP-alt", "Rilo Scream Sing Note UP", {}},
    {"singDOWN-alt", "Rilo Scream Sing Note DOWN", {}},
    {"singLEFT-alt", "Rilo Scream Sing Note LEFT", {}},
    {"singRIGHT-alt", "Rilo Scream Sing Note RIGHT", {}},
};

// Word order tells two poses apart: "Mom Left Pose" is singLEFT, while "Mom Pose Left" is
// singRIGHT.
const std::vector<Anim> kMom = {
    {"idle", "Mom Idle", {}},          {"singUP", "Mom Up Pose", {}},      {"singDOWN", "MOM DOWN POSE", {}},
    {"singLEFT", "Mom Left Pose", {}}, {"singRIGHT", "Mom Pose Left", {}},
};

// Used by two rows with different atlases, so a prefix changed here has to exist in both.
const std::vector<Anim> kMonster = {
    {"idle", "monster idle", {}},
    {"singUP", "monster up note", {}},
    {"singDOWN", "monster down", {}},
    {"singLEFT", "Monster left note", {}},
    {"singRIGHT", "Monster Right note", {}},
};

// The plain poses take the frames marked Dad and the "-alt" poses those marked Mom, all from one
// atlas.
const std::vector<Anim> kParents = {
    {"idle", "Parent Christmas Idle", {}},          {"singUP", "Parent Up Note Dad", {}},
    {"singDOWN", "Parent Down Note Dad", {}},       {"singLEFT", "Parent Left Note Dad", {}},
    {"singRIGHT", "Parent Right Note Dad", {}},     {"singUP-alt", "Parent Up Note Mom", {}},
    {"singDOWN-alt", "Parent Down Note Mom", {}},   {"singLEFT-alt", "Parent Left Note Mom", {}},
    {"singRIGHT-alt", "Parent Right Note Mom", {}},
};

// The side poses name a second prefix: on the opponent's side singLEFT is built from "Zeno Note
// Right0" and singRIGHT from "Zeno NOTE LEFT0", and the misses change over the same way.
const std::vector<Anim> kZeno = {
    {"idle", "Zeno Idle Dance", {}, true},
    {"singUP", "zeno Up note0", {}},
    {"singDOWN", "Zeno Down Note0", {}},
    {"singLEFT", "Zeno NOTE LEFT0", {}, false, 24, "Zeno Note Right0"},
    {"singRIGHT", "Zeno Note Right0", {}, false, 24, "Zeno NOTE LEFT0"},
    {"singRIGHTmiss", "Zeno Note Right Miss", {}, false, 24, "Zeno NOTE LEFT miss"},
    {"singLEFTmiss", "Zeno NOTE LEFT miss", {}, false, 24, "Zeno Note Right Miss"},
    {"singUPmiss", "zeno Up note miss", {}, true},
    {"singDOWNmiss", "Zeno Down Note MISS", {}, true},
};

const std::vector<Anim> kRival = {
    {"idle", "Rival Idle", {}},          {"singUP", "RIVAL UP NOTE", {}},
    {"singLEFT", "RIVAL LEFT NOTE", {}}, {"singRIGHT", "RIVAL RIGHT NOTE", {}},
    {"singDOWN", "RIVAL DOWN NOTE", {}},
};

// Reads the same atlas as kRival; only the prefixes make it a different character.
const std::vector<Anim> kRivalAngry = {
    {"idle", "Angry Rival Idle", {}},          {"singUP", "Angry Rival UP NOTE", {}},
    {"singLEFT", "Angry Rival LEFT NOTE", {}}, {"singRIGHT", "Angry Rival RIGHT NOTE", {}},
    {"singDOWN", "Angry Rival DOWN NOTE", {}},
};

const std::vector<Anim> kSpirit = {
    {"idle", "idle spirit_", {}},     {"singUP", "up_", {}},
    {"singRIGHT", "right_", {}},      {"singLEFT", "left_", {}},
    {"singDOWN", "spirit down_", {}},
};

// At 12 frames a second the three frames of danceLeft last 0.25 s and the four of danceRight about
// 0.33 s. There is no idle, so dance() must alternate this name.
const std::vector<Anim> kSpooky = {
    {"singUP", "spooky UP NOTE", {}},
    {"singDOWN", "spooky DOWN note", {}},
    {"singLEFT", "note sing left", {}},
    {"singRIGHT", "spooky sing right", {}},
    {"danceLeft", "spooky dance idle", {0, 2, 6}, false, 12},
    {"danceRight", "spooky dance idle", {8, 10, 12, 14}, false, 12},
};

const std::vector<Anim> kClown = {
    {"idle", "Idle", {}, true},
    {"singUP", "Sing Up", {}, true},
    {"singRIGHT", "Sing Right", {}, true},
    {"singDOWN", "Sing Down", {}, true},
    {"singLEFT", "Sing Left", {}, true},
};

// ---- fixed offsets, in the order they are added ----

struct Offset {
    // Has to match an animation name of the set in the same row; playAnim looks the offset up by
    // that name.
    const char* name;
    Float x, y;
};

// singUP has no entry, and playAnim then draws it at 0, 0.
const std::vector<Offset> kSpeakerOffsets = {{"danceLeft", 0, 0}, {"danceRight", 0, 0}, {"sad", -2, -2}};
// Goes with kDad's animation names, in place of the offsets file that the dad row reads.
const std::vector<Offset> kInvisibleOffsets = {
    {"idle", 0, 0}, {"singUP", -6, 50}, {"singRIGHT", 0, 27}, {"singLEFT", -10, 10}, {"singDOWN", 0, -30}};
const std::vector<Offset> kRiloOffsets = {
    {"danceLeft", 0, 0},  {"danceRight", 0, 0},      {"hey", 53, 7},           {"singUP", 19, 51},
    {"singDOWN", 11, 0},  {"singUPmiss", 19, 51},    {"singDOWNmiss", 11, 0},  {"singRIGHT", -51, 1},
    {"singLEFT", 41, -1}, {"singRIGHTmiss", -53, 0}, {"singLEFTmiss", 42, -1}, {"firstDeath", 0, 0},
    {"deathLoop", 0, 0},  {"deathConfirm", 0, 0}};
// The same values as kRiloOffsets for the names both sets have.
const std::vector<Offset> kRiloVocaOffsets = {
    {"danceLeft", 0, 0},  {"danceRight", 0, 0},  {"singUP", 19, 51},
    {"singDOWN", 11, 0},  {"singRIGHT", -51, 1}, {"singLEFT", 41, -1},
    {"firstDeath", 0, 0}, {"deathLoop", 0, 0},   {"deathConfirm", 0, 0}};
const std::vector<Offset> kRiloMadOffsets = {
    {"idle", 0, 0},          {"singUP", 1, 0},        {"singDOWN", 11, 0},
    {"singLEFT", 38, 0},     {"singRIGHT", -23, 0},   {"singUP-alt", 10, 0},
    {"singDOWN-alt", 11, 0}, {"singLEFT-alt", 44, 0}, {"singRIGHT-alt", -22, 0}};
const std::vector<Offset> kClownOffsets = {{"idle", 0, 0},
                                           {"singUP", 108, 24},
                                           {"singRIGHT", 44, -64},
                                           {"singDOWN", 73, -47},
                                           {"singLEFT", 226, 30}};

// ---- the roster table ----

enum class Atlas { CHARACTER, CHARACTER_PACKER, PLAIN };
// SIX_FOLD multiplies the width by 6, ZOOM by PlayState::daPixelZoom as it stands when the
// character is built.
enum class Scale { NONE, SIX_FOLD, ZOOM };

// The table fills these fields by position, so a new field goes at the end, with a default, or
// every longer row shifts.
struct Row {
    const char* name;
    const char* atlasKey;
    Atlas atlas;
    const std::vector<Anim>* anims;
    // Points at a table above, which lives as long as the program; nothing is copied into the row.
    const std::vector<Offset>* fixedOffsets; // null: the name's offsets file
    // Played once the offsets are known; construct() then calls dance(), which may move on from it
    // at once, as rilo goes from danceLeft to danceRight.
    const char* firstAnim;
    Scale scale = Scale::NONE;
    // Decides whether the width being scaled is read before or after the first pose is played.
    bool scaleBeforePlay = false;
    bool shrinkHitbox = false; // width and height each 100 less
    bool antialiasingOff = false;
    // The facing before the side is considered: construct() inverts it for the player.
    bool flipX = false;
    const char* startBeforeOffsets = nullptr; // played on the controller before the file is read
    bool traceFrameCount = false;
};

// Fields left out keep their defaults, so the dad row has no scaling, flip or early start. A row
// whose set has danceLeft and danceRight but no idle also needs its name in one of the two name
// tests in Character.cpp, or dance() asks for "idle".
const std::vector<Row> kRoster = {
    {"bf", "BOYFRIEND", Atlas::CHARACTER, &kBoyfriend, nullptr, "idle", Scale::NONE, false, false, false,
     true, nullptr, true},
    {"bf-car", "bfCar", Atlas::CHARACTER, &kBoyfriendCar, nullptr, "idle", Scale::NONE, false, false, false,
     true},
    {"bf-christmas", "bfChristmas", Atlas::CHARACTER, &kBoyfriendChristmas, nullptr, "idle", Scale::NONE,
     false, false, false, true},
    {"bf-pixel", "bfPixel", Atlas::CHARACTER, &kBoyfriendPixel, nullptr, "idle", Scale::SIX_FOLD, true, true,
     true, true},
    {"bf-pixel-dead", "bfPixelsDEAD", Atlas::CHARACTER, &kBoyfriendPixelDead, nullptr, "firstDeath",
     Scale::SIX_FOLD, false, false, true, true, "firstDeath"},
    {"bf-voca", "voca_bf", Atlas::CHARACTER, &kBoyfriend, nullptr, "idle", Scale::NONE, false, false, false,
     true, nullptr, true},
    {"carol", "expo/carol_speaker", Atlas::PLAIN, &kSpeaker, &kSpeakerOffsets, "danceRight"},
    {"dad", "DAD_ASSETS", Atlas::CHARACTER, &kDad, nullptr, "idle"},
    {"gf", "GF_assets", Atlas::CHARACTER, &kGirlfriend, nullptr, "danceRight"},
    {"gf-car", "gfCar", Atlas::CHARACTER, &kGirlfriendCar, nullptr, "danceRight"},
    {"gf-christmas", "gfChristmas", Atlas::CHARACTER, &kGirlfriend, nullptr, "danceRight"},
    {"gf-expo", "expo/gf_rilo", Atlas::PLAIN, &kSpeaker, &kSpeakerOffsets, "danceRight"},
    {"gf-pixel", "gfPixel", Atlas::CHARACTER, &kGirlfriendPixel, nullptr, "danceRight", Scale::ZOOM, false,
     false, true},
    {"gf-voca", "expo/voca/voca_gf", Atlas::PLAIN, &kSpeaker, &kSpeakerOffsets, "danceRight"},
    {"invisible", "lmao", Atlas::PLAIN, &kDad, &kInvisibleOffsets, "idle"},
    {"rilo", "tn_rilo_assets", Atlas::CHARACTER, &kRilo, &kRiloOffsets, "danceLeft"},
    {"rilo-mad", "tn_rilo_mad", Atlas::CHARACTER, &kRiloMad, &kRiloMadOffsets, "idle"},
    {"rilo-voca", "voca_rilo", Atlas::CHARACTER, &kRiloVoca, &kRiloVocaOffsets, "danceLeft"},
    {"mom", "Mom_Assets", Atlas::CHARACTER, &kMom, nullptr, "idle"},
    {"mom-car", "momCar", Atlas::CHARACTER, &kMom, nullptr, "idle"},
    {"monster", "Monster_Assets", Atlas::CHARACTER, &kMonster, nullptr, "idle"},
    {"monster-christmas", "monsterChristmas", Atlas::CHARACTER, &kMonster, nullptr, "idle"},
    {"parents-christmas", "mom_dad_christmas_assets", Atlas::CHARACTER, &kParents, nullptr, "idle"},
    {"zeno", "Zeno_TVR_assetss", Atlas::CHARACTER, &kZeno, nullptr, "idle", Scale::NONE, false, false, false,
     true},
    {"rival", "rival", Atlas::CHARACTER, &kRival, nullptr, "idle", Scale::SIX_FOLD, false, false, true},
    {"rival-angry", "rival", Atlas::CHARACTER, &kRivalAngry, nullptr, "idle", Scale::SIX_FOLD, false, false,
     true},
    {"spirit", "spirit", Atlas::CHARACTER_PACKER, &kSpirit, nullptr, "idle", Scale::SIX_FOLD, true, false,
     true},
    {"spooky", "spooky_duo_assets", Atlas::CHARACTER, &kSpooky, nullptr, "danceRight"},
    {"clown", "clown_rilo_assets", Atlas::CHARACTER, &kClown, &kClownOffsets, "idle"},
};

} // namespace

// ---- the construction routine ----

const std::vector<std::string>& Character::rosterNames() {
    // Filled on the first call and kept, so the returned reference stays valid and later calls
    // cost nothing.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const Row& row : kRoster)
            list.emplace_back(row.name);
        return list;
    }();
    return names;
}

// Works in a fixed order: frames, animations, offsets, first pose with scaling, then hitbox,
// antialiasing and flip. Each stage uses what an earlier one set up, and construct() adjusts the
// result for the player's side afterwards.
void Character::buildFromRoster() {
    const Row* row = nullptr;
    for (const Row& candidate : kRoster)
        if (curCharacter == candidate.name) {
            // The first row with the name wins, so a second row of the same name would have no
            // effect.
            row = &candidate;
            break;
        }
    // An unknown name leaves the sprite without frames, animations or offsets, and nothing is
    // traced.
    if (!row) return;

    Ref<NxAtlasFrames> atlas;
    switch (row->atlas) {
    case Atlas::CHARACTER:
        atlas = Paths::sparrowFrames(row->atlasKey, std::string("shared"), true);
        break;
    case Atlas::CHARACTER_PACKER:
        atlas = Paths::packerFrames(row->atlasKey, std::string("shared"), true);
        break;
    case Atlas::PLAIN:
        atlas = Paths::sparrowFrames(row->atlasKey);
        break;
    }
    // A missing atlas is traced and ends the build, so neither animations nor offsets are added.
    if (!atlas) {
        TRACE("no atlas \"", row->atlasKey, "\" for the character \"", curCharacter, "\"");
        return;
    }
    // Has to precede the loop below, because prefixes and indices are looked up among the sprite's
    // frames.
    set_frames(atlas);
    if (row->traceFrameCount && atlas->frames) TRACE(atlas->frames->size());

    for (const Anim& a : *row->anims) {
        // The opponent's prefix is taken only off the player's side and only where one is given;
        // otherwise both sides share the first.
        const char* prefix = !isPlayer && a.otherPrefix ? a.otherPrefix : a.prefix;
        if (a.indices.empty())
            animation->addByPrefix(a.name, prefix, a.frameRate, a.loops);
        else
            animation->addByIndices(a.name, prefix, rt::newArray<Int>(a.indices), "", a.frameRate, a.loops);
    }

    // Goes to the controller directly, since no offsets are loaded yet; the later playAnim applies
    // them. In this table only bf-pixel-dead asks for it.
    if (row->startBeforeOffsets) animation->play(std::string(row->startBeforeOffsets));
    // Either source must be read before playAnim below, which takes its offset from animOffsets.
    if (row->fixedOffsets) {
        for (const Offset& o : *row->fixedOffsets)
            addOffset(o.name, o.x, o.y);
    } else {
        // The file is chosen by character name and not by animation set, so mom and mom-car share
        // kMom but read separate files.
        loadOffsetFile(curCharacter);
    }

    auto applyScale = [&] {
        // Both calls below rule out NONE, so whatever is not ZOOM here is SIX_FOLD.
        const Float factor = row->scale == Scale::ZOOM ? PlayState::daPixelZoom : 6;
        // A width of 100 becomes 600 at six-fold; the hitbox is then updated to the new size.
        setGraphicSize(rt::clampToInt(width * factor));
        updateHitbox();
    };
    if (row->scale != Scale::NONE && row->scaleBeforePlay) applyScale();
    // Plays through playAnim, not the controller, so the first pose gets its offset.
    playAnim(row->firstAnim);
    if (row->scale != Scale::NONE && !row->scaleBeforePlay) applyScale();
    // Must follow the scaling, which starts from width: 200 gives 1200 and then 1100, while
    // shrinking first would give 600.
    if (row->shrinkHitbox) {
        set_width(width - 100);
        set_height(height - 100);
    }
    // Overrides the saved setting that construct() applied before this ran.
    if (row->antialiasingOff) set_antialiasing(false);
    if (row->flipX) set_flipX(true);
}
