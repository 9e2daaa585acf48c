// Actions and action sets: the per-tick cache, the walk over the inputs, removal and
// destruction, callbacks, and the cache seen from the frame loop.

#include <gtest/gtest.h>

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

// A game whose tick the test sets by hand.
struct Ticks : InputHarness {
    void at(Int tick) { game->ticks = tick; }
};

} // namespace

TEST(NxAction, EvaluatesOncePerTickAndLaterInputsFirst) {
    Ticks t;
    std::vector<std::string> log;
    auto action = make<NxActionDigital>("accept");
    auto a = make<ScriptedInput>("a", &log), b = make<ScriptedInput>("b", &log, true);
    action->add(a);
    action->add(b);
    action->add(a);
    EXPECT_EQ(action->inputs->size(), 2u) << "the same input once";

    t.at(0);
    EXPECT_FALSE(action->check()) << "the first check at tick 0 meets the initial timestamp";
    EXPECT_TRUE(log.empty());

    t.at(7);
    EXPECT_TRUE(action->check());
    EXPECT_EQ(log, (std::vector<std::string>{"b update", "b check", "a update", "a check"}));
    b->answer = false;
    EXPECT_TRUE(action->check()) << "the same tick answers alike";
    EXPECT_TRUE(action->triggered);
    EXPECT_EQ(log.size(), 4u) << "and touches no input";

    t.at(8);
    EXPECT_FALSE(action->check());
    EXPECT_FALSE(action->triggered);
}

// One input held by two actions is updated once per tick, so that both see the same edge: after
// a press of A, "jump" and "confirm" both answer to A just pressed.
TEST(NxAction, AnInputHeldByTwoActionsIsUpdatedOncePerTick) {
    Ticks t;
    std::vector<std::string> log;
    auto shared = make<ScriptedInput>("s", &log, true);
    auto jump = make<NxActionDigital>("jump"), confirm = make<NxActionDigital>("confirm");
    jump->add(shared);
    confirm->add(shared);
    t.at(3);
    EXPECT_TRUE(jump->check());
    EXPECT_TRUE(confirm->check());
    EXPECT_EQ(log, (std::vector<std::string>{"s update", "s check", "s check"}));
    t.at(4);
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
        t.at(5);
        EXPECT_TRUE(padJump->check());
        EXPECT_TRUE(padConfirm->check());
    }
    NxG::gamepads = gamepads;
}

TEST(NxAction, DestroyedInputsLeaveAtTheNextEvaluation) {
    Ticks t;
    std::vector<std::string> log;
    auto action = make<NxActionDigital>();
    auto a = make<ScriptedInput>("a", &log), b = make<ScriptedInput>("b", &log),
         c = make<ScriptedInput>("c", &log);
    for (auto& input : {a, b, c})
        action->add(input);
    t.at(1);
    action->check();
    b->destroy();
    c->destroy();
    action->check();
    EXPECT_EQ(action->inputs->size(), 3u) << "a cached check keeps them";
    log.clear();
    t.at(2);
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
    Ticks t;
    std::vector<std::string> log;
    int calls = 0;
    auto action = make<NxActionDigital>("pause", [&](const Ref<NxActionDigital>& a) {
        ++calls;
        EXPECT_EQ(a->name, "pause");
    });
    auto input = make<ScriptedInput>("a", &log, true);
    action->add(input);
    t.at(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(action->check());
    EXPECT_EQ(calls, 3);
    input->answer = false;
    t.at(4);
    EXPECT_FALSE(action->check());
    EXPECT_EQ(calls, 3);
}

// A callback may destroy its own action; the call finishes on its own copy.
TEST(NxActionDigital, ACallbackMayDestroyItsAction) {
    Ticks t;
    std::vector<std::string> log;
    auto action = make<NxActionDigital>();
    int calls = 0;
    action->callback = [&calls](const Ref<NxActionDigital>& a) {
        ++calls;
        a->destroy();
    };
    action->add(make<ScriptedInput>("a", &log, true));
    t.at(5);
    EXPECT_TRUE(action->check());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(action->callback);
    EXPECT_FALSE(action->inputs);
}

TEST(NxActionDigital, AfterDestroyLaterTicksAnswerFalseAndAddsStartANewList) {
    Ticks t;
    std::vector<std::string> log;
    auto action = make<NxActionDigital>("back", [](const Ref<NxActionDigital>&) {});
    auto input = make<ScriptedInput>("a", &log, true);
    action->add(input);
    t.at(10);
    EXPECT_TRUE(action->check());
    action->destroy();
    EXPECT_TRUE(input->destroyed);
    EXPECT_FALSE(action->inputs);
    EXPECT_FALSE(action->callback);
    EXPECT_TRUE(action->check()) << "the same tick keeps its answer";
    t.at(11);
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

// From the frame loop: the tick is set once per frame event, before its steps.
TEST(NxAction, AJustPressedKeyAnswersAlikeInEveryStepOfOneFrame) {
    GameHarness h;
    h.start(&ProbeState::staticClass(), 120, 60); // two steps per frame event
    auto action = make<NxActionDigital>()->addKey(NxKey::SPACE, kJustPressed);
    std::vector<std::pair<Int, Bool>> seen;
    ProbeState::onStep = [&] { seen.emplace_back(h.game->ticks, action->check()); };
    h.headless.runFrames(2);
    h.headless.keyDown(h.headless.nextFrameTime(), NxKey::SPACE);
    seen.clear();
    h.headless.runFrames(2);
    ProbeState::onStep = nullptr;
    ASSERT_FALSE(seen.empty());
    const Int pressTick = seen.front().first;
    int inPressFrame = 0;
    for (const auto& [tick, answer] : seen) {
        if (tick == pressTick) ++inPressFrame;
        EXPECT_EQ(answer, tick == pressTick) << "tick " << tick;
    }
    EXPECT_GE(inPressFrame, 2) << "the frame after the press ran two steps";
}

TEST(NxAction, TwoFramesInOneMillisecondShareTheAnswer) {
    Ticks t;
    std::vector<std::string> log;
    auto action = make<NxActionDigital>();
    auto input = make<ScriptedInput>("a", &log, true);
    action->add(input);
    t.frameAt(500.2);
    EXPECT_TRUE(action->check());
    input->answer = false;
    t.frameAt(500.7);
    EXPECT_TRUE(action->check());
    EXPECT_EQ(log.size(), 2u);
    t.frameAt(501.1);
    EXPECT_FALSE(action->check());
}
