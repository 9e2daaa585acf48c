// The debugger's icon button on a headless stage with scripted pointer events: when a click
// completes, hover and toggle dimming, the icon, and what destroy leaves.

#include "tests/nexus/system/debug/DebuggerFixture.h"

#include "nexus/system/ui/NxSystemButton.h"

namespace {

// The fixture's button covers 50 to 60 in both directions, so the tests use (55, 55) as a point on
// it and (5, 5) as one outside.
class NxSystemButtonTest : public DebuggerFixture {
protected:
    Int clicks = 0;
    Ref<NxSystemButton> button;

    // A 10 x 10 button at (50, 50).
    Ref<NxSystemButton> place(bool toggleMode = false) {
        // Every button made here counts into the same clicks, so a test that makes several has to
        // reset the count between them.
        auto b = make<NxSystemButton>(
            make<display::BitmapData>(10, 10, true, 0xFFFFFFFF), [this] { ++clicks; }, toggleMode);
        b->set_x(50);
        b->set_y(50);
        root->addChild(b);
        return b;
    }
    void SetUp() override {
        DebuggerFixture::SetUp();
        button = place();
    }
};

} // namespace

TEST_F(NxSystemButtonTest, AClickNeedsAPressThatLandedOnTheButton) {
    struct Step {
        char what; // p: press, r: release, e: enable, d: disable
        Float x, y;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Int clicks;
    };
    // A release elsewhere does not reach the button and leaves the press pending. In the third
    // case the release at (5, 5) does nothing, the next one over the button completes the click
    // and clears the press, and the last finds none, which gives 1.
    const Case cases[] = {
        {"press outside, release over it", {{'p', 5, 5}, {'r', 55, 55}}, 0},
        {"press and release on it", {{'p', 55, 55}, {'r', 55, 55}}, 1},
        {"release outside first, then a later release over it",
         {{'p', 55, 55}, {'r', 5, 5}, {'r', 55, 55}, {'r', 55, 55}},
         1},
        {"a press while disabled counts once enabled",
         {{'d', 0, 0}, {'p', 55, 55}, {'e', 0, 0}, {'r', 55, 55}},
         1},
        {"a release while disabled keeps the press", {{'p', 55, 55}, {'d', 0, 0}, {'r', 55, 55}}, 0},
    };
    for (const Case& c : cases) {
        root->removeChildren();
        // A new button for each case, so that a press left standing by one case cannot complete a
        // click in the next.
        button = place();
        clicks = 0;
        for (const Step& s : c.steps) {
            if (s.what == 'p') press(s.x, s.y);
            if (s.what == 'r') release(s.x, s.y);
            if (s.what == 'e') button->enabled = true;
            if (s.what == 'd') button->enabled = false;
        }
        EXPECT_EQ(clicks, c.clicks) << c.name;
    }
    // Looks at the button of the last case, so the case with the disabled release has to stay at
    // the end of the table.
    EXPECT_TRUE(button->_mouseDown) << "the disabled release left the press standing";
}

TEST_F(NxSystemButtonTest, HoverAndToggleDimTheButton) {
    move(55, 55);
    EXPECT_NEAR(button->alpha, 0.8, 1e-9);
    move(5, 5);
    EXPECT_NEAR(button->alpha, 1.0, 1e-9);

    auto toggle = place(true);
    // Moved off the fixture's button, so that (105, 55) is over the toggle alone.
    toggle->set_x(100);
    EXPECT_EQ(toggle->alpha, 1.0) << "a new toggle button shows full opacity";
    toggle->set_toggled(true);
    EXPECT_NEAR(toggle->alpha, 0.3, 1e-9);
    // Hovering takes 0.2 off the current alpha instead of scaling it: 1.0 goes to 0.8, and 0.3 to
    // 0.1.
    move(105, 55);
    EXPECT_NEAR(toggle->alpha, 0.1, 1e-9);
    toggle->set_toggled(true); // a change while hovered resets the rest value
    EXPECT_NEAR(toggle->alpha, 0.3, 1e-9);
    // Leaving adds the 0.2 back to whatever alpha is there. The change under the pointer had set
    // it to 0.3, so it ends at 0.5.
    move(5, 5);
    EXPECT_NEAR(toggle->alpha, 0.5, 1e-9);

    // A completed click flips the toggle before the handler runs.
    bool seen = false;
    toggle->upHandler = [&] { seen = toggle->toggled; };
    // Starts from false, so the handler can only see true if the flip came before it.
    toggle->set_toggled(false);
    press(105, 55);
    release(105, 55);
    EXPECT_TRUE(seen);
    EXPECT_NEAR(toggle->alpha, 0.3, 1e-9);

    button->enabled = false;
    move(55, 55);
    EXPECT_NEAR(button->alpha, 1.0, 1e-9) << "no hover feedback while disabled";
}

TEST_F(NxSystemButtonTest, ChangeIconReplacesTheOne) {
    button->changeIcon(make<display::BitmapData>(4, 6, true, 0xFF000000));
    // The second change shows that an icon set by changeIcon is removed as well: had the 4 x 6 one
    // stayed, the height would be 6 and not 3.
    button->changeIcon(make<display::BitmapData>(8, 3, true, 0xFF000000));
    EXPECT_EQ(button->get_numChildren(), 1);
    EXPECT_EQ(button->get_width(), 8);
    EXPECT_EQ(button->get_height(), 3);
}

TEST_F(NxSystemButtonTest, DestroyStopsEveryHandler) {
    button->destroy();
    EXPECT_TRUE(button->upHandler == nullptr);
    EXPECT_EQ(button->_icon, nullptr);
    EXPECT_EQ(button->get_numChildren(), 1) << "the owner takes the icon away, not destroy";
    EXPECT_EQ(button->get_parent(), root);
    for (const char* type : {"mouseUp", "mouseDown", "mouseOut", "mouseOver"})
        EXPECT_FALSE(button->hasEventListener(type)) << type;
    // The button is still in the container under the pointer, so these events would dim or click
    // it if a listener were left.
    move(55, 55);
    press(55, 55);
    release(55, 55);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->alpha, 1.0);
    EXPECT_FALSE(button->_mouseDown);
}

TEST_F(NxSystemButtonTest, AHandlerMayDropTheButtonWhileItRuns) {
    WeakRef<NxSystemButton> weak = button;
    // The handler destroys the button that owns it and then goes on using its capture. The button
    // therefore has to keep both itself and the handler alive until the call returns. Capturing
    // the fixture and not the button avoids a reference cycle.
    button->upHandler = [this] {
        ++clicks;
        button->destroy();
        root->removeChild(button);
        button.reset();
    };
    press(55, 55);
    release(55, 55);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(weak.expired()) << "nothing the button registered keeps it alive";
    move(55, 55);
    press(55, 55);
    release(55, 55);
    EXPECT_EQ(clicks, 1);
}
