// A stage attached to the application, driven by the headless backend.

#include <gtest/gtest.h>

#include "platform/app/Application.h"
#include "platform/app/Headless.h"
#include "platform/display/GameInput.h"
#include "platform/display/KeyboardEvent.h"
#include "platform/display/Lib.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/display/TouchEvent.h"

using namespace display;

// Input is stamped in milliseconds and delivered only while frames run, so the log shows keys,
// touches and frames merged by time: the key at 5 comes before the frame at 20, and both touches
// fall between the frames at 20 and 40.
TEST(StageApplication, EventsAndFramesArriveInTimeOrderAndTheFrameRatePacesTheApplication) {
    app::Application application;
    app::Headless headless(application);
    auto stage = make<Stage>(100, 100);
    stage->attach(application);
    stage->set_frameRate(50);
    EXPECT_EQ(application.frameRate(), 50);

    auto pad = make<Sprite>();
    pad->name = "pad";
    // The pad covers 0 to 50 both ways, so the touch at (10, 10) lands on it, while the one at
    // (80, 80) meets no child and has the stage itself as target.
    pad->graphics->beginFill(0);
    pad->graphics->drawRect(0, 0, 50, 50);
    stage->addChild(pad);

    std::vector<std::string> log;
    stage->addEventListener(Event::ENTER_FRAME, [&](Event&) { log.push_back("frame"); });
    stage->addEventListener(KeyboardEvent::KEY_DOWN, [&](Event& e) {
        log.push_back("key " + std::to_string(static_cast<KeyboardEvent&>(e).keyCode));
    });
    for (const char* type : {TouchEvent::TOUCH_BEGIN, TouchEvent::TOUCH_END})
        stage->addEventListener(type, [&](Event& e) {
            auto& t = static_cast<TouchEvent&>(e);
            log.push_back(t.type + " " + std::to_string(t.touchPointID) + " " +
                          static_cast<DisplayObject*>(t.target)->name);
        });
    headless.keyDown(5, 'A');
    headless.touchBegin(25, 7, 10, 10);
    headless.touchEnd(30, 7, 80, 80);
    // Naming the stage after the touches are queued is soon enough, because the listener reads the
    // target's name at delivery, inside runFrames.
    stage->name = "stage";
    headless.runFrames(3); // at 20, 40 and 60 ms: 50 frames a second from the start
    EXPECT_EQ(log, (std::vector<std::string>{"key 65", "frame", "touchBegin 7 pad", "touchEnd 7 stage",
                                             "frame", "frame"}));
}

TEST(StageApplication, TheRootContainerTimerAndControllersFollowTheAttachedApplication) {
    app::Application application;
    app::Headless headless(application, 1000);
    auto stage = make<Stage>(100, 100);
    auto early = make<Sprite>();
    // Added before attaching, so index 0 for the root container proves it is inserted below
    // existing children, not appended.
    stage->addChild(early);
    stage->attach(application);
    ASSERT_EQ(Lib::current()->get_stage(), stage.get());
    EXPECT_EQ(stage->getChildIndex(Lib::current()), 0) << "the root container comes first";

    std::vector<std::string> log;
    auto service = make<GameInput>();
    service->addEventListener(GameInputEvent::DEVICE_ADDED, [&](Event& e) {
        log.push_back(static_cast<GameInputEvent&>(e).device->name + " at " +
                      std::to_string(Lib::getTimer()));
    });
    stage->addEventListener(Event::ENTER_FRAME,
                            [&](Event&) { log.push_back("frame at " + std::to_string(Lib::getTimer())); });
    headless.gamepadAdded(1010, 3, "pad");
    headless.runFrames(2); // the stage's 60 a second
    // A frame lasts 16.67 ms from the start at 1000, and the timer drops the fraction: 1016.67
    // reads 1016 and 1033.33 reads 1033.
    EXPECT_EQ(log, (std::vector<std::string>{"pad at 1010", "frame at 1016", "frame at 1033"}));
    // The stamp, 1020, is already behind the clock, which stands at the 1033 frame; the removal
    // must still take effect in the next frames.
    headless.gamepadRemoved(1020, 3);
    headless.runFrames(2);
    EXPECT_EQ(GameInput::get_numDevices(), 0);
}
