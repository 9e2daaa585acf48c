// The text button's caption (place, size, colour, alignment, alpha, width) and the sprite
// button's label offsets.

#include <gtest/gtest.h>

#include "nexus/NxCamera.h"
#include "nexus/graphics/tile/NxDrawQuadsItem.h"
#include "nexus/ui/NxButton.h"
#include "nexus/ui/NxSpriteButton.h"
#include "tests/nexus/ui/ButtonFixture.h"

class NxButtonTest : public ButtonFixture {
protected:
    // The default is a static that outlives the test, so its value is kept here and put back
    // before the base fixture tears down.
    Bool savedPixelPerfect = false;
    void SetUp() override {
        ButtonFixture::SetUp();
        savedPixelPerfect = NxObject::defaultPixelPerfectPosition;
    }
    void TearDown() override {
        NxObject::defaultPixelPerfectPosition = savedPixelPerfect;
        ButtonFixture::TearDown();
    }
};

TEST_F(NxButtonTest, TheCaptionSitsAtTheNormalOffsetInItsStyle) {
    struct Case {
        Bool pixelPerfect;
        // The normal offset is (-1, 3): 10.7 - 1 = 9.7 and 20.2 + 3 = 23.2. With pixel-perfect
        // positions both are rounded down, to 9 and 23.
        Float labelX, labelY;
    } cases[] = {{true, 9, 23}, {false, 9.7, 23.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelPerfect);
        // Set before the button is made, so that the button and its label are both constructed
        // under this default.
        NxObject::defaultPixelPerfectPosition = c.pixelPerfect;
        auto button = make<NxButton>(10.7, 20.2, "Save");
        const auto& label = button->label;
        ASSERT_TRUE(label);
        EXPECT_NEAR(label->x, c.labelX, 1e-9);
        EXPECT_NEAR(label->y, c.labelY, 1e-9);
        EXPECT_EQ(label->get_fieldWidth(), 80);
        EXPECT_EQ(label->_defaultFormat->size, 8);
        EXPECT_EQ(label->_defaultFormat->color, 0x333333);
        EXPECT_EQ(label->_defaultFormat->align, display::TextFormatAlign::CENTER);
        EXPECT_DOUBLE_EQ(label->alpha, 0.8);
        EXPECT_EQ(label->text, "Save");
        EXPECT_EQ(button->get_width(), 80);
        EXPECT_EQ(button->get_height(), 20);
        button->destroy();
    }
}

TEST_F(NxButtonTest, PressingDimsTheCaptionAtOnceAndLowersItAtTheNextUpdate) {
    NxObject::defaultPixelPerfectPosition = true;
    auto button = make<NxButton>(10, 20, "Go");
    // The handler is called directly, without any input. The alpha changes inside the call, while
    // y keeps the normal 20 + 3 = 23 until update(0) applies the pressed offset, 20 + 4 = 24.
    button->onDownHandler();
    EXPECT_DOUBLE_EQ(button->label->alpha, 0.5);
    EXPECT_EQ(button->label->y, 23);
    button->update(0);
    EXPECT_EQ(button->label->x, 9);
    EXPECT_EQ(button->label->y, 24);
    button->onUpHandler();
    // The caption's alpha is the button's alpha times that of the status: 0.5 * 0.8 = 0.4 once the
    // press has ended.
    button->set_alpha(0.5);
    EXPECT_DOUBLE_EQ(button->label->alpha, 0.4);
    button->destroy();
}

TEST_F(NxButtonTest, TheCaptionFollowsTheWidthOfANewGraphic) {
    auto button = make<NxButton>(0, 0, "Wide");
    const Float x = button->label->x, y = button->label->y;
    // The 120 by 60 bitmap cut into 120 by 20 frames gives three, one for each status. The caption
    // widens from 80 to 120, but its format size and its place must not change.
    button->loadGraphic(rt::Dynamic(make<display::BitmapData>(120, 60)), true, 120, 20);
    EXPECT_EQ(button->label->get_fieldWidth(), 120);
    EXPECT_EQ(button->label->frameWidth, 120);
    EXPECT_EQ(button->label->_defaultFormat->size, 8);
    EXPECT_EQ(button->label->x, x);
    EXPECT_EQ(button->label->y, y);
    button->destroy();
}

TEST_F(NxButtonTest, WithoutTextThereIsNoLabel) {
    auto button = make<NxButton>(0, 0, std::nullopt);
    EXPECT_EQ(button->label, nullptr);
    // Loading a graphic and drawing both deal with the label when there is one, so they are run
    // here with a null label.
    button->loadGraphic(rt::Dynamic(make<display::BitmapData>(120, 60)), true, 120, 20);
    button->draw();
    button->destroy();
}

TEST_F(NxButtonTest, ASpriteButtonKeepsItsOffsetsForALaterLabel) {
    auto button = make<NxSpriteButton>(30, 40);
    EXPECT_EQ(button->label, nullptr);
    std::vector<std::pair<Float, Float>> offsets;
    for (NxPoint* p : *button->labelOffsets)
        offsets.emplace_back(p->x, p->y);
    // The entries are in status order: normal, highlight, pressed. Only the pressed one is a pixel
    // lower.
    EXPECT_EQ(offsets, (std::vector<std::pair<Float, Float>>{{-1, 4}, {-1, 4}, {-1, 5}}));
    auto label = make<NxSprite>();
    button->set_label(label);
    // The label is placed as soon as it is set, without an update: 30 - 1 = 29 and 40 + 4 = 44.
    EXPECT_EQ(label->x, 29);
    EXPECT_EQ(label->y, 44);
    button->destroy();
}

TEST_F(NxButtonTest, TheCaptionIsDrawnOnTheButtonsCameras) {
    // A camera of the test's own receives nothing but this button's quads, so they can be counted
    // exactly.
    auto view = make<NxCamera>(0, 0, 200, 100, 1);
    auto button = make<NxButton>(10, 10, "Draw");
    button->set_cameras(rt::newArray<Ref<NxCamera>>({view}));
    button->draw();
    EXPECT_EQ(button->label->get_cameras(), button->get_cameras());
    size_t quads = 0;
    // The quads are added up over the whole linked stack, so the count does not depend on whether
    // the frame and the caption share one draw item.
    for (NxDrawBaseItem* item = view->_headOfDrawStack.get(); item; item = item->next.get())
        quads += static_cast<NxDrawQuadsItem*>(item)->quadCount();
    EXPECT_EQ(quads, 2u) << "the button's frame, then its caption";
    button->label->set_visible(false);
    // The first draw's items are still on the stack; without this they would be counted again with
    // the second draw.
    view->clearDrawStack();
    button->draw();
    EXPECT_EQ(view->_headOfDrawStack->next, nullptr);
    EXPECT_EQ(static_cast<NxDrawQuadsItem*>(view->_headOfDrawStack.get())->quadCount(), 1u);
    button->destroy();
    view->destroy();
}
