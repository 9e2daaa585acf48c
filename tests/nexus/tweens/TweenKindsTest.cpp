// The tween kinds: properties by name (VarTween), a number handed to a function (NumTween)
// and an object's angle (AngleTween).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "nexus/NxObject.h"
#include "nexus/tweens/AngleTween.h"
#include "nexus/tweens/NumTween.h"
#include "nexus/tweens/NxTweenManager.h"
#include "nexus/tweens/VarTween.h"
#include "platform/display/Sprite.h"
#include "runtime/Error.h"

namespace {

// A small object to tween: `level` counts the writes through its setter.
class Dial : public rt::Object {
    RT_CLASS(Dial)
    Float level = 0;
    Int writes = 0;
    Int steps = 0; // a whole-number field
    std::string label = "dial";
    Ref<Dial> inner;
    std::function<void()> afterLevel; // run by the setter after each write

    Float set_level(Float value) {
        ++writes;
        level = value;
        if (afterLevel) afterLevel();
        return level;
    }
};
RT_REFLECT(Dial, "tests.Dial", rt::Object) {
    r.property("level", &Dial::level, &Dial::set_level);
    r.field("steps", &Dial::steps);
    r.field("label", &Dial::label);
    r.field("inner", &Dial::inner);
}

rt::Dynamic record(std::initializer_list<std::pair<const char*, rt::Dynamic>> fields) {
    rt::Dynamic result = rt::Dynamic::record();
    for (const auto& [key, value] : fields)
        result.set(key, value);
    return result;
}

rt::Dynamic callback(std::function<void(NxTween*)> fn) {
    return rt::Dynamic::function([fn](const rt::Args& args) {
        fn(args.at(0).as<NxTween>().get());
        return rt::Dynamic();
    });
}

class TweenKindsTest : public ::testing::Test {
protected:
    void TearDown() override {
        manager->clear();
        manager->destroy();
    }

    Ref<NxTweenManager> manager = make<NxTweenManager>();
    Ref<Dial> dial = make<Dial>();
};

} // namespace

// ---- VarTween

TEST_F(TweenKindsTest, DelayedVarTweenStartsFromTheValueAfterTheDelay) {
    manager->tween(dial, record({{"level", 10.0}}), 1, record({{"startDelay", 0.5}}));
    manager->update(0.25);
    dial->level = 4;
    manager->update(0.25); // the delay elapses: nothing is written yet
    EXPECT_EQ(dial->writes, 0);
    manager->update(0.5);
    EXPECT_EQ(dial->level, 7); // from 4, halfway to 10
    manager->update(1);
    EXPECT_EQ(dial->level, 10);
    EXPECT_EQ(dial->writes, 2);
}

TEST_F(TweenKindsTest, CallbacksSeeThePreviousValuesAndOnCompleteTheEnd) {
    std::vector<Float> seen;
    auto note = [this, &seen](NxTween*) { seen.push_back(dial->level); };
    manager->tween(dial, record({{"level", 10.0}}), 1,
                   record({{"onUpdate", callback(note)}, {"onComplete", callback(note)}}));
    manager->update(0.5);  // reads the start (0) and writes at once
    manager->update(0.25); // onUpdate sees 5
    manager->update(0.5);  // onComplete sees the end
    EXPECT_EQ(seen, (std::vector<Float>{0, 5, 10}));
}

TEST_F(TweenKindsTest, LoopsKeepTheFirstStartValues) {
    dial->level = 2;
    manager->tween(dial, record({{"level", 12.0}}), 1, record({{"type", NxTweenType::LOOPING}}));
    manager->update(1);
    EXPECT_EQ(dial->level, 12);
    dial->level = 50;
    manager->update(0.5);
    EXPECT_EQ(dial->level, 7);

    // Ping-pong goes back through the same start and range.
    auto other = make<Dial>();
    manager->tween(other, record({{"level", 4.0}}), 1, record({{"type", NxTweenType::PINGPONG}}));
    manager->update(1);
    EXPECT_EQ(other->level, 4);
    manager->update(0.25);
    EXPECT_EQ(other->level, 3);
    manager->update(0.75);
    EXPECT_EQ(other->level, 0);
}

TEST_F(TweenKindsTest, PathsRecordsAndSetters) {
    dial->inner = make<Dial>();
    manager->tween(dial, record({{"inner.level", 8.0}, {"level", -8.0}}), 1);
    rt::Dynamic plain = record({{"v", 1.0}});
    manager->tween(plain, record({{"v", 3.0}}), 1);
    // The display object's setter keeps its colour transform in step with its alpha.
    auto sprite = make<display::Sprite>();
    manager->tween(sprite, record({{"alpha", 0.0}, {"rotation", 270.0}}), 1);
    manager->update(0.5);
    EXPECT_EQ(dial->inner->level, 4);
    EXPECT_EQ(dial->level, -4);
    EXPECT_EQ(plain.get("v"), rt::Dynamic(2.0));
    EXPECT_EQ(sprite->alpha, 0.5);
    EXPECT_EQ(sprite->colorTransformValue().alphaMultiplier, 0.5);
    EXPECT_EQ(sprite->rotation, 135);
    manager->update(0.5);
    EXPECT_EQ(sprite->colorTransformValue().alphaMultiplier, 0);
    EXPECT_EQ(sprite->rotation, -90); // through set_rotation, which keeps -180 .. 180
}

// Members are resolved once, when the tween is made: a step still writes through the setter, a
// whole-number field still takes the checked conversion, and a write by name in between counts
// until the next step writes over it.
TEST_F(TweenKindsTest, ResolvedMembersWriteAsAWriteByNameWould) {
    manager->tween(dial, record({{"level", 10.0}, {"steps", 7.0}}), 1);
    manager->update(0.25);
    EXPECT_EQ(dial->level, 2.5);
    EXPECT_EQ(dial->writes, 1);
    EXPECT_EQ(dial->steps, 1); // 1.75 toward zero
    ASSERT_TRUE(rt::Reflect::setProperty(Ref<rt::Object>(dial), "level", rt::Dynamic(100.0)));
    ASSERT_TRUE(rt::Reflect::setProperty(Ref<rt::Object>(dial), "steps", rt::Dynamic(Int(-4))));
    EXPECT_EQ(dial->level, 100);
    EXPECT_EQ(dial->writes, 2);
    manager->update(0.25);
    EXPECT_EQ(dial->level, 5);
    EXPECT_EQ(dial->writes, 3);
    EXPECT_EQ(dial->steps, 3);
}

// A setter may drop the tween (its last reference included) or make it tween something else: a
// destroyed or retargeted tween writes no more in that step, one only dropped from the list
// finishes it; nothing freed is read, and the next step leaves the first target alone.
TEST_F(TweenKindsTest, ASetterThatDropsOrRetargetsItsTweenEndsTheWrites) {
    struct Case {
        const char* name;
        void (*act)(NxTweenManager& manager, NxTween* tween, const Ref<Dial>& other);
        Int steps; // after the step
    };
    const Case cases[] = {
        {"removed and destroyed",
         [](NxTweenManager& m, NxTween* t, const Ref<Dial>&) { m.remove(t->selfAs<NxTween>(), true); }, 0},
        {"the manager cleared", [](NxTweenManager& m, NxTween*, const Ref<Dial>&) { m.clear(); }, 0},
        {"the manager's list replaced by name",
         [](NxTweenManager& m, NxTween*, const Ref<Dial>&) {
             rt::Reflect::setProperty(m.selfAs<rt::Object>(), "_tweens", rt::Dynamic::array());
         },
         4},
        {"made to tween another object by name",
         [](NxTweenManager&, NxTween* t, const Ref<Dial>& other) {
             rt::Reflect::callMethod(t->selfAs<rt::Object>(), "tween",
                                     {rt::Dynamic(other), record({{"level", 6.0}}), rt::Dynamic(1.0)});
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->clear();
        auto target = make<Dial>();
        auto other = make<Dial>();
        NxTween* tween = manager->tween(target, record({{"level", 10.0}, {"steps", 8.0}}), 1).get();
        NxTweenManager* owner = manager.get();
        target->afterLevel = [&c, owner, tween, other] { c.act(*owner, tween, other); };
        manager->update(0.5);
        target->afterLevel = nullptr;
        EXPECT_EQ(target->level, 5);
        EXPECT_EQ(target->steps, c.steps);
        manager->update(0.5); // whatever is left steps on without the first target
        EXPECT_EQ(target->writes, 1);
    }
}

TEST_F(TweenKindsTest, BadValuesAndPaths) {
    struct {
        const char* name;
        rt::Dynamic values;
        bool atCreation;
        const char* message;
    } cases[] = {
        {"not a container", rt::Dynamic(5.0), true,
         "Unsupported properties container - use an object containing key/value pairs."},
        {"missing leading piece", record({{"inner.level", 1.0}}), true,
         "The object does not have the property \"inner\" in \"inner.level\""},
        {"leading piece is a number", record({{"level.x", 1.0}}), true,
         "The object does not have the property \"level\" in \"level.x\""},
        {"missing last piece", record({{"nothing", 1.0}}), false,
         "The object does not have the property \"nothing\""},
        {"text is not numeric", record({{"label", 1.0}}), false, "The property \"label\" is not numeric."},
        {"an object is not numeric", record({{"level", 1.0}, {"inner", 1.0}}), false,
         "The property \"inner\" is not numeric."},
    };
    dial->level = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "an object is not numeric") dial->inner = make<Dial>();
        manager->clear();
        std::string error;
        try {
            manager->tween(dial, c.values, 1, record({{"startDelay", 0.5}}));
            EXPECT_EQ(manager->_tweens->size(), 1u);
            manager->update(0.5); // the delay elapses
            EXPECT_FALSE(c.atCreation) << "no error at creation";
            manager->update(0.1); // the first read
        } catch (const rt::Error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(manager->_tweens->size(), c.atCreation ? 0u : 1u);
        EXPECT_EQ(dial->level, 3);
    }
}

TEST_F(TweenKindsTest, WithoutPropertiesAnUpdateDoesNothing) {
    int completes = 0;
    auto empty = manager->tween(dial, rt::Dynamic::record(), 1,
                                record({{"onComplete", callback([&](NxTween*) { ++completes; })}}));
    EXPECT_TRUE(empty->_propertyInfos->empty());
    // Game code keeps a tween it destroyed; the manager still holds it, active.
    auto destroyed = manager->tween(dial, record({{"level", 9.0}}), 1);
    destroyed->destroy();
    ASSERT_TRUE(destroyed->active);
    manager->update(0.5);
    manager->update(0.5);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(dial->writes, 0);
    EXPECT_FALSE(destroyed->isTweenOf(dial));
    EXPECT_TRUE(destroyed->finished);
}

// ---- NumTween

TEST_F(TweenKindsTest, DelayedNumTweenHandsItsStartValueDuringTheDelay) {
    std::vector<Float> values;
    auto tween =
        manager->num(2, 4, 1, record({{"startDelay", 0.5}}), [&values](Float v) { values.push_back(v); });
    manager->update(0.25);
    manager->update(0.2);
    manager->update(0.55);
    manager->update(1);
    EXPECT_EQ(values, (std::vector<Float>{2, 2, 3, 4}));
    EXPECT_FALSE(tween->isTweenOf(rt::Dynamic(tween)));
}

// ---- AngleTween

TEST_F(TweenKindsTest, AngleTweenKeepsTheObjectWithinOneTurn) {
    struct {
        Float from, to, duration;
        std::vector<Float> objectAngles; // at creation, then after each quarter second
    } cases[] = {
        {0, 720, 2, {0, 90, 180, 270, 0, 90, 180, 270, 0}},
        {-90, 0, 1, {-90, -67.5, -45, -22.5, 0}},
        {450, 360, 1, {90, 67.5, 45, 22.5, 0}},
    };
    for (const auto& c : cases) {
        auto object = make<NxObject>();
        auto tween = manager->angle(object, c.from, c.to, c.duration);
        std::vector<Float> seen{object->angle};
        for (size_t i = 1; i < c.objectAngles.size(); ++i) {
            manager->update(0.25);
            seen.push_back(object->angle);
        }
        EXPECT_EQ(seen, c.objectAngles) << c.from << " to " << c.to;
        EXPECT_EQ(tween->angle, c.to);
    }
    auto object = make<NxObject>();
    auto tween = manager->angle(object, 0, 90);
    EXPECT_TRUE(tween->isTweenOf(object));
    EXPECT_TRUE(tween->isTweenOf(object, "angle"));
    EXPECT_FALSE(tween->isTweenOf(object, "x"));
    EXPECT_FALSE(tween->isTweenOf(make<NxObject>()));
    manager->cancelTweensOf(object, {"angle"});
    EXPECT_TRUE(manager->_tweens->empty());
}

// ---- runs of no length

// A duration of 0, below 0 or NaN, or one too small to divide by, ends every kind at its first
// update: the exact end value, one completion, the tween gone from the manager.
TEST_F(TweenKindsTest, ADurationOfNoLengthEndsAtOnceWithTheExactEnd) {
    enum class Kind { Var, Num, Angle };
    for (Float duration : {0.0, std::nan(""), -1.0, 1e-300}) {
        for (Kind kind : {Kind::Var, Kind::Num, Kind::Angle}) {
            SCOPED_TRACE(std::to_string(duration) + " kind " + std::to_string(static_cast<int>(kind)));
            int completions = 0;
            rt::Dynamic options = record({{"onComplete", callback([&](NxTween*) { ++completions; })}});
            dial->set_level(3);
            auto object = make<NxObject>();
            Float handed = 0;
            Ref<NxTween> tween;
            if (kind == Kind::Var)
                tween = manager->tween(rt::Dynamic(dial), record({{"level", 0.5}}), duration, options);
            else if (kind == Kind::Num)
                tween = manager->num(3, 0.5, duration, options, [&](Float v) { handed = v; });
            else
                tween = manager->angle(object, 30, 0.5, duration, options);
            for (int i = 0; i < 3; ++i)
                manager->update(1.0 / 60);
            EXPECT_EQ(completions, 1);
            EXPECT_TRUE(manager->_tweens->empty());
            const Float reached = kind == Kind::Var   ? dial->level
                                  : kind == Kind::Num ? handed
                                                      : object->angle;
            EXPECT_EQ(reached, 0.5);
        }
    }
}
