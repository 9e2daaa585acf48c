// The loading screen on a headless stage: the minimum display time on the injected clock,
// the look's layout and alphas, and the hand-over to the application through the platform's
// loading protocol.

#include <gtest/gtest.h>

#include "nexus/system/NxPreloader.h"
#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/display/Event.h"
#include "platform/display/Preloader.h"
#include "platform/display/ProgressEvent.h"
#include "platform/display/Stage.h"

namespace {

// A headless application with a stage attached, driven by hand. The application is declared first
// because headless is built from it, and it is therefore also destroyed last.
struct Screen {
    app::Application application;
    app::Headless headless{application};
    Ref<display::Stage> stage;

    explicit Screen(Int width = 1280, Int height = 720) : stage(make<display::Stage>(width, height)) {
        stage->attach(application);
    }
    // The clock moves before the frame runs, so whatever reads the time during that frame sees ms.
    void frameAt(double ms) {
        headless.clock().set(ms);
        stage->onFrame();
    }
};

// Remembers every fraction its look is given.
class RecordingPreloader : public NxBasePreloader {
public:
    std::vector<Float> fractions;
    int destroys = 0;
    // Keeps the fraction instead of drawing it, so a test can compare exactly what the base class
    // computed, including how often it called.
    void update(Float fraction) override { fractions.push_back(fraction); }
    void destroy() override { ++destroys; }
};

} // namespace

// Follows a whole hand-over: the protocol puts the preloader on the stage, loading reports 10 of
// 100 bytes and then finishes, and the next frame shows the full bar, fades out and releases the
// start.
TEST(NxPreloader, WithoutAMinimumTimeTheFirstFrameShowsEverythingAndLetsGo) {
    Screen s;
    auto preloader = make<NxPreloader>();
    bool started = false;
    auto protocol = make<display::Preloader>(s.stage.get(), preloader, [&] { started = true; });
    ASSERT_TRUE(preloader->_buffer) << "built when it reached the stage";
    EXPECT_EQ(s.stage->scaleMode, display::StageScaleMode::NO_SCALE);
    protocol->update(10, 100);
    protocol->start();
    EXPECT_FALSE(started) << "the preloader holds the start until it lets go";
    // These references are taken before the frame because the preloader drops its own when it lets
    // go. They keep the pieces alive to be inspected afterwards.
    auto bar = preloader->_bmpBar;
    auto text = preloader->_text;
    auto buffer = preloader->_buffer;
    s.frameAt(10);
    // The look is laid out at half the stage width, 640, and the bar keeps 4 free on either side:
    // 640 - 8 = 632.
    EXPECT_DOUBLE_EQ(bar->scaleX, 632);
    const std::string shown = text->get_text();
    EXPECT_EQ(shown.substr(shown.size() - 5), " 100%");
    // A full fraction ends the fade. It is compared with a tolerance because the division behind
    // the fade need not land exactly on 0.
    EXPECT_NEAR(buffer->alpha, 0, 1e-9);
    EXPECT_TRUE(started);
    EXPECT_TRUE(preloader->_destroyed);
    EXPECT_FALSE(preloader->_buffer);
    EXPECT_EQ(preloader->get_numChildren(), 0);
    EXPECT_FALSE(preloader->get_parent()) << "gone from the stage";
}

TEST(NxBasePreloader, AMinimumTimeHoldsTheFractionBackOnTheApplicationClock) {
    Screen s;
    // The clock is moved off zero first, so a fraction counted from 0 instead of from the
    // preloader's start would give wrong values below.
    s.headless.clock().set(1000);
    auto preloader = make<RecordingPreloader>(2.0);
    // Loading already counts as complete, which leaves the minimum time as the only thing holding
    // the fraction back.
    EXPECT_TRUE(preloader->_loaded);
    EXPECT_EQ(preloader->_percent, 1);
    int unloads = 0;
    preloader->addEventListener(display::Event::UNLOAD, [&](display::Event&) { ++unloads; });
    s.stage->addChild(preloader);
    for (double t : {1500.0, 2000.0, 2999.0, 3000.0, 3500.0, 4000.0})
        s.frameAt(t);
    // With 2 seconds from 1000 ms, 1500 gives 500 / 2000 = 0.25 and 2999 gives 0.9995. At 3000 the
    // fraction reaches 1, and the frames at 3500 and 4000 add nothing: one update with 1, one
    // unload and one destroy.
    EXPECT_EQ(preloader->fractions, (std::vector<Float>{0.25, 0.5, 0.9995, 1.0}));
    EXPECT_EQ(unloads, 1);
    EXPECT_EQ(preloader->destroys, 1);
}

TEST(NxPreloader, ALookLaidOutForTheStage) {
    Screen s;
    auto preloader = make<NxPreloader>();
    // Reaching the stage is enough to build the look; no protocol is involved here.
    s.stage->addChild(preloader);
    EXPECT_EQ(preloader->_width, 640);
    EXPECT_EQ(preloader->_height, 360);
    auto& children = *preloader->_buffer;
    ASSERT_EQ(children.get_numChildren(), 8);
    auto light = children.getChildAt(1);
    // A square as high as the look, 360, centred across its width: (640 - 360) / 2 = 140.
    EXPECT_DOUBLE_EQ(light->get_width(), 360);
    EXPECT_DOUBLE_EQ(light->get_height(), 360);
    EXPECT_DOUBLE_EQ(light->x, 140);
    EXPECT_DOUBLE_EQ(preloader->_bmpBar->x, 4);
    // Measured up from the bottom edge at 360: the bar starts 11 above it and the text 22 above
    // it.
    EXPECT_DOUBLE_EQ(preloader->_bmpBar->y, 349);
    EXPECT_DOUBLE_EQ(preloader->_text->x, 2);
    EXPECT_DOUBLE_EQ(preloader->_text->y, 338);
    for (const auto& logo : {preloader->_logo, preloader->_logoGlow}) {
        EXPECT_DOUBLE_EQ(logo->scaleX, 1.8);
        EXPECT_DOUBLE_EQ(logo->scaleY, 1.8);
    }
    EXPECT_EQ(preloader->_logoGlow->blendMode, display::BlendMode::SCREEN);
}

TEST(NxPreloader, AlphasFollowTheFraction) {
    Screen s;
    auto p = make<NxPreloader>();
    s.stage->addChild(p);
    struct Step {
        Float fraction, glow, logo, buffer;
    };
    // The rows share one preloader and depend on their order, since a fraction may leave an alpha
    // as the previous row set it. At 0.85 the glow is halfway through fading between 0.8 and 0.9.
    // At 0.95 the buffer is halfway through its own fade while the glow stays at 0.5, and the step
    // back to 0.17 clears glow and logo but leaves the buffer at 0.5.
    const Step steps[] = {
        {0.05, 0, 0, 1},     {0.5, 0.05 / 0.45, 1, 1}, {0.75, 0.05 / 0.45, 1, 1}, // 0.7 .. 0.8: kept
        {0.85, 0.5, 0, 1},   {0.9, 0.5, 0, 1},                                    // exactly 0.9: kept
        {0.95, 0.5, 0, 0.5}, {0.17, 0, 0, 0.5},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.fraction);
        p->update(st.fraction);
        EXPECT_NEAR(p->_logoGlow->alpha, st.glow, 1e-9);
        EXPECT_NEAR(p->_logo->alpha, st.logo, 1e-9);
        EXPECT_NEAR(p->_buffer->alpha, st.buffer, 1e-9);
    }
    // The glow's ramp starts at 0.45, so 0.3 gives (0.3 - 0.45) / 0.45, about -0.33.
    p->update(0.3);
    EXPECT_EQ(p->_logoGlow->alpha, 0) << "negative alphas show as 0";
}

// The start waits for two things, the end of loading and the screen's UNLOAD. Here the screen
// finishes first, so start() completes the pair, and a second start() must not run the callback
// again.
TEST(Preloader, TheApplicationStartsWhenBothLoadingAndTheScreenAreDone) {
    Screen s;
    auto screen = make<display::Sprite>();
    int starts = 0;
    // Starts at a value no progress event here reports, so the 5 below proves that the listener
    // ran.
    Float loaded = -1;
    screen->addEventListener(
        "progress", [&](display::Event& e) { loaded = static_cast<display::ProgressEvent&>(e).bytesLoaded; });
    auto protocol = make<display::Preloader>(s.stage.get(), screen, [&] { ++starts; });
    EXPECT_TRUE(screen->get_parent());
    protocol->update(5, 9);
    EXPECT_EQ(loaded, 5);
    screen->dispatchEvent(make<display::Event>(display::Event::UNLOAD));
    EXPECT_EQ(starts, 0) << "libraries still loading";
    EXPECT_FALSE(screen->get_parent());
    protocol->start();
    protocol->start();
    EXPECT_EQ(starts, 1);

    auto plain = make<display::Sprite>();
    auto direct = make<display::Preloader>(s.stage.get(), plain, [&] { ++starts; });
    direct->start();
    EXPECT_EQ(starts, 2) << "a screen that lets complete through does not hold the start";
}

// Any stage from a single pixel up gets the whole look, drawn at half the size.
TEST(NxPreloader, EveryStageSizeFromOnePixelUpWorks) {
    // Halving rounds down but never below 1: 3 / 2 gives 1, and a single pixel, which would give
    // 0, is raised to 1.
    struct Case {
        Int width, height, halfWidth, halfHeight;
    } cases[] = {{1, 1, 1, 1}, {1, 720, 1, 360}, {3, 2, 1, 1}, {1280, 720, 640, 360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // A new screen for each size, because the stage takes its size when it is made and the
        // clock has to start afresh.
        Screen s(c.width, c.height);
        auto preloader = make<NxPreloader>();
        bool started = false;
        auto protocol = make<display::Preloader>(s.stage.get(), preloader, [&] { started = true; });
        ASSERT_TRUE(preloader->_buffer);
        EXPECT_EQ(preloader->_width, c.halfWidth);
        EXPECT_EQ(preloader->_height, c.halfHeight);
        protocol->update(10, 100);
        protocol->start();
        s.frameAt(10);
        EXPECT_TRUE(started);
    }
}
