// A settings block: its value text, its brick artwork and offsets by selection, and its
// members' places, over the generated pack.

#include <gtest/gtest.h>

#include "source/OptionBar.h"
#include "tests/source/CharacterFixture.h"

// Each test builds its own settings block and reads back what its members show. The value and the
// selection are plain fields, so an update of 1/120 s has to run before the text or the brick
// follows them; position and alpha go through setters and show at once.
class OptionBarTest : public CharacterFixture {};

TEST_F(OptionBarTest, TheValueShowsAsOnOffANumberOrNothing) {
    auto bar = make<OptionBar>(64, 110, "FPS Limit");
    const std::pair<rt::Dynamic, const char*> table[] = {
        {rt::Dynamic(true), "ON"},        {rt::Dynamic(false), "OFF"},      {rt::Dynamic(Int(120)), "120"},
        {rt::Dynamic(Float(130)), "130"}, {rt::Dynamic(Float(2.5)), "2.5"}, {rt::Dynamic(), ""},
    };
    // One block takes the values in turn, so the null at the end also has to clear the "2.5" left
    // before it.
    for (const auto& [value, shown] : table) {
        bar->optionValue = value;
        bar->update(1.0 / 120);
        EXPECT_EQ(bar->optionValueText->text, shown) << value.kindName();
    }
}

TEST_F(OptionBarTest, TheBrickFollowsTheNameAndTheSelection) {
    for (const auto& [name, prefix] : {std::pair<const char*, const char*>{"Change Binds", "keybindbrick"},
                                       {"Downscroll", "settings_brick"}}) {
        SCOPED_TRACE(name);
        auto bar = make<OptionBar>(64, 210, name);
        bar->update(1.0 / 120);
        ASSERT_TRUE(bar->bg->frame && bar->bg->frame->name);
        EXPECT_EQ(animName(*bar->bg), "normal");
        // The "0" begins the frame number; without it "settings_brick" would match "settings_brick
        // select0" as well.
        EXPECT_TRUE(bar->bg->frame->name->starts_with(std::string(prefix) + "0")) << *bar->bg->frame->name;
        const Float centredX = bar->bg->offset->x, centredY = bar->bg->offset->y;

        bar->isSelected = true;
        bar->update(1.0 / 120);
        EXPECT_EQ(animName(*bar->bg), "selected");
        EXPECT_TRUE(bar->bg->frame->name->starts_with(std::string(prefix) + " select0"))
            << *bar->bg->frame->name;
        EXPECT_EQ(bar->bg->offset->x, 44);
        EXPECT_EQ(bar->bg->offset->y, 40);

        bar->isSelected = false;
        bar->update(1.0 / 120);
        EXPECT_EQ(animName(*bar->bg), "normal");
        // Deselecting has to bring back the offsets read before the selection, not leave 44 and
        // 40.
        EXPECT_EQ(bar->bg->offset->x, centredX);
        EXPECT_EQ(bar->bg->offset->y, centredY);
    }
}

TEST_F(OptionBarTest, MembersSitBesideTheBrickAndMoveAndFadeWithTheBlock) {
    auto bar = make<OptionBar>(64, 310, "Ghost Tapping");
    // The constructor's 64 and 310 place the members, not the block's own x: the name lands at 64
    // + 37 and 310 + 20.
    EXPECT_EQ(bar->x, 0);
    EXPECT_EQ(bar->optionText->text, "Ghost Tapping");
    EXPECT_EQ(bar->optionText->x, 101);
    EXPECT_EQ(bar->optionText->y, 330);
    EXPECT_EQ(bar->optionValueText->x, 516);
    EXPECT_EQ(bar->optionValueText->y, 330);
    bar->set_y(bar->y - 10);
    bar->set_alpha(0.5);
    EXPECT_EQ(bar->bg->y, 300);
    EXPECT_EQ(bar->optionValueText->y, 320);
    EXPECT_EQ(bar->optionText->alpha, 0.5);
}
