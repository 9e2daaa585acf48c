// Actions and action sets: the cache kept until the input managers' next update, the walk over
// the inputs, removal and destruction, callbacks, and the cache seen from the frame loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "../InputHarness.h"
#include "nexus/input/actions/NxActionInputDigitalGamepad.h"
#include "nexus/input/actions/NxActionInputDigitalKeyboard.h"
#include "nexus/input/actions/NxActionSet.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/keyboard/NxKey.h"
#include "tests/nexus/input/gamepad/ScriptedPads.h"

namespace {

constexpr Int kPressed = static_cast<Int>(NxInputState::PRESSED);
constexpr Int kJustPressed = static_cast<Int>(NxInputState::JUST_PRESSED);

// An input that answers as told and writes every call into a shared log.
class ScriptedInput : public NxActionInputDigital {
public:
    Bool answer = false;
    std::string label;
    std::vector<std::string>* log = nullptr;

    void construct(std::string name, std::vector<std::string>* target, Bool triggered = false) {
        NxActionInputDigital::construct(NxInputDevice::KEYBOARD, 0, kPressed);
        label = std::move(name);
        log = target;
        answer = triggered;
    }
    void update() override { log->push_back(label + " update"); }
    Bool check(NxAction*) override {
        log->push_back(label + " check");
        return answer;
    }
};

// A game whose input updates the test makes by hand, as far as an action's cache sees them.
struct Steps : InputHarness {
    void step() { ++NxG::inputs->version; }
};

} // namespace

TEST(NxAction, EvaluatesOncePerInputUpdateAndLaterInputsFirst) {
    Steps t;
    std::vector<std::string> log;
    auto action = make<NxActionDigital>("accept");
    auto a = make<ScriptedInput>("a", &log), b = make<ScriptedInput>("b", &log, true);
    action->add(a);
    action->add(b);
    action->add(a);
    EXPECT_EQ(action->inputs->size(), 2u) << "the same input once";

    EXPECT_TRUE(action->check()) << "the first check evaluates, whatever the managers' version";
    EXPECT_EQ(log, (std::vector<std::string>{"b update", "b check", "a update", "a check"}));
    b->answer = false;
    EXPECT_TRUE(action->check()) << "until the next update it answers alike";
    EXPECT_TRUE(action->triggered);
    EXPECT_EQ(log.size(), 4u) << "and touches no input";

    t.step();
    EXPECT_FALSE(action->check());
    EXPECT_FALSE(action->triggered);
    b->answer = true;
    NxG::inputs->reset();
    EXPECT_TRUE(action->check()) << "a reset of the managers is news too";
}

// One input held by two actions is updated once per step, so that both see the same edge: after
// a press of A, "jump" and "confirm" both answer to A just pressed.
TEST(NxAction, AnInputHeldByTwoActionsIsUpdatedOncePerStep) {
    Steps t;
    std::vector<std::string> log;
    auto shared = make<ScriptedInput>("s", &log, true);
    auto jump = make<NxActionDigital>("jump"), confirm = make<NxActionDigital>("confirm");
    jump->add(shared);
    confirm->add(shared);
    t.step();
    EXPECT_TRUE(jump->check());
    EXPECT_TRUE(confirm->check());
    EXPECT_EQ(log, (std::vector<std::string>{"s update", "s check", "s check"}));
    t.step();
    confirm->check();
    jump->check();
    EXPECT_EQ(log.size(), 6u) << "one more update, two more checks";

    const Ref<NxGamepadManager> gamepads = NxG::gamepads;
    {
        ScriptedPadManager m;
        m.pads.connect(1, "a");
        m.pads.button(1, app::gamepad::Button::A, true);
        m.manager->update();
        auto a = make<NxActionInputDigitalGamepad>(NxGamepadInputID::A, kJustPressed, 0);
        auto padJump = make<NxActionDigital>("jump"), padConfirm = make<NxActionDigital>("confirm");
        padJump->add(a);
        padConfirm->add(a);
        t.step();
        EXPECT_TRUE(padJump->check());
        EXPECT_TRUE(padConfirm->check());
    }
    NxG::gamepads = gamepads;
}

TEST(NxAction, DestroyedInputsLeaveAtTheNextEvaluation) {
    Steps t;
    std::vector<std::string> log;
    auto action = make<NxActionDigital>();
    auto a = make<ScriptedInput>("a", &log), b = make<ScriptedInput>("b", &log),
         c = make<ScriptedInput>("c", &log);
    for (auto& input : {a, b, c})
        action->add(input);
    t.step();
    action->check();
    b->destroy();
    c->destroy();
    action->check();
    EXPECT_EQ(action->inputs->size(), 3u) << "a cached check keeps them";
    log.clear();
    t.step();
    action->check();
    EXPECT_EQ(*action->inputs, (std::vector<Ref<NxActionInput>>{a}));
    EXPECT_EQ(log, (std::vector<std::string>{"a update", "a check"}));
}

// How the game unbinds one device kind: last to first, remove with destroy.
TEST(NxAction, RemovingTheGamepadInputsKeepsTheKeysInOrder) {
    auto action = make<NxActionDigital>();
    action->addKey(NxKey::A, kPressed)
        ->addGamepad(NxGamepadInputID::A, kPressed, 0)
        ->addKey(NxKey::B, kJustPressed);
    action->addGamepad(NxGamepadInputID::B, kJustPressed, 0)->addKey(NxKey::C, kPressed);
    const auto before = *action->inputs;
    for (size_t i = action->inputs->size(); i-- > 0;) {
        auto input = (*action->inputs)[i];
        if (input->device == NxInputDevice::GAMEPAD) action->remove(input, true);
    }
    EXPECT_EQ(*action->inputs, (std::vector<Ref<NxActionInput>>{before[0], before[2], before[4]}));
    EXPECT_TRUE(before[1]->destroyed && before[3]->destroyed);
    EXPECT_FALSE(before[0]->destroyed);

    auto stranger = make<NxActionInputDigitalKeyboard>(NxKey::D, kPressed);
    action->remove(stranger, true);
    EXPECT_EQ(action->inputs->size(), 3u);
    EXPECT_TRUE(stranger->destroyed) << "destroyed although it was not held";
    EXPECT_TRUE(action->checkExists(before[0]));
    EXPECT_FALSE(action->checkExists(stranger));
}

TEST(NxActionDigital, TheCallbackRunsOnEveryTrueCheck) {
    Steps t;
    std::vector<std::string> log;
    int calls = 0;
    auto action = make<NxActionDigital>("pause", [&](const Ref<NxActionDigital>& a) {
        ++calls;
        EXPECT_EQ(a->name, "pause");
    });
    auto input = make<ScriptedInput>("a", &log, true);
    action->add(input);
    t.step();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(action->check());
    EXPECT_EQ(calls, 3);
    input->answer = false;
    t.step();
    EXPECT_FALSE(action->check());
    EXPECT_EQ(calls, 3);
}

// A callback may destroy its own action; the call finishes on its own copy.
TEST(NxActionDigital, ACallbackMayDestroyItsAction) {
    Steps t;
    std::vector<std::string> log;
    auto action = make<NxActionDigital>();
    int calls = 0;
    action->callback = [&calls](const Ref<NxActionDigital>& a) {
        ++calls;
        a->destroy();
    };
    action->add(make<ScriptedInput>("a", &log, true));
    t.step();
    EXPECT_TRUE(action->check());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(action->callback);
    EXPECT_FALSE(action->inputs);
}

TEST(NxActionDigital, AfterDestroyLaterStepsAnswerFalseAndAddsStartANewList) {
    Steps t;
    std::vector<std::string> log;
    auto action = make<NxActionDigital>("back", [](const Ref<NxActionDigital>&) {});
    auto input = make<ScriptedInput>("a", &log, true);
    action->add(input);
    t.step();
    EXPECT_TRUE(action->check());
    action->destroy();
    EXPECT_TRUE(input->destroyed);
    EXPECT_FALSE(action->inputs);
    EXPECT_FALSE(action->callback);
    EXPECT_TRUE(action->check()) << "the same step keeps its answer";
    t.step();
    EXPECT_FALSE(action->check());
    EXPECT_FALSE(action->triggered);
    action->addKey(NxKey::ENTER, kJustPressed);
    ASSERT_TRUE(action->inputs);
    EXPECT_EQ(action->inputs->size(), 1u);
}

TEST(NxActionSet, HoldsEachActionOnceAndDestroysThemAll) {
    auto set = make<NxActionSet>("controls");
    ASSERT_TRUE(set->digitalActions && set->analogActions);
    EXPECT_TRUE(set->digitalActions->empty() && set->analogActions->empty());
    auto up = make<NxActionDigital>("up");
    auto stick = make<NxActionAnalog>("stick");
    EXPECT_TRUE(set->add(up));
    EXPECT_FALSE(set->add(up));
    EXPECT_TRUE(set->add(stick));
    EXPECT_EQ(set->digitalActions->size(), 1u);
    EXPECT_EQ(set->analogActions->size(), 1u);
    auto key = make<NxActionInputDigitalKeyboard>(NxKey::UP, kPressed);
    up->add(key);
    set->destroy();
    EXPECT_TRUE(key->destroyed);
    EXPECT_FALSE(up->inputs);
    EXPECT_FALSE(set->digitalActions || set->analogActions);

    auto given = rt::newArray<Ref<NxActionDigital>>({up});
    auto taken = make<NxActionSet>("given", given);
    EXPECT_EQ(taken->digitalActions, given) << "taken over, not copied";
}

// From the frame loop. A frame rate below the update rate (a lowered FPS limit) makes a frame
// event run several steps; the managers show a press as just pressed in the first of them only,
// and an action must too, or one press of a menu key moves two or three rows. A press and its
// release that both come before one frame event still count once.
TEST(NxAction, AnEdgeAnswersInOneStepHoweverManyStepsAFrameRuns) {
    struct Device {
        const char* name;
        std::function<void(NxActionDigital&, Int trigger)> bind;
        std::function<void(app::Headless&, double atMs, bool down)> send;
    };
    const Device devices[] = {
        {"key", [](NxActionDigital& a, Int trigger) { a.addKey(NxKey::SPACE, trigger); },
         [](app::Headless& h, double at, bool down) {
             down ? h.keyDown(at, NxKey::SPACE) : h.keyUp(at, NxKey::SPACE);
         }},
        {"gamepad button",
         [](NxActionDigital& a, Int trigger) { a.addGamepad(NxGamepadInputID::A, trigger, 0); },
         [](app::Headless& h, double at, bool down) { h.gamepadButton(at, 3, app::gamepad::A, down); }},
    };
    struct Press {
        const char* name;
        int framesHeld; // 0: released before the frame that brings the press
    };
    const Press presses[] = {{"held", 4}, {"tapped within a frame", 0}};
    const Int triggers[] = {kJustPressed, static_cast<Int>(NxInputState::JUST_RELEASED)};
    for (const Device& device : devices)
        for (const Press& press : presses)
            for (Int trigger : triggers)
                for (Int frameRate : {60, 45}) {
                    SCOPED_TRACE(testing::Message() << device.name << ", " << press.name << ", trigger "
                                                    << trigger << ", frame rate " << frameRate);
                    GameHarness h;
                    h.start(&ProbeState::staticClass(), 120, 120);
                    h.stage->set_frameRate(frameRate); // as the FPS limit sets it
                    h.headless.gamepadAdded(h.headless.nextFrameTime(), 3, "pad");
                    h.headless.runFrames(3);
                    auto action = make<NxActionDigital>();
                    device.bind(*action, trigger);
                    // (the frame event's time, the answer) for each step
                    std::vector<std::pair<Int, Bool>> seen;
                    ProbeState::onStep = [&] { seen.emplace_back(h.game->ticks, action->check()); };
                    h.headless.runFrames(2);
                    seen.clear();
                    const double down = h.headless.nextFrameTime() - 1;
                    device.send(h.headless, down, true);
                    if (press.framesHeld == 0) device.send(h.headless, down + 0.5, false);
                    h.headless.runFrames(press.framesHeld);
                    if (press.framesHeld > 0) device.send(h.headless, h.headless.nextFrameTime() - 1, false);
                    h.headless.runFrames(4);
                    ProbeState::onStep = nullptr;
                    h.headless.gamepadRemoved(h.headless.nextFrameTime(), 3); // the next case finds none
                    h.headless.runFrames(1);

                    int answered = 0;
                    for (const auto& step : seen)
                        answered += step.second ? 1 : 0;
                    EXPECT_EQ(answered, 1) << "steps that saw the edge";
                    ASSERT_FALSE(seen.empty());
                    const Int pressFrame = seen.front().first;
                    EXPECT_GE(std::count_if(seen.begin(), seen.end(),
                                            [&](const auto& step) { return step.first == pressFrame; }),
                              2)
                        << "the frame that brought the press ran several steps";
                }
}

// A frame event that runs no step (it came too soon after the last, as at a frame rate above the
// update rate) updates no input, so the answer stays; the next step's update brings the new one.
TEST(NxAction, AFrameEventWithoutAStepKeepsTheAnswer) {
    Steps t;
    std::vector<std::string> log;
    auto action = make<NxActionDigital>();
    auto input = make<ScriptedInput>("a", &log, true);
    action->add(input);
    t.frameAt(500);
    EXPECT_TRUE(action->check());
    input->answer = false;
    t.frameAt(500.9);
    EXPECT_TRUE(action->check());
    EXPECT_EQ(log.size(), 2u);
    t.frameAt(510);
    EXPECT_FALSE(action->check());
}
