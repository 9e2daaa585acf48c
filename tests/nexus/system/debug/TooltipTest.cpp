// Debugger tooltips: the box fitted to its text or to a fixed size, placement at the pointer
// kept on the stage, the owner's pointer events, and making one without a container.

#include "tests/nexus/system/debug/DebuggerFixture.h"

#include <cmath>

#include "nexus/system/debug/DebuggerUtil.h"

namespace {

class TooltipTest : public DebuggerFixture {
protected:
    // A box owner covering (x, y, w, h) of the stage, in the root container.
    Ref<display::Sprite> owner(Float x, Float y, Float w, Float h) {
        auto s = make<display::Sprite>();
        s->set_x(x);
        s->set_y(y);
        s->graphics->beginFill(0x808080);
        s->graphics->drawRect(0, 0, w, h);
        s->graphics->endFill();
        root->addChild(s);
        return s;
    }
    static void send(const Ref<display::Sprite>& target, const char* type, Float stageX, Float stageY) {
        display::MouseEvent e;
        e.construct(type, true);
        e.stageX = stageX;
        e.stageY = stageY;
        target->dispatchEvent(e);
    }
    // What the tooltip's text measures wrapped at a new field's 100 pixels.
    static std::pair<Float, Float> measured(const std::string& text) {
        auto tf = DebuggerUtil::createTextField(2, 1);
        tf->set_text(text);
        tf->set_wordWrap(true);
        return {tf->get_textWidth(), tf->get_textHeight()};
    }
};

} // namespace

TEST_F(TooltipTest, TheBoxFitsItsTextOrItsFixedSize) {
    const std::string longText = "Transform the selected objects";
    struct Case {
        const char* name;
        std::string text;
        Float width, height;
        Int expectedWidth, expectedHeight;
    };
    const auto [pointerW, pointerH] = measured("Pointer");
    const auto [longW, longH] = measured(longText);
    ASSERT_GT(pointerW, 0);
    const Case cases[] = {
        {"fits the text", "Pointer", 0, 0, Int(pointerW) + 8, Int(pointerH) + 8},
        {"a fixed width, the height of the text wrapped at 100", longText, 200, 0, 208, Int(longH) + 8},
        {"negative sizes act as 0", "Pointer", -30, -1, Int(pointerW) + 8, Int(pointerH) + 8},
        {"both fixed", "Pointer", 52.9, 20, 60, 28},
        {"a size past any screen is bounded", "Pointer", 1e20, std::nan(""), (1 << 20) + 8,
         Int(pointerH) + 8},
    };
    (void)longW;
    for (const Case& c : cases) {
        auto tip = make<TooltipOverlay>(nullptr, c.text, c.width, c.height);
        EXPECT_EQ(tip->_width, c.expectedWidth) << c.name;
        EXPECT_EQ(tip->_height, c.expectedHeight) << c.name;
        EXPECT_EQ(tip->textField->get_width(), c.expectedWidth) << c.name;
        EXPECT_EQ(tip->_background->scaleX, c.expectedWidth) << c.name;
        EXPECT_EQ(tip->_background->scaleY, c.expectedHeight) << c.name;
        EXPECT_EQ(tip->_shadow->y, c.expectedHeight) << c.name;
        EXPECT_FALSE(tip->visible) << c.name;
        EXPECT_TRUE(tip->textField->wordWrap) << c.name;
        EXPECT_NEAR(tip->textField->alpha, 0.8, 1e-9) << c.name;
    }
    // Widened to 208 the long text re-wraps onto fewer lines; the box keeps its height.
    auto wide = make<TooltipOverlay>(nullptr, longText, 200, 0);
    EXPECT_LT(wide->textField->get_textHeight(), longH);
    EXPECT_EQ(wide->_height, Int(longH) + 8);
}

TEST_F(TooltipTest, EnteringTheOwnerShowsTheBoxInsideTheStage) {
    auto corner = owner(1200, 650, 80, 70);
    auto tip = make<TooltipOverlay>(corner, "x", 50, 20); // displayed 60 x 30: the field sits 2 right
    root->addChild(tip);
    ASSERT_EQ(tip->get_width(), 60);
    ASSERT_EQ(tip->get_height(), 30);
    move(1275, 700);
    EXPECT_TRUE(tip->visible);
    EXPECT_EQ(tip->x, 1220);
    EXPECT_EQ(tip->y, 690);
    EXPECT_EQ(root->getChildAt(root->get_numChildren() - 1), tip) << "shown on top";
    move(1270, 705); // now under the box, which lets the pointer through to its owner
    EXPECT_TRUE(tip->visible);

    send(corner, "mouseOver", 1210, 660); // a second "mouseOver" while shown
    EXPECT_EQ(tip->x, 1220);
    move(5, 5);
    EXPECT_FALSE(tip->visible);
    send(corner, "mouseOut", 5, 5);
    EXPECT_FALSE(tip->visible);

    // Wider than the stage: the left edge is clamped to 0 first, then the right edge wins.
    auto wide = make<TooltipOverlay>(corner, "x", 2000, 0);
    root->addChild(wide);
    send(corner, "mouseOver", 100, 100);
    EXPECT_EQ(wide->x, 1280 - wide->get_width());
    EXPECT_LT(wide->x, 0);
    EXPECT_EQ(wide->y, 110);
}

TEST_F(TooltipTest, AnOverlayWithoutOwnerListensToNothing) {
    auto tip = make<TooltipOverlay>(nullptr, "Pointer");
    root->addChild(tip);
    tip->set_x(-20);
    tip->setVisible(true);
    EXPECT_TRUE(tip->visible);
    EXPECT_EQ(tip->x, 0);
}

TEST_F(TooltipTest, AddGoesIntoTheContainerOrStaysUnparented) {
    auto button = owner(100, 100, 20, 20);
    // No container named: the overlay is made, recorded and hidden, and hovering its owner
    // shows it without bringing anything to the front.
    auto loose = Tooltip::add(button, "Pointer");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->get_parent(), nullptr);
    EXPECT_FALSE(loose->visible);
    ASSERT_EQ(Tooltip::_tooltips.size(), 1u);
    EXPECT_EQ(Tooltip::_tooltips[0], loose);
    move(105, 105);
    EXPECT_TRUE(loose->visible);
    EXPECT_EQ(loose->x, 115);
    move(5, 5);

    auto overlay = make<display::Sprite>();
    root->addChild(overlay);
    Tooltip::set_container(overlay);
    auto placed = Tooltip::add(button, "Mover (Shift)");
    EXPECT_EQ(placed->get_parent(), overlay);
    EXPECT_EQ(Tooltip::_tooltips.size(), 2u);
    move(105, 105);
    EXPECT_TRUE(placed->visible);
}

TEST_F(TooltipTest, OwnerAndOverlayDoNotKeepEachOtherAlive) {
    auto button = owner(100, 100, 20, 20);
    WeakRef<TooltipOverlay> gone;
    {
        auto tip = make<TooltipOverlay>(button, "Pointer");
        gone = tip;
    }
    EXPECT_TRUE(gone.expired());
    move(105, 105); // the owner's listeners find no overlay
    move(5, 5);

    auto tip = make<TooltipOverlay>(button, "Pointer");
    root->addChild(tip);
    WeakRef<display::Sprite> ownerGone = button;
    root->removeChild(button);
    button.reset();
    EXPECT_TRUE(ownerGone.expired());
    EXPECT_EQ(tip->owner.lock(), nullptr);
}
