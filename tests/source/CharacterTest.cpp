/*
 * Builds characters by name and compares their animations, flip, scale, offsets and dancing with
 * expected values. One table drives the broad check: a row per roster name, tried as opponent and
 * as player, with its animation lists put together from shared name sets. The narrower tests pose
 * a character with playAnim, move time on with update or a beat on with dance, and read back the
 * current animation and offset. Offsets are followed from a text line through the parser and the
 * file loader to the map that script code reaches by name. The tests rely on the fixture's 120 BPM
 * and antialiasing setting, except the offsets-file test, which brings its own small asset tree.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "nexus/math/NxPoint.h"
#include "runtime/Reflect.h"
#include "source/Character.h"
#include "source/PlayState.h"
#include "tests/source/AssetTree.h"
#include "tests/source/CharacterFixture.h"

namespace {

using Names = std::vector<std::string>;

// The order matters, since rows below take a prefix of this list: "bf-car" the first nine names
// (idle, four sings, four misses) and "bf-christmas" the first ten, which adds "hey". Inserting or
// moving a name among those ten changes what these rows expect.
const Names kBoyfriendSet = {"idle",       "singUP",       "singLEFT",      "singRIGHT",    "singDOWN",
                             "singUPmiss", "singLEFTmiss", "singRIGHTmiss", "singDOWNmiss", "hey",
                             "firstDeath", "deathLoop",    "deathConfirm",  "scared"};
const Names kSing = {"singUP", "singLEFT", "singRIGHT", "singDOWN"};
const Names kIdleSing = {"idle", "singUP", "singLEFT", "singRIGHT", "singDOWN"};
const Names kMisses = {"singUPmiss", "singLEFTmiss", "singRIGHTmiss", "singDOWNmiss"};
const Names kAlts = {"singUP-alt", "singDOWN-alt", "singLEFT-alt", "singRIGHT-alt"};
const Names kGirlfriendSet = {"cheer",     "singLEFT",   "singRIGHT", "singUP",   "singDOWN", "sad",
                              "danceLeft", "danceRight", "hairBlow",  "hairFall", "scared"};
const Names kSpeakerSet = {"singUP", "danceLeft", "danceRight", "sad"};
// Has neither "singLEFT" nor "singRIGHT", so a character with this set has no sides to exchange
// when it is the player.
const Names kDanceUp = {"singUP", "danceLeft", "danceRight"};
// The lead's sheets have no death frames: its death prefixes add nothing.
const Names kRiloVoca = {"danceLeft", "danceRight", "singUP", "singDOWN", "singLEFT", "singRIGHT"};

// The first list is taken by value, so the shared constant passed in stays as it is. Duplicates
// are kept, and a name given twice would fail the roster comparison, which counts names.
Names plus(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The scale a row expects: 1, 6 or PlayState::daPixelZoom. The test turns it into a number when it
// runs, so the table holds no copy of the zoom.
enum Scaled { NONE, SIX, ZOOM };

// What one roster name must look like once built. flipOpponent is flipX on the opponent's side,
// and the player's side expects the opposite. shrunk means the width is 100 less than the scaled
// frame width.
struct RosterCase {
    const char* name;
    const char* shown; // current animation right after construction
    bool flipOpponent;
    bool antialiasing; // with the setting on
    Scaled scaled;
    bool shrunk;
    Names animations;
};

// Rows stand in the order of Character::rosterNames(), which is compared as a sequence. The table
// copies the name lists while it is initialised, so those lists have to be defined above it in
// this file.
const std::vector<RosterCase> kRoster = {
    {"bf", "idle", true, true, NONE, false, kBoyfriendSet},
    {"bf-car", "idle", true, true, NONE, false, Names(kBoyfriendSet.begin(), kBoyfriendSet.begin() + 9)},
    {"bf-christmas", "idle", true, true, NONE, false,
     Names(kBoyfriendSet.begin(), kBoyfriendSet.begin() + 10)},
    {"bf-pixel", "idle", true, false, SIX, true, plus(kIdleSing, kMisses)},
    {"bf-pixel-dead",
     "firstDeath",
     true,
     false,
     SIX,
     false,
     {"singUP", "firstDeath", "deathLoop", "deathConfirm"}},
    {"bf-voca", "idle", true, true, NONE, false, kBoyfriendSet},
    {"carol", "danceRight", false, true, NONE, false, kSpeakerSet},
    {"dad", "idle", false, true, NONE, false, kIdleSing},
    {"gf", "danceRight", false, true, NONE, false, kGirlfriendSet},
    {"gf-car", "danceRight", false, true, NONE, false, kDanceUp},
    {"gf-christmas", "danceRight", false, true, NONE, false, kGirlfriendSet},
    {"gf-expo", "danceRight", false, true, NONE, false, kSpeakerSet},
    {"gf-pixel", "danceRight", false, false, ZOOM, false, kDanceUp},
    {"gf-voca", "danceRight", false, true, NONE, false, kSpeakerSet},
    {"invisible", "idle", false, true, NONE, false, kIdleSing},
    {"rilo", "danceRight", false, true, NONE, false,
     plus(kRiloVoca, {"singUPmiss", "singDOWNmiss", "singLEFTmiss", "singRIGHTmiss", "hey"})},
    {"rilo-mad", "idle", false, true, NONE, false, plus(kIdleSing, kAlts)},
    {"rilo-voca", "danceRight", false, true, NONE, false, kRiloVoca},
    {"mom", "idle", false, true, NONE, false, kIdleSing},
    {"mom-car", "idle", false, true, NONE, false, kIdleSing},
    {"monster", "idle", false, true, NONE, false, kIdleSing},
    {"monster-christmas", "idle", false, true, NONE, false, kIdleSing},
    {"parents-christmas", "idle", false, true, NONE, false, plus(kIdleSing, kAlts)},
    {"zeno", "idle", true, true, NONE, false, plus(kIdleSing, kMisses)},
    {"rival", "idle", false, false, SIX, false, kIdleSing},
    {"rival-angry", "idle", false, false, SIX, false, kIdleSing},
    {"spirit", "idle", false, false, SIX, false, kIdleSing},
    {"spooky", "danceRight", false, true, NONE, false, plus(kSing, {"danceLeft", "danceRight"})},
    {"clown", "idle", false, true, NONE, false, kIdleSing},
};

} // namespace

class CharacterTest : public CharacterFixture {};

TEST_F(CharacterTest, EveryRosterNameBuildsOnBothSidesFromThePack) {
    std::vector<std::string> tableNames;
    for (const RosterCase& c : kRoster)
        tableNames.emplace_back(c.name);
    // Stops the test at once when a character was added, removed or moved without its row, because
    // the checks below only visit names in the table.
    ASSERT_EQ(Character::rosterNames(), tableNames) << "the roster and its order";

    for (const RosterCase& c : kRoster) {
        for (const bool player : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (player ? " as player" : " as opponent"));
            auto character = make<Character>(100, 50, std::string(c.name), player);
            Names present = character->animation->getNameList();
            Names expected = c.animations;
            // Sorted on both sides, so the order in which animations were added does not matter,
            // while a missing, extra or doubled name still fails.
            std::sort(present.begin(), present.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(present, expected);
            for (const std::string& anim : c.animations)
                EXPECT_FALSE(framesOf(*character, anim).empty()) << anim << " found no frames";
            EXPECT_EQ(animName(*character), c.shown);
            // The player flip inverts whatever the row chose.
            EXPECT_EQ(character->flipX, c.flipOpponent != player);
            EXPECT_EQ(character->antialiasing, c.antialiasing);
            // The factor is worked out per row: "dad" gives 1, "spirit" 6 and "gf-pixel" the play
            // state's zoom.
            const Float factor = c.scaled == NONE ? 1 : c.scaled == SIX ? 6 : PlayState::daPixelZoom;
            EXPECT_NEAR(character->scale->x, factor, 0.05);
            // The absolute value keeps the expected width positive whatever the sign of the scale.
            const Float scaledWidth = std::abs(character->scale->x) * character->frameWidth;
            // For "bf-pixel" a frame w pixels wide must give 6w - 100; "spirit", with the same
            // scale but not shrunk, must give 6w. One pixel of rounding is allowed.
            EXPECT_NEAR(character->width, scaledWidth - (c.shrunk ? 100 : 0), 1);
        }
    }
}

TEST_F(CharacterTest, FramesByIndicesKeepTheListedOrderAndCount) {
    auto gf = make<Character>(0, 0, std::string("gf"));
    // The two dance halves are uneven, 16 and 15 frames, so lists that were exchanged or cut to
    // equal length show up here.
    EXPECT_EQ(framesOf(*gf, "danceLeft").size(), 16u);
    EXPECT_EQ(framesOf(*gf, "danceRight").size(), 15u);
    EXPECT_EQ(framesOf(*gf, "hairBlow").size(), 4u);
    auto spooky = make<Character>(0, 0, std::string("spooky"));
    EXPECT_EQ(framesOf(*spooky, "danceLeft").size(), 3u);
    EXPECT_EQ(spooky->animation->getByName("danceRight")->frameRate, 12);
}

TEST_F(CharacterTest, AnUnknownNameBuildsAnEmptyCharacterQuietly) {
    auto nobody = make<Character>(0, 0, std::string("nobody"), true);
    EXPECT_TRUE(nobody->animation->getNameList().empty());
    // animName gives "" when there is no current animation, so this also shows that construction
    // started none.
    EXPECT_EQ(animName(*nobody), "");
    EXPECT_EQ(nobody->offset->x, 0);
    EXPECT_EQ(nobody->offset->y, 0);
    // No current animation: not singing, not finished; update and dance do not fail.
    nobody->update(1);
    nobody->dance();
    EXPECT_EQ(nobody->holdTimer, 0);
}

TEST_F(CharacterTest, PlayerSideFlipAndSwap) {
    auto bfPlayer = make<Character>(0, 0, std::string("bf"), true);
    auto bfOpponent = make<Character>(0, 0, std::string("bf"), false);
    // The "bf" row is flipped as an opponent, and the player's side inverts that, so the player
    // faces unflipped.
    EXPECT_FALSE(bfPlayer->flipX);
    EXPECT_EQ(framesOf(*bfPlayer, "singLEFT"), framesOf(*bfOpponent, "singLEFT"))
        << "names with bf keep frames";

    // "zeno" first picks its player-side prefixes, then the common swap exchanges them again,
    // so the player ends with the opponent's lists.
    auto zenoPlayer = make<Character>(0, 0, std::string("zeno"), true);
    auto zenoOpponent = make<Character>(0, 0, std::string("zeno"), false);
    EXPECT_FALSE(zenoPlayer->flipX);
    for (const char* anim : {"singLEFT", "singRIGHT", "singLEFTmiss", "singRIGHTmiss"})
        EXPECT_EQ(framesOf(*zenoPlayer, anim), framesOf(*zenoOpponent, anim)) << anim;
    // Without this the equalities above would prove little: if left and right shared one list,
    // they would hold with or without a swap.
    EXPECT_NE(framesOf(*zenoOpponent, "singLEFT"), framesOf(*zenoOpponent, "singRIGHT"));

    // "dad" as the player swaps its side animations; it has no misses to swap.
    auto dadPlayer = make<Character>(0, 0, std::string("dad"), true);
    auto dadOpponent = make<Character>(0, 0, std::string("dad"), false);
    // The exchange is by content: the player's "singLEFT" holds the frames the opponent plays for
    // "singRIGHT", and the other way round.
    EXPECT_EQ(framesOf(*dadPlayer, "singLEFT"), framesOf(*dadOpponent, "singRIGHT"));
    EXPECT_EQ(framesOf(*dadPlayer, "singRIGHT"), framesOf(*dadOpponent, "singLEFT"));
    // A player without side animations skips the swap.
    auto gfCar = make<Character>(0, 0, std::string("gf-car"), true);
    EXPECT_EQ(animName(*gfCar), "danceRight");
}

TEST_F(CharacterTest, OpponentsReturnToDancingAfterTheHoldLimit) {
    struct Case {
        const char* name;
        Float steps;
        Float seconds; // at 120 BPM
    };
    // At 120 BPM a beat lasts 500 ms and a step 125 ms. "dad" holds for 6.1 steps, 762.5 ms, and
    // "mom" for 4 steps, 500 ms.
    for (const Case& c : {Case{"dad", 6.1, 0.7625}, Case{"mom", 4, 0.5}}) {
        SCOPED_TRACE(c.name);
        const Float limit = c.steps * Conductor::stepCrochet * 0.001;
        EXPECT_NEAR(limit, c.seconds, 1e-9);
        auto singer = make<Character>(0, 0, std::string(c.name));
        singer->playAnim("singUP");
        // Clears the timer, so that the next update alone decides how long the pose has been held.
        singer->holdTimer = 0;
        // 10 ms short of the limit, the pose must still stand.
        singer->update(limit - 0.01);
        EXPECT_EQ(animName(*singer), "singUP");
        // Reaching the limit exactly already triggers.
        singer->holdTimer = limit;
        // A step of zero adds no time, so the timer is compared at the limit itself and not just
        // past it.
        singer->update(0);
        EXPECT_EQ(animName(*singer), "idle");
        // The timer starts over on the return to idle, so the next pose gets its full hold time.
        EXPECT_EQ(singer->holdTimer, 0);
    }
    // The player's own rules replace this one.
    auto player = make<Character>(0, 0, std::string("mom"), true);
    player->playAnim("singUP");
    // Two seconds is four times the 0.5 s after which "mom" as an opponent goes back to idle.
    player->update(2);
    EXPECT_EQ(animName(*player), "singUP");
}

TEST_F(CharacterTest, GirlfriendDanceSidesAndHair) {
    auto gf = make<Character>(0, 0, std::string("gf"));
    // Construction ends on "danceRight" with danced set, so the first beat below goes left and the
    // second right.
    EXPECT_TRUE(gf->danced);
    gf->playAnim("singLEFT");
    gf->dance();
    EXPECT_EQ(animName(*gf), "danceLeft");
    gf->dance();
    EXPECT_EQ(animName(*gf), "danceRight");
    gf->playAnim("singUP"); // inverts the side the next dance would take
    gf->dance();
    // The last dance was to the right, so plain alternation would give "danceLeft" here; the
    // inversion by "singUP" makes it right again.
    EXPECT_EQ(animName(*gf), "danceRight");

    gf->playAnim("hairBlow");
    gf->dance();
    gf->dance();
    EXPECT_EQ(animName(*gf), "hairBlow") << "beats never cut hair off";

    gf->playAnim("hairFall");
    Int steps = 0;
    // At most 200 updates, about 3.3 s of game time, so an animation that never finishes fails the
    // test instead of hanging it.
    while (!gf->currentAnimFinished() && steps++ < 200)
        gf->update(1.0 / 60);
    EXPECT_EQ(animName(*gf), "hairFall");
    // The finished fall stays current until one more update, which then leaves it for
    // "danceRight".
    gf->update(1.0 / 60);
    EXPECT_EQ(animName(*gf), "danceRight");

    // Only "gf" itself is moved by its sing animations.
    auto christmas = make<Character>(0, 0, std::string("gf-christmas"));
    christmas->playAnim("singLEFT");
    christmas->dance();
    EXPECT_EQ(animName(*christmas), "danceLeft");
}

TEST_F(CharacterTest, DebugModeStopsDancingButNotPlaying) {
    auto dad = make<Character>(0, 0, std::string("dad"));
    dad->debugMode = true;
    dad->playAnim("singUP");
    dad->addOffset("singDOWN", 3, 4);
    // Has no effect in debug mode, so the pose under inspection is not replaced by a beat.
    dad->dance();
    EXPECT_EQ(animName(*dad), "singUP");
    dad->playAnim("singDOWN");
    EXPECT_EQ(animName(*dad), "singDOWN");
    EXPECT_EQ(dad->offset->x, 3);
    EXPECT_EQ(dad->offset->y, 4);
    // A name the character lacks keeps the animation but still sets the offset.
    dad->playAnim("singUP-alt");
    EXPECT_EQ(animName(*dad), "singDOWN");
    // "singUP-alt" has no offset entry, so the 3 set by "singDOWN" goes back to 0 although the
    // picture stays.
    EXPECT_EQ(dad->offset->x, 0);
}

TEST_F(CharacterTest, OffsetLinesReadAsIntegers) {
    struct Case {
        const char* line;
        const char* name;
        Int x, y;
    };
    // Fractions are cut (12.5 gives 12), hexadecimal is read with either case of x (0X1F gives
    // 31), and absent or non-numeric parts count 0. Fields after the third are ignored. Two spaces
    // enclose an empty field: "a  5 6" reads x from the empty one, y from 5, and drops the 6.
    // Spaces around the line are trimmed.
    const Case cases[] = {
        {"singUP -6 50", "singUP", -6, 50}, {"singUP 12.5", "singUP", 12, 0}, {"idle", "idle", 0, 0},
        {"x 0x10 0X1F", "x", 16, 31},       {"a b c d", "a", 0, 0},           {"a  5 6", "a", 0, 5},
        {"  pad 1 2  ", "pad", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto lines = Character::parseOffsets(c.line);
        // Asserted, not just expected, because the checks below index the first entry.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].name, c.name);
        EXPECT_EQ(lines[0].x, c.x);
        EXPECT_EQ(lines[0].y, c.y);
    }
}

TEST(CharacterOffsetsFile, ALaterLineReplacesAnEarlierOne) {
    AssetTree tree;
    const std::string path = "assets/shared/images/characters/testerOffsets.txt";
    tree.write(path, "idle 1 2\nsingUP 3 4\n\nidle 5 6\n");
    tree.list("shared", path, display::AssetType::TEXT);
    // A name outside the roster brings no offsets of its own, so the map holds just what the file
    // adds. The loader gets "tester" and finds "testerOffsets.txt".
    auto tester = make<Character>(0, 0, std::string("not in the roster"));
    tester->loadOffsetFile("tester");
    const auto xy = [&](const char* name) {
        const rt::Dynamic entry = tester->animOffsets.get(name);
        return std::vector<Float>{entry.at(0).toFloat(), entry.at(1).toFloat()};
    };
    EXPECT_EQ(xy("idle"), (std::vector<Float>{5, 6}));
    EXPECT_EQ(xy("singUP"), (std::vector<Float>{3, 4}));
    EXPECT_TRUE(tester->animOffsets.has("")) << "a blank line stores the empty name";
    // A missing file leaves the offsets alone.
    tester->loadOffsetFile("missing");
    // Three keys: "idle", "singUP" and the empty name. The second "idle" line replaced the first
    // instead of adding a fourth.
    EXPECT_EQ(tester->animOffsets.size(), 3u);
}

TEST_F(CharacterTest, CreatedByNameWithArguments) {
    Ref<rt::Object> made = rt::Reflect::create(
        "Character", {rt::Dynamic(10.0), rt::Dynamic(20.0), rt::Dynamic("dad"), rt::Dynamic(true)});
    auto dad = rt::cast<Character>(made);
    ASSERT_NE(dad, nullptr);
    EXPECT_EQ(dad->x, 10);
    EXPECT_EQ(dad->curCharacter, "dad");
    EXPECT_TRUE(dad->isPlayer);
    // Called with x alone, so y must come from the default, 0.
    rt::Reflect::callMethod(Ref<rt::Object>(dad), "addOffset", {rt::Dynamic("custom"), rt::Dynamic(7.0)});
    const rt::Dynamic offsets = rt::Reflect::getProperty(Ref<rt::Object>(dad), "animOffsets");
    EXPECT_EQ(offsets.get("custom").at(0).toFloat(), 7);
    EXPECT_EQ(offsets.get("custom").at(1).toFloat(), 0);
    // With no arguments the defaults apply: "bf" on the opponent's side.
    auto byDefault = rt::cast<Character>(rt::Reflect::create("Character", {}));
    ASSERT_NE(byDefault, nullptr);
    EXPECT_EQ(byDefault->curCharacter, "bf");
    EXPECT_FALSE(byDefault->isPlayer);
}

// The offsets map read by name is the character's own: a change to it, or a new map written
// by name, moves the next pose; parts that are not numbers count 0.
TEST_F(CharacterTest, OffsetsAreReadAndWrittenByName) {
    auto dad = make<Character>(0, 0, std::string("dad"));
    const Ref<rt::Object> object = dad;
    // Plays the animation again before reading, because a changed map reaches the sprite's offset
    // only with the next playAnim.
    const auto offsetAfter = [&](const char* anim) {
        dad->playAnim(anim);
        return std::vector<Float>{dad->offset->x, dad->offset->y};
    };
    // The map is changed through the returned value without being written back, so this works only
    // if the property hands out the character's own map. One number is a Float and one an Int;
    // both must be read.
    rt::Reflect::getProperty(object, "animOffsets").set("singUP", rt::Dynamic::array({Float(12), Int(-7)}));
    EXPECT_EQ(offsetAfter("singUP"), (std::vector<Float>{12, -7}));

    rt::Dynamic replaced = rt::Dynamic::map();
    replaced.set("singUP", rt::Dynamic::array({Int(3), Int(4)}));
    ASSERT_TRUE(rt::Reflect::setProperty(object, "animOffsets", replaced));
    // The written map is kept by reference, not copied. The later change made through "replaced"
    // relies on this to reach the character.
    EXPECT_TRUE(rt::Reflect::getProperty(object, "animOffsets").sameReference(replaced));
    EXPECT_EQ(offsetAfter("singUP"), (std::vector<Float>{3, 4}));
    EXPECT_EQ(offsetAfter("idle"), (std::vector<Float>{0, 0})) << "no entry";

    // The first part is not a number and the second is absent; both must count 0 and not keep the
    // earlier 3 and 4.
    replaced.set("singUP", rt::Dynamic::array({rt::Dynamic("x")}));
    EXPECT_EQ(offsetAfter("singUP"), (std::vector<Float>{0, 0}));
    ASSERT_TRUE(rt::Reflect::setProperty(object, "animOffsets", Int(5)));
    EXPECT_EQ(offsetAfter("singUP"), (std::vector<Float>{0, 0})) << "not a map";
    // The property holds the number 5 at this point, so addOffset has to put a new map in its
    // place before it can store the entry.
    dad->addOffset("singUP", 1, 2);
    EXPECT_EQ(offsetAfter("singUP"), (std::vector<Float>{1, 2})) << "a fresh map";
}
