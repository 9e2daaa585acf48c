// Touches through scripted touch events of the headless application: presses that never
// show, repeated begins, arrival order and retirement, reset, reuse and destroy.

#include <gtest/gtest.h>

#include "../InputHarness.h"
#include "nexus/input/mouse/NxSwipe.h"
#include "nexus/input/touch/NxTouchManager.h"
#include "platform/display/TouchEvent.h"

namespace {

// The IDs in list order, so a comparison with the result checks the order as well as the
// membership.
std::vector<Int> listedIds() {
    std::vector<Int> ids;
    for (const Ref<NxTouch>& touch : *NxG::touches->list)
        ids.push_back(touch->input->ID);
    return ids;
}

} // namespace

TEST(NxTouchManager, ABeginAndEndBetweenStepsIsNeverJustPressed) {
    InputHarness h;
    h.headless.touchBegin(h.next(), 1, 40, 50);
    h.steps(1);
    // The tick of the step that registered this press. It comes back below as the start of a swipe
    // made by a different finger.
    const Int pressTicks = NxG::game->ticks;
    Ref<NxTouch> touch = NxG::touches->list->at(0);
    h.headless.touchEnd(h.next(), 1, 40, 50);
    h.steps(3); // swipe, settle, retire
    ASSERT_TRUE(NxG::touches->list->empty());

    // The retired touch serves the next finger, which comes and goes between two steps.
    h.headless.touchBegin(h.next(), 2, 300, 200);
    // Unlike a mouse button, whose release waits for a second step, a touch that begins and ends
    // before a step goes straight to released. The press is never registered, so the start place
    // and time are not renewed: the swipe runs from the first finger's 40 to the second finger's
    // 300.
    h.headless.touchEnd(h.next(), 2, 300, 200);
    struct Seen {
        bool justPressed, justReleased;
        size_t swipes;
        Int startX, startTicks, endX;
    };
    auto seen = h.steps(1, [&] {
        Seen s{touch->get_justPressed(), touch->get_justReleased(), NxG::swipes->size(), 0, 0, 0};
        if (s.swipes) {
            const NxSwipe& swipe = *NxG::swipes->at(0);
            s.startX = rt::floatToInt(swipe.startPosition->x);
            s.startTicks = swipe._startTimeInTicks;
            s.endX = rt::floatToInt(swipe.endPosition->x);
            EXPECT_EQ(swipe.ID, 2);
        }
        return s;
    });
    // The same object serves the new finger, which is why the old press could still be in it.
    EXPECT_EQ(NxG::touches->list->at(0), touch);
    EXPECT_FALSE(seen[0].justPressed);
    EXPECT_TRUE(seen[0].justReleased);
    ASSERT_EQ(seen[0].swipes, 1u);
    EXPECT_EQ(seen[0].startX, 40) << "the touch object's previous press";
    EXPECT_EQ(seen[0].startTicks, pressTicks);
    EXPECT_EQ(seen[0].endX, 300);
}

TEST(NxTouchManager, AFreshTouchThatNeverPressedSwipesFromTheOrigin) {
    InputHarness h;
    h.headless.touchBegin(h.next(), 9, 70, 80);
    h.headless.touchEnd(h.next(), 9, 70, 80);
    // The list is empty outside the steps, so the value is read in the step. -2 stands for no
    // swipe at all, which keeps it apart from the -1 of a touch that has never registered a press.
    auto seen = h.steps(1, [] { return NxG::swipes->empty() ? -2 : NxG::swipes->at(0)->_startTimeInTicks; });
    EXPECT_EQ(seen, std::vector<Int>{-1});
}

TEST(NxTouchManager, ASecondBeginForAHeldIdStaysPressed) {
    InputHarness h;
    h.headless.touchBegin(h.next(), 5, 10, 10);
    // Two steps bring the touch to PRESSED, so a press taken anew would show as JUST_PRESSED in
    // the next step.
    h.steps(2);
    h.headless.touchBegin(h.next(), 5, 60, 70);
    auto seen = h.steps(1, [] { return NxG::touches->list->at(0)->input->current; });
    EXPECT_EQ(seen, std::vector<NxInputState>{NxInputState::PRESSED});
    // The second begin is taken up by the touch already listed for the ID: its place moves to 60,
    // and no second entry appears.
    EXPECT_EQ(NxG::touches->list->size(), 1u);
    EXPECT_EQ(NxG::touches->list->at(0)->screenX, 60);
}

TEST(NxTouchManager, FingersKeepArrivalOrderAndALiftedOneRetiresOnTheThirdStep) {
    InputHarness h;
    // The IDs are neither rising nor falling, so a list sorted by ID would not pass for one in
    // arrival order.
    for (Int id : {7, 3, 5})
        h.headless.touchBegin(h.next(), id, 10.0 * id, 20);
    h.steps(2);
    EXPECT_EQ(listedIds(), (std::vector<Int>{7, 3, 5}));
    h.headless.touchEnd(h.next(), 3, 30, 20);
    // The list and the swipe count are read together in each step, because the two change at
    // different times: the swipe lasts one step, while the lifted touch stays listed for two.
    auto seen = h.steps(3, [] { return std::make_pair(listedIds(), NxG::swipes->size()); });
    EXPECT_EQ(seen[0], std::make_pair(std::vector<Int>{7, 3, 5}, size_t{1})) << "the swipe";
    EXPECT_EQ(seen[1], std::make_pair(std::vector<Int>{7, 3, 5}, size_t{0})) << "settled";
    EXPECT_EQ(seen[2], std::make_pair(std::vector<Int>{7, 5}, size_t{0})) << "retired";
    // The entry in the ID lookup has to go together with the listed touch; otherwise a later
    // finger with ID 3 would find a retired object.
    EXPECT_EQ(NxG::touches->_touchesCache->count(3), 0u);
    // Finger 5 has moved up into the freed place, and its press is undisturbed.
    EXPECT_TRUE(NxG::touches->list->at(1)->get_pressed());
}

TEST(NxTouchManager, AfterResetAHeldFingerIsIgnoredUntilItTouchesAgain) {
    InputHarness h;
    h.headless.touchBegin(h.next(), 1, 10, 10);
    h.steps(2);
    // The finger is still down for the headless device, but the manager no longer has a touch for
    // it. The move and the end that follow must neither create one nor leave a swipe.
    NxG::touches->reset();
    h.headless.touchMove(h.next(), 1, 90, 90);
    h.headless.touchEnd(h.next(), 1, 90, 90);
    auto swipes = h.steps(2, [] { return NxG::swipes->size(); });
    EXPECT_TRUE(NxG::touches->list->empty());
    EXPECT_EQ(swipes, (std::vector<size_t>{0, 0}));

    h.headless.touchBegin(h.next(), 1, 15, 25);
    EXPECT_EQ(h.steps(1, [] { return NxG::touches->list->at(0)->get_justPressed(); }),
              std::vector<bool>{true});
}

TEST(NxTouchManager, RetiredTouchesAreReusedLastInFirstOut) {
    InputHarness h;
    h.headless.touchBegin(h.next(), 1, 10, 10);
    h.headless.touchBegin(h.next(), 2, 20, 20);
    h.steps(1);
    Ref<NxTouch> first = NxG::touches->list->at(0);
    Ref<NxTouch> second = NxG::touches->list->at(1);
    h.headless.touchEnd(h.next(), 2, 20, 20);
    // Three steps retire the second touch completely before the first is lifted, which fixes their
    // order in the store of inactive touches: second below, first on top.
    h.steps(3);
    h.headless.touchEnd(h.next(), 1, 10, 10);
    h.steps(3);
    ASSERT_EQ(NxG::touches->_inactiveTouches->size(), 2u);
    h.headless.touchBegin(h.next(), 8, 80, 80);
    h.steps(1);
    EXPECT_EQ(NxG::touches->list->at(0), first) << "retired last, reused first";
    EXPECT_EQ(NxG::touches->list->at(0)->input->ID, 8);
    h.headless.touchBegin(h.next(), 9, 90, 90);
    h.steps(1);
    // With the first touch in use again, the next finger gets the one that was stored beneath it.
    EXPECT_EQ(NxG::touches->list->at(1), second);
}

TEST(NxTouchManager, ADestroyedManagerLeavesTheStage) {
    InputHarness h;
    // A second manager beside NxG::touches; creating it is enough to register its handlers on the
    // stage.
    auto manager = make<NxTouchManager>();
    // The key is made from the object and the method, so it finds this manager's handler and not
    // the one NxG::touches has for the same event.
    const auto beginKey = display::ListenerKey::of(manager.get(), &NxTouchManager::handleTouchBegin);
    ASSERT_TRUE(h.stage->hasListener(display::TouchEvent::TOUCH_BEGIN, beginKey));
    manager->destroy();
    EXPECT_FALSE(h.stage->hasListener(display::TouchEvent::TOUCH_BEGIN, beginKey));
    EXPECT_FALSE(
        h.stage->hasListener(display::TouchEvent::TOUCH_MOVE,
                             display::ListenerKey::of(manager.get(), &NxTouchManager::handleTouchMove)));
    EXPECT_FALSE(
        h.stage->hasListener(display::TouchEvent::TOUCH_END,
                             display::ListenerKey::of(manager.get(), &NxTouchManager::handleTouchEnd)));
    h.headless.touchBegin(h.next(), 1, 10, 10);
    h.steps(1);
    // The destroyed manager has let go of its list, so a touch must not reach it any more, while
    // the game's own manager still takes the finger.
    EXPECT_EQ(manager->list, nullptr);
    EXPECT_EQ(NxG::touches->list->size(), 1u);
}
