// The free-play row and the story menu's sprites over the generated pack: the row's members,
// marker and look, the title's glide and flash under hostile settings and frame times, and the
// figures' table, facing and hiding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "nexus/NxG.h"
#include "nexus/graphics/NxGraphic.h"
#include "nexus/math/NxPoint.h"
#include "runtime/Reflect.h"
#include "source/FreeplayObj.h"
#include "source/MenuCharacter.h"
#include "source/MenuItem.h"
#include "tests/source/CharacterFixture.h"

namespace {

class MenuSpritesTest : public CharacterFixture {
protected:
    // Read when the fixture is constructed, before SetUp changes it, so TearDown can put back the
    // value the test started with.
    Float oldElapsed = NxG::elapsed;

    // Fixes the frame time and the two settings that the title's glide and flash depend on, so the
    // numbers below hold on each run. Tests that need other values overwrite them afterwards.
    void SetUp() override {
        CharacterFixture::SetUp();
        NxG::elapsed = 1.0 / 60;
        NxG::save->data.set("fpsCap", Int(60));
        NxG::save->data.set("flashing", true);
    }
    void TearDown() override {
        NxG::elapsed = oldElapsed;
        CharacterFixture::TearDown();
    }

    // Compares the pointers, so a sprite that merely looks the same does not count as a member.
    static bool isMember(const NxSpriteGroup& group, const Ref<NxSprite>& sprite) {
        const auto& members = *group.group->members;
        return std::find(members.begin(), members.end(), sprite) != members.end();
    }
    // Drops the alpha byte, so 0xFF33FFFF compares equal to the cyan below.
    static std::uint32_t rgb(const NxSprite& sprite) { return sprite.color & 0xFFFFFFu; }
};

constexpr std::uint32_t kCyan = 0x33FFFF, kWhite = 0xFFFFFF;

} // namespace

// ---- the free-play row ----

TEST_F(MenuSpritesTest, OnlyTheFourExactTitlesCarryTheMarker) {
    struct Case {
        std::optional<std::string> title;
        bool marked;
    };
    // The title is compared as it stands: a small first letter or a trailing blank loses the
    // marker, and a null title is allowed and shows as empty text.
    for (const Case& c : {Case{"Veggie", true}, Case{"Vanish", true}, Case{"Vude", false},
                          Case{"veggie", false}, Case{"SIU ", false}, Case{std::nullopt, false}}) {
        SCOPED_TRACE(c.title.value_or("(null)"));
        auto row = make<FreeplayObj>(10, 60, c.title);
        EXPECT_EQ(row->scoreText->text, "") << "empty until the first update";
        row->update(1.0 / 60);
        EXPECT_EQ(row->scoreText->text, "Highscore: 0");
        EXPECT_EQ(row->songText->text, c.title.value_or(""));
        EXPECT_EQ(isMember(*row, row->copyright), c.marked);
        // The marker is a fourth member, added to the group for marked titles; a row without it
        // has three, not a hidden fourth.
        EXPECT_EQ(row->group->length, c.marked ? 4 : 3);
        if (c.marked) {
            EXPECT_EQ(row->copyright->text, " / Copyrighted Song");
            EXPECT_DOUBLE_EQ(row->copyright->x, row->scoreText->x + 145);
            EXPECT_DOUBLE_EQ(row->copyright->y, row->scoreText->y);
        }
    }
}

TEST_F(MenuSpritesTest, RowLayoutFollowsTheBrickAndMovesAsAWhole) {
    auto row = make<FreeplayObj>(50, 180, std::string("Vude"));
    EXPECT_DOUBLE_EQ(row->x, 0) << "the group stays at the origin";
    // The texts are placed from the brick's coordinates given to the constructor, 50 + 115 = 165
    // across and 180 + 9 = 189 down, not from the group's own position.
    EXPECT_DOUBLE_EQ(row->songText->x, 50 + 115);
    EXPECT_DOUBLE_EQ(row->songText->y, 180 + 9);
    EXPECT_DOUBLE_EQ(row->scoreText->x, 50 + 125);
    EXPECT_DOUBLE_EQ(row->scoreText->y, 180 + 49);
    EXPECT_DOUBLE_EQ(row->getX(), row->bg->x + row->bg->width / 2);

    const Float x = row->getX(), y = row->getY();
    // Setting the group's x moves the members by the difference: 0 to −200 shifts the song text
    // from 165 to −35, while the heights stay.
    row->set_x(row->x - 200);
    EXPECT_DOUBLE_EQ(row->getX(), x - 200);
    EXPECT_DOUBLE_EQ(row->getY(), y);
    EXPECT_DOUBLE_EQ(row->songText->x, 50 + 115 - 200);
}

TEST_F(MenuSpritesTest, SelectionTakesEffectAtTheNextUpdate) {
    auto row = make<FreeplayObj>(10, 60, std::string("Vude"));
    const Float hitboxOffsetX = row->bg->offset->x;
    EXPECT_EQ(animName(*row->bg), "") << "the atlas's first frame, nothing played";

    // The flag is a plain field: setting it changes nothing until update reads it and plays the
    // matching animation with that animation's own offset. Both directions are checked before and
    // after an update.
    row->isSelected = true;
    EXPECT_DOUBLE_EQ(row->bg->offset->x, hitboxOffsetX);
    row->update(1.0 / 60);
    EXPECT_EQ(animName(*row->bg), "selected");
    EXPECT_DOUBLE_EQ(row->bg->offset->x, 160);
    EXPECT_DOUBLE_EQ(row->bg->offset->y, 80);

    row->isSelected = false;
    EXPECT_EQ(animName(*row->bg), "selected");
    row->update(1.0 / 60);
    EXPECT_EQ(animName(*row->bg), "normal");
    EXPECT_DOUBLE_EQ(row->bg->offset->x, 94.5);
    EXPECT_DOUBLE_EQ(row->bg->offset->y, 21.95);
}

// ---- the week title ----

TEST_F(MenuSpritesTest, FlashPeriodFollowsTheFrameTimeAndIsNeverZero) {
    struct Case {
        Float elapsed;
        Int period;
    };
    // The period is a tenth of the frame rate, rounded: 144 / 10 = 14.4 gives 14 and 165 / 10 =
    // 16.5 gives 17. Half a second gives 0.2, which rounds to 0 and is raised to 1. A frame time
    // of 0, NaN or nearly 0 yields no usable rate and also gives 1, so the period can serve as a
    // divisor.
    for (const Case& c : {Case{1.0 / 60, 6}, Case{1.0 / 120, 12}, Case{1.0 / 144, 14}, Case{1.0 / 165, 17},
                          Case{0.5, 1}, Case{0, 1}, Case{NAN, 1}, Case{1e-20, 1}}) {
        SCOPED_TRACE(c.elapsed);
        // Has to come before the item is made, as the period is checked with no update in between.
        NxG::elapsed = c.elapsed;
        EXPECT_EQ(make<MenuItem>(0, 0, 1)->fakeFramerate, c.period);
    }
}

TEST_F(MenuSpritesTest, TitleGlidesToItsSlotAndHostileCapsStayFinite) {
    auto item = make<MenuItem>(0, 466, 1);
    item->update(1.0 / 60);
    // At a cap of 60 one update covers 0.17 of the way to the slot: 466 + (480 − 466) × 0.17 =
    // 468.38.
    EXPECT_NEAR(item->y, 468.38, 1e-9);
    EXPECT_DOUBLE_EQ(item->week->y, item->y) << "the image moves with the group";

    // Slots lie 120 apart starting at 480, so slot 2 is at 2 × 120 + 480 = 720. Four hundred
    // updates leave a remainder far below the tolerance.
    item->targetY = 2;
    for (int i = 0; i < 400; ++i)
        item->update(1.0 / 60);
    EXPECT_NEAR(item->y, 720, 1e-6);

    // A cap of 0, none, a negative or a tiny one, with a frame time of half a second.
    for (const rt::Dynamic& cap :
         {rt::Dynamic(Int(0)), rt::Dynamic(), rt::Dynamic(Int(-30)), rt::Dynamic(0.001),
          rt::Dynamic(Float(NAN)), rt::Dynamic(std::string("fast"))}) {
        SCOPED_TRACE(cap.toString());
        NxG::save->data.set("fpsCap", cap);
        NxG::elapsed = 0.5;
        auto hostile = make<MenuItem>(0, 466, 0);
        hostile->startFlashing();
        // An update that moved by more than twice the remaining distance would end farther away
        // each time and grow without limit, so a thousand of them show whether the step is bounded
        // for each cap.
        for (int i = 0; i < 1000; ++i)
            hostile->update(0.5);
        EXPECT_TRUE(std::isfinite(hostile->y));
        EXPECT_NEAR(hostile->y, 480, 1e-6);
    }
}

TEST_F(MenuSpritesTest, FlashPatternWithFlashingOnAndOff) {
    auto on = make<MenuItem>(0, 466, 1);
    on->startFlashing();
    std::string seen;
    for (int i = 0; i < 14; ++i) {
        on->update(1.0 / 60);
        seen += rgb(*on->week) == kCyan ? 'c' : rgb(*on->week) == kWhite ? 'w' : '?';
    }
    // The period is 6 at this frame time. Counting updates from 1, those whose remainder by 6 is
    // 3, 4 or 5 are cyan and the rest white: 1 and 2 white, 3 to 5 cyan, 6 to 8 white, and so on.
    EXPECT_EQ(seen, "wwcccwwwcccwww");

    NxG::save->data.set("flashing", false);
    auto off = make<MenuItem>(0, 466, 1);
    // A colour that is neither white nor cyan, so an update that leaves the image alone shows as a
    // dash.
    off->week->set_color(0xFF123456u);
    off->startFlashing();
    seen.clear();
    for (int i = 0; i < 10; ++i) {
        off->update(1.0 / 60);
        seen += rgb(*off->week) == kCyan ? 'c' : rgb(*off->week) == kWhite ? 'w' : '-';
    }
    EXPECT_EQ(seen, "--cccccccc") << "cyan for good from the third update";

    // This one never starts flashing, so its colour must outlast the updates that would otherwise
    // have turned it cyan.
    auto idle = make<MenuItem>(0, 466, 1);
    idle->week->set_color(0xFF123456u);
    for (int i = 0; i < 10; ++i)
        idle->update(1.0 / 60);
    EXPECT_EQ(rgb(*idle->week), 0x123456u) << "never recoloured while flashing is off";
}

TEST_F(MenuSpritesTest, TitleWithoutWeekLoadsWeekZeroAndIsMadeByName) {
    // Made through reflection with a position and no week, which then defaults to 0.
    auto item = std::dynamic_pointer_cast<MenuItem>(rt::Reflect::create("MenuItem", {0.0, 0.0}));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->week->graphic);
    EXPECT_NE(item->week->graphic->key.value_or("").find("storymenu/week0.png"), std::string::npos);
    // The week image is the group's single member.
    EXPECT_EQ(item->group->length, 1);
}

// ---- the figures ----

TEST_F(MenuSpritesTest, FacingIsRelativeToTheFiguresOwn) {
    for (bool base : {true, false}) {
        auto figure = make<MenuCharacter>(0, 100, 0.5, base);
        for (const auto& [name, setting] : MenuCharacter::settings()) {
            SCOPED_TRACE(name);
            figure->setCharacter(name);
            const bool facesRight = name == "bf" || name == "gf" || name == "zeno";
            // The flip depends on the figure's own facing and the one asked for: "bf" is unflipped
            // when the last constructor argument is true and flipped when it is false. Going
            // through the whole table on one figure also shows that no flip carries over from the
            // name before.
            EXPECT_EQ(figure->flipX, base ? !facesRight : facesRight);
            EXPECT_EQ(animName(*figure), name);
            EXPECT_DOUBLE_EQ(figure->offset->x, setting->x);
            EXPECT_DOUBLE_EQ(figure->offset->y, setting->y);
        }
    }
    // The loop checks whatever the table holds, so a lost entry would go unnoticed without this
    // count.
    EXPECT_EQ(MenuCharacter::settings().size(), 8u);
}

TEST_F(MenuSpritesTest, EmptyOrUnknownNameHidesAndChangesNothingElse) {
    auto figure = make<MenuCharacter>(450, 25, 0.9, true);
    EXPECT_TRUE(figure->visible) << "made visible";
    figure->setCharacter("gf");
    const Float scale = figure->scale->x;
    const Float offset = figure->offset->x;
    // Choosing the same figure twice must set the scale from its base value; multiplying the
    // current one would shrink or grow it with each call.
    figure->setCharacter("gf");
    EXPECT_DOUBLE_EQ(figure->scale->x, scale) << "repeated calls do not compound";

    for (const char* name : {"", "nobody"}) {
        SCOPED_TRACE(name);
        figure->setCharacter(name);
        EXPECT_FALSE(figure->visible);
        EXPECT_EQ(animName(*figure), "gf");
        EXPECT_DOUBLE_EQ(figure->offset->x, offset);
        EXPECT_DOUBLE_EQ(figure->scale->x, scale);
        // Brings the figure back, which shows that hiding can be undone, and makes it visible
        // again before the next name is tried.
        figure->setCharacter("gf");
        EXPECT_TRUE(figure->visible);
    }
}

TEST_F(MenuSpritesTest, ConfirmPoseStopsOnItsLastFrameWhileTheIdlesLoop) {
    auto figure = make<MenuCharacter>(450, 25, 0.9, true);
    // Played directly by its animation name, as setCharacter is for the figures in the table.
    figure->animation->play("bfConfirm");
    // 120 updates of 1/60 make two seconds, enough for the pose to run out. The same time is given
    // to the idle below, which must not have finished because it starts over.
    for (int i = 0; i < 120; ++i)
        figure->update(1.0 / 60);
    ASSERT_TRUE(figure->animation->_curAnim);
    EXPECT_TRUE(figure->animation->_curAnim->finished);
    EXPECT_EQ(figure->animation->_curAnim->curFrame, figure->animation->_curAnim->numFrames() - 1);

    figure->setCharacter("bf");
    for (int i = 0; i < 120; ++i)
        figure->update(1.0 / 60);
    EXPECT_FALSE(figure->animation->_curAnim->finished);
}
