// Transitionable states: which records play, the statics, and a whole switch from one
// screen to the next on the game loop with the system's default records.
#include "nexus/addons/transition/NxTransitionableState.h"

#include <gtest/gtest.h>

#include "nexus/addons/transition/Transition.h"
#include "nexus/addons/transition/TransitionFade.h"
#include "tests/nexus/addons/transition/Stepper.h"
#include "tests/nexus/addons/transition/TransitionFixture.h"

namespace {

// Gives null both for a sub-state that is not a Transition and for a transition whose effect is
// not a fade, so callers assert on the result before using it.
Ref<TransitionFade> fadeOf(const Ref<NxSubState>& subState) {
    auto transition = rt::cast<Transition>(subState);
    return transition ? rt::cast<TransitionFade>(transition->_effect) : nullptr;
}

} // namespace

class NxTransitionableStateTest : public TransitionFixture {};

TEST_F(NxTransitionableStateTest, OnlyFadeAndTilesRecordsPlayAndOtherTypesActAsNone) {
    struct Case {
        const char* type; // null: a record whose type is null
        Bool plays;
    };
    const Case cases[] = {
        {"fade", true}, {"tiles", true}, {"none", false}, {"wipe", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "null");
        // Each case starts from a fade record and changes the type alone, so a difference in the
        // outcome comes from the type.
        auto data = record("fade");
        data->type = c.type ? std::optional<std::string>(c.type) : std::nullopt;
        auto state = make<NxTransitionableState>(data, data);
        EXPECT_EQ(state->get_hasTransIn(), c.plays);
        EXPECT_EQ(state->get_hasTransOut(), c.plays);
        if (c.plays) continue;
        state->create();
        EXPECT_FALSE(state->_requestedSubState) << "nothing opened";
        EXPECT_TRUE(state->switchTo(make<NxState>())) << "the switch is not held";
        EXPECT_FALSE(state->_exiting);
        state->destroy();
    }
    EXPECT_FALSE(make<NxTransitionableState>()->get_hasTransIn()) << "no record while the defaults are null";
}

TEST_F(NxTransitionableStateTest, RecordsAreTakenFromTheDefaultsAtConstructionAndLeftIntactByDestroy) {
    // Built while both defaults are null, so it has no records: create opens nothing and switchTo
    // lets the switch go ahead at once.
    auto early = make<NxTransitionableState>();
    early->create();
    EXPECT_FALSE(early->_requestedSubState);
    EXPECT_TRUE(early->switchTo(make<NxState>()));

    setDefaults();
    auto later = make<NxTransitionableState>();
    EXPECT_EQ(later->transIn, NxTransitionableState::defaultTransIn);
    EXPECT_EQ(later->transOut, NxTransitionableState::defaultTransOut);
    Ref<TransitionData> shared = later->transIn;
    // Replaces the static reference and leaves the record itself alone, so the state keeps the one
    // it took when constructed.
    NxTransitionableState::defaultTransIn = record("tiles");
    EXPECT_EQ(later->transIn, shared) << "a later change of the defaults does not reach it";
    later->destroy();
    EXPECT_FALSE(later->transIn);
    EXPECT_FALSE(later->transOut);
    EXPECT_FALSE(later->_onExit);
    // TransitionData::destroy clears the region, so a region still there shows that the state let
    // go of the record without destroying it; other states may hold the same one.
    EXPECT_TRUE(shared->region) << "the shared record is not destroyed";
}

// The out-transition is followed through three marks: the tween's end, seen in the y of `back`;
// the timer's finish, seen in transOutFinished; and the change of state. Each must come one step
// after the one before. Both passes are alike until the finish, after which the second asks for C
// in place of B.
TEST_F(NxTransitionableStateTest, ASwitchWaitsForTheOutTransitionAndTheScreenStaysCoveredIntoTheNext) {
    for (Bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "a request after the finish replaces the first" : "the first request stands");
        setDefaults();
        GameHarness h;
        h.start(&NxState::staticClass());
        Stepper s(h);
        auto a = make<NxTransitionableState>();
        auto b = make<NxTransitionableState>();
        auto c = make<NxTransitionableState>();

        // A comes in under the in-transition, which closes the step after its tween ends.
        NxG::switchState(a);
        s.step();
        ASSERT_EQ(h.game->_state, a);
        const int created = s.steps;
        Ref<TransitionFade> in = fadeOf(a->subState);
        ASSERT_TRUE(in) << "opened in create and attached in the same step";
        int inEnd = -1;
        // The limit of 200 steps, against about 120 expected, ends the loop if the transition
        // hangs, and the checks below then fail instead of the test running on.
        while (a->subState && s.steps < created + 200) {
            s.step();
            // Records the first step at which `back` reaches 720, the height of the screen, where
            // it has swept clear; later steps must not overwrite it.
            if (inEnd < 0 && in->back && in->back->y == 720) inEnd = s.steps;
        }
        EXPECT_EQ(s.steps, inEnd + 1) << "closed at the step after the tween's end";
        EXPECT_NEAR(inEnd - created, 119, 1) << "1 s at 120 steps a second, counting the creating step";

        // A asks for B: held until the out-transition has finished.
        s.step();
        NxG::switchState(b);
        EXPECT_TRUE(a->_exiting);
        EXPECT_EQ(h.game->_requestedState, a);
        // The sub-state is merely requested at this point and gets attached in the next step, so
        // the fade is read from _requestedSubState rather than subState.
        Ref<TransitionFade> out = fadeOf(a->_requestedSubState);
        ASSERT_TRUE(out);
        const int asked = s.steps;
        int outEnd = -1, finished = -1;
        while (h.game->_state == a && s.steps < asked + 200) {
            s.step();
            if (h.game->_state != a) break;
            ASSERT_TRUE(a->subState) << "covered at step " << s.steps;
            if (outEnd < 0 && out->back->y == 0) outEnd = s.steps;
            // While the out-transition runs, asking for C must change nothing: the game goes on
            // requesting A, and B stays the one remembered.
            if (!a->transOutFinished) {
                NxG::switchState(c);
                ASSERT_EQ(h.game->_requestedState, a) << "dropped at step " << s.steps;
                continue;
            }
            if (finished < 0) finished = s.steps;
            // The finish has passed the held request on to the game, one step before the game acts
            // on it; in that gap a new request can still take its place.
            EXPECT_EQ(h.game->_requestedState, b);
            if (replace) {
                NxG::switchState(c);
                EXPECT_EQ(h.game->_requestedState, c);
            }
        }
        // 0.7 s at 120 steps a second is 84 steps.
        EXPECT_NEAR(outEnd - asked, 84, 1) << "0.7 s";
        EXPECT_EQ(finished, outEnd + 1) << "the timer finishes at the step after the tween";
        EXPECT_EQ(s.steps, finished + 1) << "the switch comes at the start of the next";
        EXPECT_FALSE(out->back) << "A went with its covering sub-state";

        auto next = rt::cast<NxTransitionableState>(h.game->_state);
        ASSERT_EQ(next, replace ? c : b);
        Ref<TransitionFade> nextIn = fadeOf(next->subState);
        ASSERT_TRUE(nextIn) << "covered again in the step of the switch";
        // An in-transition starts covered and uncovers the screen, so its end status is EMPTY.
        EXPECT_EQ(nextIn->_endStatus, TransitionStatus::EMPTY);
        const int switched = s.steps;
        while (next->subState && s.steps < switched + 200)
            s.step();
        EXPECT_FALSE(next->subState);
        EXPECT_NEAR(s.steps - switched, 120, 1);
        NxTransitionableState::defaultTransIn = nullptr;
        NxTransitionableState::defaultTransOut = nullptr;
    }
}

TEST_F(NxTransitionableStateTest, SkippingTheOutTransitionSwitchesAtTheNextStepAndTheEffectNeverCallsBack) {
    setDefaults();
    GameHarness h;
    h.start(&NxState::staticClass());
    Stepper s(h);
    auto a = make<NxTransitionableState>();
    a->transIn = nullptr;
    auto b = make<NxTransitionableState>();
    NxG::switchState(a);
    s.step();
    ASSERT_EQ(h.game->_state, a);

    NxTransitionableState::skipNextTransOut = true;
    NxG::switchState(b);
    EXPECT_FALSE(NxTransitionableState::skipNextTransOut) << "used up";
    EXPECT_TRUE(a->transOutFinished);
    EXPECT_EQ(h.game->_requestedState, b);
    // The out-transition is requested even when it is skipped. A is replaced at the next step, so
    // the effect is fetched now to be watched afterwards.
    auto abandoned = rt::cast<Transition>(a->_requestedSubState);
    ASSERT_TRUE(abandoned);
    Ref<TransitionEffect> effect = abandoned->_effect;
    s.step();
    EXPECT_EQ(h.game->_state, b);
    // 100 steps exceed the 84 that the 0.7 s fade would take, so an effect still running would
    // have finished by then.
    for (int i = 0; i < 100; ++i)
        s.step();
    EXPECT_FALSE(effect->finished);
}

TEST_F(NxTransitionableStateTest, SkipNextTransInWaitsForTheFirstScreenThatHasOne) {
    setDefaults();
    GameHarness h;
    h.start(&NxState::staticClass());
    Stepper s(h);
    auto plain = make<NxTransitionableState>();
    plain->transIn = plain->transOut = nullptr;
    auto covered = make<NxTransitionableState>();
    covered->transOut = nullptr;

    // Both flags are set ahead of a screen that has neither transition. Each is spent by a screen
    // that has the transition to skip, so they must outlast `plain`.
    NxTransitionableState::skipNextTransIn = true;
    NxTransitionableState::skipNextTransOut = true;
    NxG::switchState(plain);
    s.step();
    ASSERT_EQ(h.game->_state, plain);
    EXPECT_TRUE(NxTransitionableState::skipNextTransIn) << "kept past a screen without an in-transition";

    NxG::switchState(covered);
    EXPECT_TRUE(NxTransitionableState::skipNextTransOut) << "untouched by a screen without an out-transition";
    s.step();
    ASSERT_EQ(h.game->_state, covered);
    EXPECT_FALSE(NxTransitionableState::skipNextTransIn);
    EXPECT_FALSE(covered->subState);
    EXPECT_FALSE(covered->_requestedSubState);
}

// A screen that opens a sub-state (a pause, a game over) or closes the open one while its
// switch is on the way keeps the covering out-transition: the switch still comes after it.
TEST_F(NxTransitionableStateTest, NothingOpenedOrClosedOnTheWayOutHoldsTheSwitchBack) {
    for (Bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "opening");
        setDefaults();
        GameHarness h;
        h.start(&NxState::staticClass());
        Stepper s(h);
        auto a = make<NxTransitionableState>();
        a->transIn = nullptr;
        auto b = make<NxTransitionableState>();
        NxG::switchState(a);
        s.step();
        ASSERT_EQ(h.game->_state, a);

        NxG::switchState(b);
        const int asked = s.steps;
        while (h.game->_state == a && s.steps < asked + 400) {
            // Repeated before every step, so the attempt hits each phase: before the covering
            // sub-state is attached, during the tween, and between the finish and the switch.
            if (closing)
                a->closeSubState();
            else
                a->openSubState(make<NxSubState>());
            s.step();
        }
        EXPECT_TRUE(h.game->_state == b) << "still on the screen that asked to leave";
        // 84 steps for the tween, one for the timer's finish and one for the switch make 86.
        EXPECT_NEAR(s.steps - asked, 86, 2) << "0.7 s, and the switch at the step after";
        NxTransitionableState::defaultTransIn = nullptr;
        NxTransitionableState::defaultTransOut = nullptr;
    }
}
