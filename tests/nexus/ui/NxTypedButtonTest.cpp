// The generic button: its statuses and events under scripted mouse and touch input on a
// headless game, its label's place and alpha per status, its animations, and its lifetime
// against the stage listener.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nexus/NxState.h"
#include "nexus/input/mouse/NxMouse.h"
#include "nexus/input/mouse/NxMouseButton.h"
#include "nexus/input/touch/NxTouchManager.h"
#include "nexus/math/NxPoint.h"
#include "nexus/math/NxRect.h"
#include "nexus/ui/NxBar.h"
#include "tests/nexus/input/InputHarness.h"
#include "tests/nexus/ui/ButtonFixture.h"

using app::MouseButton;
using Button = NxTypedButton<NxSprite>;

namespace {

// The button lies at (100, 100), 80 × 20.
constexpr double ON_X = 110, ON_Y = 110, OFF_X = 400, OFF_Y = 400;

struct Scene {
    InputHarness& h;
    Ref<Button> button;
    // Names of the callbacks fired since the last clear, in order and separated by spaces, in the
    // form Step::events expects.
    std::string events;

    void mouseTo(double x, double y) { h.headless.mouseMove(h.next(), x, y); }
    void down(double x, double y) { h.headless.mouseDown(h.next(), MouseButton::Left, x, y); }
    void up(double x, double y) { h.headless.mouseUp(h.next(), MouseButton::Left, x, y); }

    // Names the input that holds the button, by identity and not by state. An input that is
    // neither the left mouse button nor a listed touch gives "other", so an unexpected one fails
    // the comparison instead of passing as a known one.
    std::string current() const {
        INxInput* input = button->get_currentInput();
        if (!input) return "none";
        if (input == static_cast<INxInput*>(NxMouseButton::getByID(NxMouseButton::LEFT).get())) return "left";
        for (const auto& touch : *NxG::touches->list)
            if (input == static_cast<INxInput*>(touch.get())) return "touch";
        return "other";
    }
};

struct Step {
    const char* what;
    std::function<void(Scene&)> act; // scripts the events of the next step
    // 0 is normal, 1 highlight and 2 pressed; the number also indexes the button's
    // statusAnimations.
    Int status;
    const char* events; // fired in that step, in order
    const char* current;
};

// The setup runs once, after the button has joined the state. The steps then run in order on that
// same button, so each starts from the status, held inputs and pointer position the one before it
// left.
struct Scenario {
    const char* name;
    std::function<void(Scene&)> setup;
    std::vector<Step> steps;
};

} // namespace

class NxTypedButtonTest : public ButtonFixture {};

// Each step scripts some input, advances the game once and compares status, fired events and
// current input with the table. A new case needs only a new row, but its expected values depend on
// the rows above it in the same scenario.
TEST_F(NxTypedButtonTest, ScriptedPointerStepsGiveStatusEventsAndCurrentInput) {
    auto none = [](Scene&) {};
    auto hover = [](Scene& s) { s.mouseTo(ON_X, ON_Y); };
    auto pressOn = [](Scene& s) {
        s.mouseTo(ON_X, ON_Y);
        s.down(ON_X, ON_Y);
    };
    const std::vector<Scenario> scenarios = {
        {"click",
         none,
         {{"pointer over", hover, 1, "over", "none"},
          {"left down", [](Scene& s) { s.down(ON_X, ON_Y); }, 2, "down", "left"},
          // The stage's release ends the press before the update, which then finds the
          // pointer over a normal button.
          {"left up", [](Scene& s) { s.up(ON_X, ON_Y); }, 1, "up over", "none"},
          {"still over", none, 1, "", "none"}}},
        {"drag off and release outside",
         none,
         {{"press on it", pressOn, 2, "down", "left"},
          {"drag off", [](Scene& s) { s.mouseTo(OFF_X, OFF_Y); }, 0, "out", "left"},
          {"release outside", [](Scene& s) { s.up(OFF_X, OFF_Y); }, 0, "", "left"}}},
        {"swipe on",
         none,
         {{"press outside", [](Scene& s) { s.down(OFF_X, OFF_Y); }, 0, "", "none"},
          {"move on while held", hover, 2, "down", "none"},
          {"release over it", [](Scene& s) { s.up(ON_X, ON_Y); }, 1, "up over", "none"}}},
        {"swipe on without swiping",
         [](Scene& s) { s.button->allowSwiping = false; },
         {{"press outside", [](Scene& s) { s.down(OFF_X, OFF_Y); }, 0, "", "none"},
          {"move on while held", hover, 1, "over", "none"},
          {"release over it", [](Scene& s) { s.up(ON_X, ON_Y); }, 1, "", "none"}}},
        {"touch",
         none,
         {{"touch on it", [](Scene& s) { s.h.headless.touchBegin(s.h.next(), 7, ON_X, ON_Y); }, 2, "down",
           "touch"},
          {"lift over it", [](Scene& s) { s.h.headless.touchEnd(s.h.next(), 7, ON_X, ON_Y); }, 0, "up",
           "none"}}},
        {"movement limit",
         [](Scene& s) { s.button->maxInputMovement = 10; },
         {{"press on it", pressOn, 2, "down", "left"},
          {"move 10 pixels", [](Scene& s) { s.mouseTo(ON_X + 10, ON_Y); }, 2, "", "left"},
          {"move 11 pixels", [](Scene& s) { s.mouseTo(ON_X + 11, ON_Y); }, 0, "out", "none"},
          {"still held over it: swiped on", none, 2, "down", "none"}}},
        {"mouse disabled",
         [](Scene&) { NxG::mouse->enabled = false; },
         {{"pointer over", hover, 0, "", "none"},
          // The mouse is asked first: touches count only while no mouse button is over it.
          {"touch on it, pointer away",
           [](Scene& s) {
               s.mouseTo(OFF_X, OFF_Y);
               s.h.headless.touchBegin(s.h.next(), 3, ON_X, ON_Y);
           },
           2, "down", "touch"}}},
        {"invisible",
         none,
         {{"press on it", pressOn, 2, "down", "left"},
          {"hidden, then released",
           [](Scene& s) {
               // Hiding comes before the release within the step, so the release finds an
               // invisible button: the status stays 2 and no "up" is fired.
               s.button->set_visible(false);
               s.up(ON_X, ON_Y);
           },
           2, "", "left"},
          {"hidden, pressed again", [](Scene& s) { s.down(ON_X, ON_Y); }, 2, "", "left"}}},
        {"two cameras",
         [](Scene& s) {
             // Both cameras show the button under the pointer. The press is reported once for each
             // of them, hence "down down", while the hover is reported only once.
             auto both = rt::newArray<Ref<NxCamera>>({NxG::camera, make<NxCamera>(0, 0, 640, 360)});
             s.button->set_cameras(both);
         },
         {{"pointer over", hover, 1, "over", "none"},
          {"left down", [](Scene& s) { s.down(ON_X, ON_Y); }, 2, "down down", "left"}}},
    };

    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Several scenarios end with the left button still held, so each gets a harness of its own
        // and starts with nothing pressed.
        InputHarness h;
        h.steps(1);
        auto button = make<Button>(100, 100);
        Scene scene{h, button, ""};
        // Builds a callback that appends its name to the scene's events. The name is captured by
        // value because it is a parameter that is gone when the callback runs; the scene is
        // captured by reference and must stay in place for as long as the button can fire.
        auto note = [&scene](const char* name) {
            return [&scene, name] { scene.events += (scene.events.empty() ? "" : " ") + std::string(name); };
        };
        button->onUp->callback = note("up");
        button->onDown->callback = note("down");
        button->onOver->callback = note("over");
        button->onOut->callback = note("out");
        h.game->_state->add(button);
        scenario.setup(scene);
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE(step.what);
            // Cleared before the script and not after it, so that whatever fires during the script
            // or the following update counts for this step.
            scene.events.clear();
            step.act(scene);
            h.steps(1);
            EXPECT_EQ(button->status, step.status);
            EXPECT_EQ(scene.events, step.events);
            EXPECT_EQ(scene.current(), step.current);
            if (button->visible) {
                EXPECT_EQ(button->animation->get_name(), button->statusAnimations->at(button->status))
                    << "the animation follows in the same update";
            }
        }
        // The press of the first step was never ended, so the button still counts as pressed. Two
        // steps later it must no longer count as just pressed, which shows that its input is
        // advanced although the button is hidden.
        if (std::string(scenario.name) == "invisible") {
            EXPECT_TRUE(button->get_pressed());
            EXPECT_FALSE(button->get_justPressed()) << "its own input still advances while hidden";
        }
        // One scenario switches the global mouse off; it is switched on again here so that the
        // setting cannot reach the scenarios that follow.
        if (NxG::mouse) NxG::mouse->enabled = true;
    }
}

TEST_F(NxTypedButtonTest, TheFirstUpdatePlaysNormal) {
    auto button = make<Button>();
    EXPECT_EQ(button->get_width(), 80);
    EXPECT_EQ(button->get_height(), 20);
    // Construction sets up the graphic but plays nothing. The first update does, and zero elapsed
    // time is enough for it.
    EXPECT_EQ(button->animation->get_name(), std::nullopt);
    button->update(0);
    EXPECT_EQ(button->animation->get_name(), std::optional<std::string>("normal"));
    EXPECT_EQ(button->lastStatus, 0);
    button->destroy();
}

TEST_F(NxTypedButtonTest, GraphicsWithFewerFramesShowTheirLastFrame) {
    struct Case {
        Int frames;
        std::vector<Int> shown; // normal, highlight, pressed
    } cases[] = {{1, {0, 0, 0}}, {2, {0, 1, 1}}, {3, {0, 1, 2}}};
    auto button = make<Button>();
    // One button goes through all the cases, so each load must also replace the animation frames
    // left by the graphic before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // The sheet is one column of 80 by 20 frames. A status beyond the last frame shows the
        // last one: with two frames, pressed asks for frame 2 and gets frame 1.
        button->loadGraphic(rt::Dynamic(make<display::BitmapData>(80, 20 * c.frames)), true, 80, 20);
        std::vector<Int> shown;
        for (const char* name : {"normal", "highlight", "pressed"})
            shown.push_back(button->animation->getByName(name)->frames->at(0));
        EXPECT_EQ(shown, c.shown);
    }
    button->destroy();
}

TEST_F(NxTypedButtonTest, TheLabelTakesItsStatusOffsetAtTheNextMoveAndItsAlphaAtOnce) {
    auto button = make<Button>(10, 20);
    auto label = make<NxSprite>();
    button->set_label(label);
    EXPECT_NE(label->scrollFactor, button->scrollFactor) << "the label has a point of its own";
    // The button's values are copied into the label's own point, so the two are equal although the
    // pointers differ.
    EXPECT_EQ(label->scrollFactor->x, 0) << "label and button scroll alike";
    EXPECT_EQ(label->x, 10);
    EXPECT_EQ(label->y, 20);
    button->set_alpha(0.5);
    button->onDownHandler();
    // The button's alpha times the pressed alpha: 0.5 * 0.5 = 0.25.
    EXPECT_DOUBLE_EQ(label->alpha, 0.25);
    EXPECT_EQ(label->y, 20) << "the status alone does not move the label";
    button->update(0);
    // The pressed offset is one pixel down, 20 + 1 = 21, and it takes a move or an update to apply
    // it.
    EXPECT_EQ(label->y, 21);

    // A status without an offset entry leaves the label where it is.
    button->labelOffsets->at(2)->set(3, 3);
    // Status 5 is past the end of the offsets, so the lookup must be skipped and not read out of
    // range. With status 2 and its new offset the label would have gone to 50 + 3 = 53; it stays
    // at 10.
    button->status = 5;
    button->set_x(50);
    EXPECT_EQ(label->x, 10);
    button->status = 2;

    // A replaced label keeps its place and gets a scroll factor of its own.
    button->set_label(nullptr);
    EXPECT_NE(label->scrollFactor, button->scrollFactor);
    EXPECT_EQ(label->scrollFactor->x, 0);
    button->destroy();
    // Once replaced, the label no longer belongs to the button and is not destroyed with it, so
    // the test destroys it.
    label->destroy();
}

TEST_F(NxTypedButtonTest, DestroyReleasesTheLabelTheEventsAndTheStageListener) {
    InputHarness h;
    h.steps(1);
    auto button = make<Button>(100, 100);
    int ups = 0;
    button->onUp->callback = [&ups] { ++ups; };
    auto label = make<NxSprite>();
    button->set_label(label);
    h.game->_state->add(button);
    h.headless.mouseMove(h.next(), ON_X, ON_Y);
    h.headless.mouseDown(h.next(), MouseButton::Left, ON_X, ON_Y);
    h.steps(1);
    // The release below proves something only if a press is in progress, so the test stops here if
    // there is none.
    ASSERT_EQ(button->status, 2);
    // Destroyed in the middle of a press and while still in the state: the release that follows
    // would fire onUp if the stage listener were still connected.
    button->destroy();
    EXPECT_EQ(button->label, nullptr);
    EXPECT_EQ(label->scrollFactor, nullptr) << "the label was destroyed";
    EXPECT_EQ(button->labelOffsets, nullptr);
    h.headless.mouseUp(h.next(), MouseButton::Left, ON_X, ON_Y);
    h.steps(1);
    EXPECT_EQ(ups, 0) << "the listener went with the button";

    // The stage holds the button weakly: a button dropped without destroy is freed.
    auto dropped = make<Button>(100, 100);
    // Only the weak reference is left after the reset. A listener holding the button strongly
    // would keep it from expiring.
    WeakRef<Button> watch = dropped;
    dropped.reset();
    EXPECT_TRUE(watch.expired());
    // The stage still gets a release after the button has been freed, and the entry for it must
    // not reach into the freed object.
    h.headless.mouseUp(h.next(), MouseButton::Left, ON_X, ON_Y);
    h.steps(1);
}

// A click callback may destroy the button (a menu closing itself).
TEST_F(NxTypedButtonTest, AClickMayDestroyItsButton) {
    InputHarness h;
    h.steps(1);
    auto button = make<Button>(100, 100);
    // A raw pointer again: a Ref held by the button's own callback would form a cycle and the
    // button would never be freed.
    button->onDown->callback = [raw = button.get()] { raw->destroy(); };
    h.game->_state->add(button);
    h.headless.mouseMove(h.next(), ON_X, ON_Y);
    h.headless.mouseDown(h.next(), MouseButton::Left, ON_X, ON_Y);
    // The first step delivers the press and destroys the button inside its own update. The second
    // updates a state that still contains the destroyed button.
    h.steps(2);
    EXPECT_EQ(button->input, nullptr);
}

// Or drop the last reference to it, taking it out of the state: down on the update's path, up on
// the stage listener's.
TEST_F(NxTypedButtonTest, AClickMayDropTheLastReferenceToItsButton) {
    for (const bool onUp : {false, true}) {
        SCOPED_TRACE(onUp ? "up" : "down");
        InputHarness h;
        h.steps(1);
        auto button = make<Button>(100, 100);
        WeakRef<Button> watch = button;
        int calls = 0;
        // The count goes first and the reset last. The reset can free the button together with its
        // events and the stored copy of this very lambda, so nothing captured may be used after
        // it.
        auto drop = [&] {
            ++calls;
            h.game->_state->remove(button);
            button.reset();
        };
        (onUp ? button->onUp : button->onDown)->callback = drop;
        h.game->_state->add(button);
        h.headless.mouseMove(h.next(), ON_X, ON_Y);
        h.headless.mouseDown(h.next(), MouseButton::Left, ON_X, ON_Y);
        h.steps(1);
        // The release is sent in both rounds. In the "down" round the button has already gone by
        // then, so it must not add a second call.
        h.headless.mouseUp(h.next(), MouseButton::Left, ON_X, ON_Y);
        h.steps(2);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(watch.expired());
    }
}

// The label has a scroll factor point of its own: a label destroyed on its own gives its point
// back to the pool, and the next user of that point must not move the button's.
TEST_F(NxTypedButtonTest, ALabelDestroyedOnItsOwnLeavesTheButtonsScrollFactor) {
    auto button = make<Button>(10, 20);
    auto label = make<NxSprite>();
    button->set_label(label);
    button->scrollFactor->set(0.5, 0.25);
    label->destroy();
    // The pool can hand out the point the label has just given back. If button and label had
    // shared one, this call would return the button's own scroll factor and set it to (7, 7).
    NxPoint* reused = NxPoint::get(7, 7);
    EXPECT_NE(reused, button->scrollFactor);
    EXPECT_EQ(button->scrollFactor->x, 0.5);
    reused->put();

    auto second = make<NxSprite>();
    button->set_label(second);
    EXPECT_EQ(second->scrollFactor->x, 0.5) << "the label scrolls as the button does";
    button->scrollFactor->set(1, 1);
    // Setting the label that is already set must still copy the scroll factor: its y becomes 1,
    // not the button's former 0.25.
    button->set_label(second);
    EXPECT_EQ(second->scrollFactor->y, 1) << "and follows its changes";
    button->destroy();
}

TEST_F(NxTypedButtonTest, FieldsAndHooksAreReachableByName) {
    auto button = make<Button>();
    // setProperty reports whether the name was accepted, so a field missing from the reflection
    // table stops the test here.
    ASSERT_TRUE(rt::Reflect::setProperty(Ref<rt::Object>(button), "status", rt::Dynamic(Int(2))));
    auto label = make<NxSprite>();
    ASSERT_TRUE(rt::Reflect::setProperty(Ref<rt::Object>(button), "label", rt::Dynamic(label)));
    // A label set by its general name has to arrive in the typed field as well.
    EXPECT_EQ(button->_spriteLabel, label);
    EXPECT_EQ(rt::Reflect::getProperty(Ref<rt::Object>(button), "labelAlphas").at(2).toFloat(), 0.5);
    EXPECT_EQ(rt::Reflect::getProperty(Ref<rt::Object>(button), "statusAnimations").at(1).toString(),
              "highlight");
    EXPECT_EQ(rt::Reflect::getProperty(Ref<rt::Object>(button), "mouseButtons").at(0).toInt(), -1);
    // The handler presses the button's own input without any pointer, so justPressed is true while
    // there is no current input.
    rt::Reflect::callMethod(Ref<rt::Object>(button), "onDownHandler");
    EXPECT_TRUE(rt::Reflect::getProperty(Ref<rt::Object>(button), "justPressed").toBool());
    EXPECT_TRUE(rt::Reflect::getProperty(Ref<rt::Object>(button), "currentInput").isNull());
    button->destroy();
    label->destroy();
}

// A button under a moving pointer with the movement limit on, and a bar whose parent's value
// changes every step, for many steps: neither takes pooled points or rectangles it keeps.
TEST_F(NxTypedButtonTest, PerStepPathsGiveBackWhatTheyTake) {
    InputHarness h;
    h.steps(1);
    auto button = make<Button>(100, 100);
    // With a limit set, the button also runs the code that compares the pointer with the place
    // where the press began.
    button->maxInputMovement = 10;
    auto label = make<NxSprite>();
    button->set_label(label);
    h.game->_state->add(button);
    auto owner = make<NxObject>();
    auto bar = make<NxBar>(0, 0, NxBarFillDirection::HORIZONTAL_INSIDE_OUT, 100, 10, owner, "x", 0, 100);
    h.game->_state->add(bar);
    // Counts the points and rectangles currently taken from the pools. A path that takes one per
    // step and keeps it makes the count grow.
    auto inUse = [] { return std::pair{NxPoint::_pool.inUse(), NxRect::_pool.inUse()}; };
    std::pair<int, int> settled;
    for (int step = 0; step < 400; ++step) {
        // The first 40 steps let one-time allocations happen. Steps 39 and 399, the last before
        // each count, both leave the pointer off the button, so the two counts compare like with
        // like.
        if (step == 40) settled = inUse();
        // Every third step is off the button; the others lie between 110 and 129, within its 100
        // to 180.
        const double x = step % 3 == 0 ? OFF_X : ON_X + step % 20;
        h.headless.mouseMove(h.next(), x, ON_Y);
        // A press every seventh step is released three steps later, on or off the button: step 7
        // presses at 117 and step 10 releases at 120, while step 21 presses outside.
        if (step % 7 == 0) h.headless.mouseDown(h.next(), MouseButton::Left, x, ON_Y);
        if (step % 7 == 3) h.headless.mouseUp(h.next(), MouseButton::Left, x, ON_Y);
        // Runs from 0 to 100 and starts over, covering the bar's whole range and giving it a new
        // value at each step.
        owner->set_x(step % 101);
        h.steps(1); // the game draws both too
    }
    EXPECT_EQ(inUse(), settled);
    // The harness drops its cameras without destroying them; a draw stack of more than one
    // item links its items both ways, so the last frame's stack is let go here.
    for (const auto& c : *NxG::cameras->list)
        c->clearDrawStack();
}
