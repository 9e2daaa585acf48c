// A screen half way through the system's default out-transition, rendered through GL and
// compared with its golden image.
#include <gtest/gtest.h>

#include "nexus/addons/transition/Transition.h"
#include "nexus/addons/transition/TransitionFade.h"
#include "tests/nexus/addons/transition/Stepper.h"
#include "tests/nexus/addons/transition/TransitionFixture.h"
#include "tests/platform/display/GLContext.h"
#include "tests/support/GoldenImage.h"

class TransitionRenderTest : public TransitionFixture {
protected:
    void SetUp() override {
        if (!glReady()) GTEST_SKIP() << "no GL 3.3 context";
        TransitionFixture::SetUp();
    }
};

TEST_F(TransitionRenderTest, HalfWayThroughTheDefaultOutTransition) {
    setDefaults();
    GameHarness h;
    h.start(&NxState::staticClass());
    Stepper s(h);

    auto scene = make<NxTransitionableState>();
    scene->transIn = nullptr;
    const struct {
        Float x, y;
        uint32_t colour;
    } blocks[] = {
        {80, 60, 0xFFE04040u}, {480, 200, 0xFF40C060u}, {880, 340, 0xFF4060E0u}, {200, 480, 0xFFF0C020u}};
    for (const auto& b : blocks) {
        auto sprite = make<NxSprite>(b.x, b.y);
        sprite->makeGraphic(320, 180, b.colour);
        scene->add(sprite);
    }
    NxG::switchState(scene);
    s.step();
    scene->set_bgColor(NxColor(0xFFC8C8C8u)); // light, so the black curtain shows
    NxG::switchState(make<NxState>());
    Ref<TransitionFade> fade =
        rt::cast<TransitionFade>(rt::cast<Transition>(scene->_requestedSubState)->_effect);
    ASSERT_TRUE(fade);
    for (int i = 0; i < 42; ++i) // 0.35 of 0.7 s
        s.step();
    ASSERT_EQ(h.game->_state, scene);
    EXPECT_NEAR(fade->back->y, -2015.0 / 2, 1e-6);

    auto shot = h.stage->renderToBitmapData();
    h.stage->releaseGraphics();
    NxG::cameras->reset(); // the cameras are destroyed at a switch, not when the harness drops them
    expectMatchesGolden(*shot, "nexus/transition_out_half.png");
}
