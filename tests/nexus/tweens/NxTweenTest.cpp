// The tween base and its manager: timing of runs, types, delays, callbacks, and changes of
// the manager's list made by callbacks during a pass. Sections: fixture, timing, manager.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nexus/NxG.h"
#include "nexus/NxObject.h"
#include "nexus/math/NxPoint.h"
#include "nexus/system/frontEnds/PluginFrontEnd.h"
#include "nexus/system/frontEnds/SignalFrontEnd.h"
#include "nexus/tweens/NumTween.h"
#include "nexus/tweens/NxEase.h"
#include "nexus/tweens/NxTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "nexus/tweens/VarTween.h"
#include "runtime/Error.h"

// ---- fixture

namespace {

using T = NxTweenType;

// Options whose callbacks write "s" (onStart), "u<scale>" (onUpdate), "c<scale>" (onComplete).
rt::Dynamic loggedOptions(std::string& log, Int type, Float startDelay = 0, Float loopDelay = 0,
                          NxEase::EaseFunction ease = nullptr) {
    // Builds one callback. It holds the log by reference, so the string must live as long as the
    // tween can still be stepped; the first argument of the call is the tween itself.
    auto note = [&log](const char* tag, bool withScale) {
        return rt::Dynamic::function([&log, tag, withScale](const rt::Args& args) {
            log += tag;
            if (withScale) log += rt::floatToString(args.at(0).as<NxTween>()->scale);
            return rt::Dynamic();
        });
    };
    rt::Dynamic options = rt::Dynamic::record();
    options.set("type", type);
    options.set("startDelay", startDelay);
    options.set("loopDelay", loopDelay);
    if (ease) options.set("ease", NxEase::value(ease));
    options.set("onStart", note("s", false));
    options.set("onUpdate", note("u", true));
    options.set("onComplete", note("c", true));
    return options;
}

class NxTweenTest : public ::testing::Test {
protected:
    // Destroying a manager leaves its list as it is, so the tweens are cleared separately. The
    // last test destroys this manager itself, so both calls must also work on one already
    // destroyed.
    void TearDown() override {
        manager->clear();
        manager->destroy();
    }
    bool listed(const Ref<NxTween>& tween) const {
        for (const auto& held : *manager->_tweens)
            if (held == tween) return true;
        return false;
    }
    // Steps the manager, writing "/" after each step.
    void run(std::string& log, const std::vector<Float>& steps) {
        // A step in which no callback runs leaves just its slash, so two slashes in a row stand
        // for a silent step.
        for (Float step : steps) {
            manager->update(step);
            log += "/";
        }
    }

    Ref<NxTweenManager> manager = make<NxTweenManager>();
};

struct TimingCase {
    const char* name;
    Int type;
    Float duration;
    Float startDelay;
    Float loopDelay;
    NxEase::EaseFunction ease;
    std::vector<Float> steps;
    const char* log;
    Int executions;
    bool listed;
};

// In the start delay case the time reaches 0.25, 0.5, 0.75 and 1.25: the first is inside the
// delay, the second lands on it and updates at 0 without starting, the third starts at 0.25 and
// the last gives 0.75. In pingpong, the 0.25 after c1 is inside the loop delay; the next 0.5 makes
// 0.75, which is 0.25 into the way back, so the scale is 0.75. A backward run turns the eased
// value round: 1 - 0.125 = 0.875.
const TimingCase timingCases[] = {
    // A run of no length ends at its first update with the exact end (started only if time passed).
    {"zero duration ends at once", T::ONESHOT, 0, 0, 0, nullptr, {0, 1, 5}, "c1///", 1, false},
    {"NaN duration ends at once", T::ONESHOT, NAN, 0, 0, nullptr, {0.1, 1}, "sc1//", 1, false},
    {"zero looping ends every step", T::LOOPING, 0, 0, 0, nullptr, {0.1, 0.1}, "sc1/sc1/", 2, true},
    // The start needs time past the delay (strict), the update does not.
    {"zero step without delay updates", T::ONESHOT, 1, 0, 0, nullptr, {0}, "u0/", 0, true},
    {"start delay", T::ONESHOT, 1, 0.5, 0, nullptr, {0.25, 0.25, 0.25, 0.5}, "/u0/su0.25/u0.75/", 0, true},
    {"jump past the end", T::ONESHOT, 1, 0, 0, nullptr, {5}, "sc1/", 1, false},
    {"backward ends at 0", T::ONESHOT | T::BACKWARD, 1, 0, 0, nullptr, {0.5, 0.6}, "su0.5/c0/", 1, false},
    {"eased backward", T::PERSIST | T::BACKWARD, 1, 0, 0, NxEase::cubeIn, {0.5, 1}, "su0.875/c0/", 1, true},
    {"eased end is exact", T::ONESHOT, 1, 0, 0, NxEase::expoInOut, {1}, "sc1/", 1, false},
    {"looping", T::LOOPING, 1, 0, 0, nullptr, {0.5, 0.5, 0.5, 0.5}, "su0.5/c1/su0.5/c1/", 2, true},
    // Forward, back after the loop delay, forward again.
    {"pingpong",
     T::PINGPONG,
     1,
     0,
     0.5,
     nullptr,
     {0.5, 0.5, 0.25, 0.5, 0.75, 1, 0.5},
     "su0.5/c1//su0.75/c0/su0.5/c1/",
     3,
     true},
    // Two kinds at once match none: the tween stays active and finished and completes again.
    {"type 6 completes every step",
     T::LOOPING | T::PINGPONG,
     1,
     0,
     0,
     nullptr,
     {1, 0.1, 0.1},
     "sc1/c1/c1/",
     3,
     true},
};

} // namespace

// ---- timing

TEST_F(NxTweenTest, TimingOfRuns) {
    for (const TimingCase& c : timingCases) {
        SCOPED_TRACE(c.name);
        std::string log;
        auto tween =
            manager->num(0, 1, c.duration, loggedOptions(log, c.type, c.startDelay, c.loopDelay, c.ease));
        run(log, c.steps);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(tween->executions, c.executions);
        EXPECT_EQ(listed(tween), c.listed);
        // Looping and persisting tweens are still listed here, and their callbacks write into this
        // iteration's log, so they have to go before the string does.
        manager->clear();
    }
}

TEST_F(NxTweenTest, TypesAreNormalisedAndAMissingTypeIsWrittenBack) {
    // A type of 0 becomes a one-shot and 16 becomes persisting and backward, while 6 and 24 are
    // stored as given, even though 6 is two kinds at once.
    struct {
        Int given, stored;
        bool backward;
    } cases[] = {{0, T::ONESHOT, false}, {16, T::PERSIST | T::BACKWARD, true}, {6, 6, false}, {24, 24, true}};
    for (const auto& c : cases) {
        rt::Dynamic options = rt::Dynamic::record();
        options.set("type", c.given);
        auto tween = make<NumTween>(options, manager);
        EXPECT_EQ(tween->type, c.stored) << c.given;
        EXPECT_EQ(tween->backward, c.backward) << c.given;
    }
    rt::Dynamic options = rt::Dynamic::record();
    options.set("startDelay", -2.0);
    auto tween = make<NumTween>(options, manager);
    EXPECT_EQ(options.get("type"), rt::Dynamic(T::ONESHOT)); // the caller's own record
    EXPECT_EQ(tween->startDelay, 2);                         // delays are absolute
    EXPECT_EQ(make<NumTween>(nullptr, manager)->type, T::ONESHOT);
    EXPECT_EQ(make<NumTween>()->manager.lock(), NxTween::globalManager);
}

TEST_F(NxTweenTest, PersistStartedAgainWaitsTheLoopDelay) {
    std::string log;
    auto tween = manager->num(0, 1, 1, loggedOptions(log, T::PERSIST, 0, 0.5));
    run(log, {1});
    EXPECT_EQ(log, "sc1/");
    EXPECT_FALSE(tween->active);
    EXPECT_TRUE(tween->finished);
    ASSERT_TRUE(listed(tween));
    // The tween is still listed, so starting it is enough. The loop delay of 0.5 applies now in
    // place of the start delay of 0: the step to 0.25 is silent, and the step to 0.75 is 0.25 into
    // the run.
    tween->start();
    run(log, {0.25, 0.5});
    EXPECT_EQ(log, "sc1//su0.25/");
}

TEST_F(NxTweenTest, DeactivatingInOnCompleteHoldsTheNextLoop) {
    int completes = 0;
    rt::Dynamic options = rt::Dynamic::record();
    options.set("type", T::LOOPING);
    options.set("onComplete", rt::Dynamic::function([&completes](const rt::Args& args) {
                    ++completes;
                    // Switching the tween off here, before the loop goes on, must hold the next
                    // run back until set_active(true).
                    args[0].as<NxTween>()->set_active(false);
                    return rt::Dynamic();
                }));
    auto tween = manager->num(0, 10, 1, options);
    manager->update(1.5);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(tween->active);
    EXPECT_TRUE(tween->_waitingForRestart);
    manager->update(5);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(tween->value, 10);
    tween->set_active(true); // starts the next run from its beginning
    EXPECT_TRUE(tween->active);
    EXPECT_FALSE(tween->finished);
    manager->update(0.25);
    // 10 * 0.25: neither the 0.5 by which the first step overshot nor the 5 seconds of the pause
    // count towards the new run.
    EXPECT_EQ(tween->value, 2.5);
}

// ---- manager

TEST_F(NxTweenTest, TweensAddedByCallbacksJoinThisPassOrTheNext) {
    std::vector<std::string> seen;
    auto follower = [&seen](const char* name) { return [&seen, name](Float) { seen.push_back(name); }; };
    rt::Dynamic options = rt::Dynamic::record();
    options.set("onStart", rt::Dynamic::function([&](const rt::Args&) {
                    manager->num(0, 1, 1, nullptr, follower("fromStart"));
                    return rt::Dynamic();
                }));
    options.set("onComplete", rt::Dynamic::function([&](const rt::Args&) {
                    manager->num(0, 1, 1, nullptr, follower("fromComplete"));
                    return rt::Dynamic();
                }));
    manager->num(0, 1, 1, options);
    // A step of 2 both starts and ends the run of 1. The tween added by onStart joins the list
    // while the pass is still walking it and is updated at once; onComplete is called after the
    // walk, so its tween waits for the next pass.
    manager->update(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"fromStart"}));
    // The first follower got the whole step of 2 and ended, so this pass adds just the second
    // name.
    manager->update(0.1);
    EXPECT_EQ(seen, (std::vector<std::string>{"fromStart", "fromComplete"}));
}

TEST_F(NxTweenTest, CallbacksCancelTweensEvenWhenAlreadyFinished) {
    int completes = 0;
    rt::Dynamic counting = rt::Dynamic::record();
    counting.set("onComplete", rt::Dynamic::function([&completes](const rt::Args&) {
                     ++completes;
                     return rt::Dynamic();
                 }));
    // `ending` ends in this pass and is collected before `canceller` runs and cancels it.
    auto ending = manager->num(0, 1, 1, counting);
    Ref<NxTween> target = ending;
    rt::Dynamic cancelling = rt::Dynamic::record();
    // The callback has its own copy of the reference, so clearing the local one below does not
    // stop it from reaching the tween.
    cancelling.set("onUpdate", rt::Dynamic::function([target](const rt::Args&) {
                       target->cancel();
                       return rt::Dynamic();
                   }));
    auto canceller = manager->num(0, 1, 10, cancelling);
    target = nullptr;
    manager->update(1);
    EXPECT_EQ(completes, 0); // destroyed before its finish: no onComplete
    EXPECT_TRUE(ending->finished);
    EXPECT_FALSE(ending->active);
    EXPECT_FALSE(listed(ending));
    EXPECT_TRUE(listed(canceller));
    EXPECT_EQ(manager->_tweens->size(), 1u);

    // A tween that cancels itself in its own onComplete.
    rt::Dynamic selfCancel = rt::Dynamic::record();
    // A looping tween would start again after onComplete; the second update shows that the cancel
    // prevents it.
    selfCancel.set("type", T::LOOPING);
    selfCancel.set("onComplete", rt::Dynamic::function([&completes](const rt::Args& args) {
                       ++completes;
                       args[0].as<NxTween>()->cancel();
                       return rt::Dynamic();
                   }));
    auto looping = manager->num(0, 1, 1, selfCancel);
    manager->update(1);
    manager->update(1);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(looping->active);
    EXPECT_FALSE(listed(looping));
    EXPECT_EQ(looping->onComplete, nullptr); // released, not put back after the call
}

TEST_F(NxTweenTest, RemoveMovesTheLastTweenIntoTheGap) {
    auto a = manager->num(0, 1);
    auto b = manager->num(0, 1);
    auto c = manager->num(0, 1);
    // From a, b, c the last one takes the place of the first, giving c, b: removal does not keep
    // the order. Passing false takes the tween off the list without destroying it.
    EXPECT_EQ(manager->remove(a, false), a);
    EXPECT_EQ(*manager->_tweens, (std::vector<Ref<NxTween>>{c, b}));
    EXPECT_FALSE(a->active);
    EXPECT_EQ(a->manager.lock(), manager); // kept: not destroyed
    EXPECT_EQ(manager->remove(nullptr), nullptr);
    EXPECT_EQ(manager->add(nullptr), nullptr);
    EXPECT_EQ(manager->_tweens->size(), 2u);
}

namespace {
// A small object with a nested point, to tween "scale.x" and "scale.y".
class Scaled : public NxObject {
    RT_CLASS(Scaled)
    Ref<NxPoint> scale = make<NxPoint>(1, 1);
};
// Paths are looked up by name through reflection, so scale has to be registered here; x and y come
// from the base class.
RT_REFLECT(Scaled, "tests.Scaled", NxObject) {
    r.field("scale", &Scaled::scale);
}
} // namespace

TEST_F(NxTweenTest, FindingAndCancellingTheTweensOfAnObject) {
    auto object = make<Scaled>();
    auto other = make<Scaled>();
    auto values = [](const char* path) {
        rt::Dynamic record = rt::Dynamic::record();
        record.set(path, 5.0);
        return record;
    };
    auto byX = manager->tween(object, values("x"), 1);
    auto byScaleX = manager->tween(object, values("scale.x"), 1);
    auto byScaleY = manager->tween(object, values("scale.y"), 1);
    auto ofOther = manager->tween(other, values("x"), 1);
    auto number = manager->num(0, 1);

    std::vector<NxTween*> walked;
    manager->forEachTweensOf(object, {}, [&walked](NxTween* tween) { walked.push_back(tween); });
    EXPECT_EQ(walked, (std::vector<NxTween*>{byX.get()})); // the scale tweens drive the point
    walked.clear();
    // Paths that lead nowhere, through a missing piece or one beneath a number, are passed over
    // here, while making a tween with such a path raises an error.
    manager->forEachTweensOf(object, {"x", "scale.y", "missing.x", "x.y"},
                             [&walked](NxTween* tween) { walked.push_back(tween); });
    EXPECT_EQ(walked, (std::vector<NxTween*>{byScaleY.get(), byX.get()})); // from the end

    manager->cancelTweensOf(object, {"scale.x"});
    EXPECT_TRUE(listed(byScaleY));
    EXPECT_FALSE(listed(byScaleX));
    EXPECT_FALSE(byScaleX->active);

    auto second = manager->tween(object, values("y"), 1);
    manager->cancelTweensOf(object);
    // The list was byX, number, byScaleY, ofOther, second. Walking from the end, second goes
    // first, then byX, whose place ofOther takes. The gap is thus filled by a tween already
    // visited, so none is skipped; a walk from the front would pass over the one moved in.
    // byScaleY stays because its target is the point.
    EXPECT_EQ(*manager->_tweens, (std::vector<Ref<NxTween>>{ofOther, number, byScaleY}));
    EXPECT_FALSE(listed(second));

    manager->cancelTweensOf(number); // a number tween belongs to no object
    EXPECT_TRUE(listed(number));
    try {
        manager->cancelTweensOf(nullptr);
        FAIL() << "no error";
    } catch (const rt::Error& e) {
        EXPECT_STREQ(e.what(), "Cannot cancel tween variables of an object that is null.");
    }
}

TEST_F(NxTweenTest, CancelStartsTheChain) {
    auto first = manager->num(0, 1);
    auto next = make<NumTween>(nullptr, manager);
    next->tween(0, 1, 1);
    // Switched off by hand, so that being active after the cancel can come from nothing but the
    // chain.
    next->set_active(false);
    first->setChain(rt::newArray<Ref<NxTween>>({next}));
    first->cancel();
    EXPECT_EQ(first->_chainedTweens, nullptr); // destroyed
    EXPECT_TRUE(next->active);
    EXPECT_TRUE(listed(next));
    EXPECT_FALSE(listed(first));
}

TEST_F(NxTweenTest, GlobalManagerIsTheSecondPluginAndEmptiesOnStateSwitch) {
    ASSERT_TRUE(NxTween::globalManager);
    ASSERT_GE(NxG::plugins->list->size(), 2u);
    EXPECT_EQ((*NxG::plugins->list)[1], NxTween::globalManager);
    EXPECT_FALSE(NxTween::globalManager->visible);

    auto object = make<NxObject>();
    rt::Dynamic values = rt::Dynamic::record();
    values.set("x", 10.0);
    auto kept = NxTween::tween(object, values, 1);
    auto number = NxTween::num(0, 1, 1, nullptr, [](Float) {});
    // The switch destroys the tweens as well as emptying the list: the references to the object
    // and to the function are dropped too.
    NxG::signals->preStateSwitch->dispatch();
    EXPECT_TRUE(NxTween::globalManager->_tweens->empty());
    EXPECT_FALSE(kept->active);
    EXPECT_EQ(kept->_object, nullptr);
    EXPECT_EQ(number->_tweenFunction, nullptr);

    // A destroyed manager no longer listens.
    auto own = manager;
    // One tween is left in the list on purpose: if the destroyed manager still heard the signal,
    // the list would be emptied.
    own->num(0, 1);
    own->destroy();
    NxG::signals->preStateSwitch->dispatch();
    EXPECT_EQ(own->_tweens->size(), 1u);
}
