/*
 * Pins down how an NxObject moves, overlaps, maps to the screen and owns its pooled points. Small
 * subclasses log setter calls or compute their size on demand, so the tests see which route a
 * write or read takes and not just the final value. Several tests swap in their own main camera
 * through MainCamera, because screen-space results depend on its scroll. Points follow a strict
 * life: they are taken from the pool, used and put back, and destroy() returns those an object
 * holds. The motion tests also require the short step for still objects to match the full step bit
 * for bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "nexus/NxCamera.h"
#include "nexus/NxG.h"
#include "nexus/NxObject.h"
#include "nexus/NxSprite.h"
#include "nexus/group/NxTypedGroup.h"
#include "nexus/math/NxCallbackPoint.h"
#include "nexus/ui/NxBar.h"

namespace {

// Installs a main camera for the test and removes it again.
// A game-sized main camera at zoom 1 (the zoom NxG.init gives cameras).
struct MainCamera {
    Ref<NxCamera> camera = make<NxCamera>(0, 0, 0, 0, 1);
    // Initialised before the constructor body replaces NxG::camera, so it holds the earlier
    // camera. The destructor restores it even when a failed ASSERT leaves the test early.
    Ref<NxCamera> saved = NxG::camera;
    MainCamera() { NxG::camera = camera; }
    ~MainCamera() { NxG::camera = saved; }
};

// Logs each position write before passing it to the base setter, so the value is still stored and
// a test can check both the order of the calls and the result.
struct SetterSpy : NxObject {
    std::vector<std::string> calls;
    Float set_x(Float v) override {
        calls.push_back("x");
        return NxObject::set_x(v);
    }
    Float set_y(Float v) override {
        calls.push_back("y");
        return NxObject::set_y(v);
    }
};

// A bar whose position setter does more than store: it keeps the bar's plain setters type, so
// only a check of the exact class tells that its step must call set_x.
struct BarSetterSpy : NxBar {
    std::vector<std::string> calls;
    Float set_x(Float v) override {
        calls.push_back("x");
        return NxBar::set_x(v);
    }
};

// Measures its size on demand, as a text sprite does.
struct MeasuredObject : NxObject {
    // The stored width and height stay 0, so code that reads the fields instead of these getters
    // sees an empty box and fails the test.
    Float get_width() override { return 40; }
    Float get_height() override { return 20; }
};

} // namespace

TEST(NxObject, MotionIntegration) {
    struct Case {
        const char* name;
        Float velocity, acceleration, drag, max, elapsed;
        Float dx, endVelocity;
    };
    // The distance uses the mean of the old and new velocity. In the clamped case -80 is cut to
    // -50, so one second moves the object by (-80 + -50) / 2 = -65. With acceleration 1 and drag
    // 100 the velocity goes from 10 to 11 and the distance is 10.5, which shows that drag took no
    // part.
    const Case cases[] = {
        {"constant speed: 50 px in 0.5 s", 100, 0, 0, 10000, 0.5, 50, 100},
        {"from rest: the average of 0 and 100", 0, 100, 0, 10000, 1, 50, 100},
        {"drag slows down to 0", 10, 0, 100, 10000, 1, 5, 0},
        {"drag never reverses", -10, 0, 100, 10000, 1, -5, 0},
        {"acceleration disables drag", 10, 1, 100, 10000, 1, 10.5, 11},
        {"clamped to the limit", -80, 0, 0, 50, 1, -65, -50},
        {"a limit of 0 is none", 20000, 0, 0, 0, 1, 20000, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto o = make<NxObject>(3, 4);
        o->velocity->set(c.velocity, 0);
        o->acceleration->set(c.acceleration, 0);
        o->drag->set(c.drag, 0);
        o->maxVelocity->set(c.max, 0);
        o->update(c.elapsed);
        // Starting at 3 rather than 0 shows that the step adds to the position instead of
        // replacing it.
        EXPECT_DOUBLE_EQ(o->x - 3, c.dx);
        EXPECT_DOUBLE_EQ(o->velocity->x, c.endVelocity);
        EXPECT_EQ(o->y, 4);
        o->destroy();
    }
}

TEST(NxObject, AngularMotionAndMovesFlag) {
    auto o = make<NxObject>();
    o->angularAcceleration = 90;
    o->update(1);
    // The same averaging as for linear motion: the angular velocity rises from 0 to 90 in one
    // second, so the angle gains 45.
    EXPECT_EQ(o->angle, 45);
    EXPECT_EQ(o->angularVelocity, 90);

    auto still = make<NxObject>(1, 2);
    // Turning motion off must leave out the velocity but not the bookkeeping: update still copies
    // the position to last and shifts touching into wasTouching before clearing it.
    still->set_moves(false);
    still->velocity->set(100, 100);
    still->touching = 0x1111;
    // Makes x differ from last, which would otherwise pass the check below without being updated.
    still->set_x(7);
    still->update(1);
    EXPECT_EQ(still->x, 7);
    EXPECT_EQ(still->last->x, 7); // last still follows
    EXPECT_EQ(still->wasTouching, 0x1111);
    EXPECT_EQ(still->touching, 0);
}

// An update of an object that does not move skips the motion maths; it must leave exactly
// what the full step (updateMotion) leaves, bit for bit, and a change as small as one
// denormal must still move it as before.
TEST(NxObject, StillUpdateEqualsTheFullMotionStep) {
    constexpr Float nan = std::numeric_limits<Float>::quiet_NaN();
    constexpr Float inf = std::numeric_limits<Float>::infinity();
    // The smallest positive double. A short step that tested for rest with a tolerance instead of
    // an exact comparison would swallow it.
    constexpr Float tiny = std::numeric_limits<Float>::denorm_min();
    constexpr Float step = 1.0 / 120;
    struct Case {
        const char* name;
        std::function<void(NxObject&)> setUp;
        Float elapsed;
    };
    // Each setup aims at a way the short step could go wrong: a value just off zero, a signed
    // zero, a NaN, or an odd time. Negative drag pushes an object from rest, so drag cannot be
    // ignored just because the velocity is 0. The huge time of 1e300 lifts a denormal drag to
    // about 5e-24, large enough to show in the result.
    const Case cases[] = {
        {"at rest", [](NxObject&) {}, step},
        {"tiny velocity", [](NxObject& o) { o.velocity->x = tiny; }, step},
        {"tiny negative velocity", [](NxObject& o) { o.velocity->y = -tiny; }, step},
        {"tiny angular velocity", [](NxObject& o) { o.angularVelocity = tiny; }, step},
        {"tiny acceleration", [](NxObject& o) { o.acceleration->y = -tiny; }, step},
        {"tiny angular acceleration", [](NxObject& o) { o.angularAcceleration = tiny; }, step},
        {"tiny drag on a tiny velocity", [](NxObject& o) { o.drag->x = tiny, o.velocity->x = 1e-300; }, step},
        {"drag on a still object", [](NxObject& o) { o.drag->set(5, 5), o.angularDrag = 5; }, step},
        {"tiny negative drag pushes", [](NxObject& o) { o.drag->y = -tiny; }, 1e300},
        {"negative angular drag pushes", [](NxObject& o) { o.angularDrag = -1; }, step},
        {"negative zero velocity", [](NxObject& o) { o.velocity->x = -0.0; }, step},
        {"negative zero position", [](NxObject& o) { o.x = -0.0; }, step},
        {"negative zero angle", [](NxObject& o) { o.angle = -0.0; }, step},
        {"NaN position", [](NxObject& o) { o.y = nan; }, step},
        {"NaN angle", [](NxObject& o) { o.angle = nan; }, step},
        {"NaN acceleration", [](NxObject& o) { o.acceleration->x = nan; }, step},
        {"NaN drag", [](NxObject& o) { o.drag->x = nan; }, step},
        {"no limits", [](NxObject& o) { o.maxVelocity->set(0, 0), o.maxAngular = 0; }, step},
        {"no time", [](NxObject&) {}, 0},
        {"negative zero time", [](NxObject& o) { o.x = -0.0; }, -0.0},
        {"backwards in time with drag", [](NxObject& o) { o.drag->x = 3; }, -0.5},
        {"infinite time", [](NxObject&) {}, inf},
        {"infinite time with drag", [](NxObject& o) { o.drag->y = 1; }, inf},
        {"NaN time", [](NxObject&) {}, nan},
    };
    // Comparing bits tells -0.0 from 0.0, which == treats as equal, and lets a NaN match an
    // identical NaN, which == never does.
    auto bits = [](Float v) { return std::bit_cast<std::uint64_t>(v); };
    auto check = [&](const Case& c, const Ref<NxObject>& updated, const Ref<NxObject>& stepped) {
        for (const auto& o : {updated, stepped}) {
            // Both objects get the same non-zero position and angle first; the case's setup comes
            // after, so that it can overwrite them with a NaN or a negative zero.
            o->setPosition(12.5, -3);
            o->set_angle(7);
            c.setUp(*o);
            // set_angle above may have raised the flag. Clearing it leaves only what the step
            // itself does to be compared afterwards.
            if (auto sprite = std::dynamic_pointer_cast<NxSprite>(o)) sprite->_angleChanged = false;
        }
        // One object goes through update, which may take the short step, and its twin is sent
        // straight through the full one.
        updated->update(c.elapsed);
        stepped->updateMotion(c.elapsed);
        EXPECT_EQ(bits(updated->x), bits(stepped->x));
        EXPECT_EQ(bits(updated->y), bits(stepped->y));
        EXPECT_EQ(bits(updated->angle), bits(stepped->angle));
        EXPECT_EQ(bits(updated->velocity->x), bits(stepped->velocity->x));
        EXPECT_EQ(bits(updated->velocity->y), bits(stepped->velocity->y));
        EXPECT_EQ(bits(updated->angularVelocity), bits(stepped->angularVelocity));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check(c, make<NxObject>(), make<NxObject>());
        // Sprites are kept in variables because their angle flag is compared after check returns;
        // a short step that skipped a needed set_angle would show there.
        auto updated = make<NxSprite>(), stepped = make<NxSprite>();
        check(c, updated, stepped);
        EXPECT_EQ(updated->_angleChanged, stepped->_angleChanged); // what set_angle saw
        updated->destroy();
        stepped->destroy();
        // A bar keeps the sprite's setters, so it takes the same short step.
        auto updatedBar = make<NxBar>(), steppedBar = make<NxBar>();
        check(c, updatedBar, steppedBar);
        EXPECT_EQ(updatedBar->_angleChanged, steppedBar->_angleChanged);
        updatedBar->destroy();
        steppedBar->destroy();
    }

    // Setters that do more than store, and a velocity that reports its writes, see the same
    // calls as in the full step.
    auto spy = make<SetterSpy>();
    // Construction already logs calls, so the log is emptied to leave those of the step alone.
    spy->calls.clear();
    spy->update(step);
    // The object is at rest, yet both setters must run once, because an override may act on a
    // write that changes nothing.
    EXPECT_EQ(spy->calls, (std::vector<std::string>{"x", "y"}));
    auto barSpy = make<BarSetterSpy>();
    barSpy->calls.clear();
    barSpy->update(step);
    // Only set_x is overridden in this spy, so a single entry is the full log.
    EXPECT_EQ(barSpy->calls, (std::vector<std::string>{"x"}));
    barSpy->destroy();
    int reports[2] = {0, 0};
    Ref<NxCallbackPoint> watched[2];
    for (int i = 0; i < 2; ++i) {
        // The array holds the owning reference, since the object's velocity field is a raw pointer
        // and would not keep the point alive.
        watched[i] = make<NxCallbackPoint>([&reports, i](NxPoint*) { ++reports[i]; });
        auto o = make<NxObject>();
        // The object's own point is set aside and put back before destroy, which hands whatever
        // velocity points at to the pool. The watched point belongs to the array and must not end
        // up there.
        NxPoint* pooled = o->velocity;
        o->velocity = watched[i].get();
        if (i == 0)
            o->update(step);
        else
            o->updateMotion(step);
        o->velocity = pooled;
        o->destroy();
    }
    EXPECT_EQ(reports[0], reports[1]);
    // Without this, two counts of 0 would pass as equal and prove nothing.
    EXPECT_GT(reports[0], 0);
}

TEST(NxObject, WorldOverlapEdgesAreStrict) {
    struct Case {
        Float otherX, otherY;
        bool overlaps;
    };
    // At an offset of 10 the two 10-pixel boxes share just an edge, which is no overlap; at 9.5
    // they share half a pixel. Each pair is asked in both directions because the answer must not
    // depend on which object is the caller.
    const Case cases[] = {{10, 0, false}, {9.5, 0, true}, {-10, 0, false}, {0, 10, false}, {0, -9.5, true}};
    auto a = make<NxObject>(0, 0, 10, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.otherX) + "," + std::to_string(c.otherY));
        auto b = make<NxObject>(c.otherX, c.otherY, 10, 10);
        EXPECT_EQ(a->overlaps(b), c.overlaps);
        EXPECT_EQ(b->overlaps(a), c.overlaps);
    }
}

TEST(NxObject, OverlapsPointIncludesOnlyTheTopLeftEdges) {
    struct Case {
        Float x, y;
        bool inside;
    };
    // The box covers 5 up to but not including 15 on both axes, so boxes placed side by side never
    // both claim a point on their common edge.
    const Case cases[] = {
        {5, 5, true}, {15, 5, false}, {5, 15, false}, {14.99, 14.99, true}, {4.99, 5, false}};
    auto o = make<NxObject>(5, 5, 10, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        NxPoint* p = NxPoint::weak(c.x, c.y);
        EXPECT_EQ(o->overlapsPoint(p), c.inside);
        EXPECT_FALSE(p->_inPool) << "world space leaves the weak point with the caller";
        EXPECT_EQ(p->x, c.x);
        p->put();
    }
    NxPoint* p = NxPoint::weak(5, 5);
    o->overlapsPoint(p, true);
    EXPECT_TRUE(p->_inPool) << "screen space consumes it";
}

TEST(NxObject, OverlapsAGroupThroughItsMembers) {
    auto a = make<NxObject>(0, 0, 10, 10);
    auto outer = make<NxGroup>();
    auto inner = make<NxGroup>();
    // Out of reach of the first object, so the answer can turn true only through the nested group,
    // which is filled after the first check.
    outer->add(make<NxObject>(50, 50, 10, 10));
    outer->add(inner);
    EXPECT_FALSE(a->overlaps(outer));
    inner->add(make<NxObject>(5, 5, 10, 10));
    EXPECT_TRUE(a->overlaps(outer));
    // A plain NxBasic has no position or size to test, so the answer is false.
    EXPECT_FALSE(a->overlaps(make<NxBasic>()));
}

TEST(NxObject, ScreenPosition) {
    MainCamera main;
    main.camera->scroll->set(0.5, 0);
    auto o = make<NxObject>(10.7, 3);
    o->pixelPerfectPosition = true;
    NxPoint* p = o->getScreenPosition();
    // 10.7 is floored to 10 and then loses 0.5. In the other order 10.2 would be floored to 10, so
    // the result tells the two apart.
    EXPECT_EQ(p->x, 9.5); // floored first, then the scroll
    EXPECT_EQ(p->y, 3);
    o->pixelPerfectPosition = false;
    // A scroll factor of 0 pins the object to the screen: the scroll of 100 is multiplied away and
    // the unfloored 10.7 comes back.
    o->scrollFactor->set(0, 0);
    main.camera->scroll->set(100, 100);
    // Passing the earlier point has the result written into it, so there is one point to put back
    // at the end.
    o->getScreenPosition(p);
    EXPECT_EQ(p->x, 10.7);
    EXPECT_EQ(p->y, 3);
    p->put();
}

TEST(NxObject, ScreenPositionSetterCalls) {
    MainCamera main;
    main.camera->scroll->set(0.5, 0);
    auto o = make<NxObject>(10.7, 3);
    o->pixelPerfectPosition = true;
    std::vector<Float> reported;
    // The callback records x whichever coordinate was written, so a write to y appears as a
    // repeated x: 10 twice for the floor, 9.5 twice for the scroll.
    auto point = make<NxCallbackPoint>([&reported](NxPoint* p) { reported.push_back(p->x); });
    o->getScreenPosition(point.get());
    // set (x, y, both), then the floor of x and y, then the scroll of x and y
    EXPECT_EQ(reported, (std::vector<Float>{10.7, 10.7, 10.7, 10, 10, 9.5, 9.5}));
}

TEST(NxObject, ScreenSpaceTests) {
    MainCamera main;
    main.camera->scroll->set(100, 0);
    auto a = make<NxObject>(100, 0, 10, 10);
    auto b = make<NxObject>(5, 0, 10, 10);
    // In the world the boxes start at 100 and 5 and lie apart. On screen the first moves to 0 and
    // spans up to 10, while this one stays at 5 to 15, so they overlap there alone.
    b->scrollFactor->set(0, 0); // fixed on screen at 5
    EXPECT_FALSE(a->overlaps(b));
    NxPoint::get()->put(); // so that the scratch point comes from the pool
    int before = NxPoint::_pool.length();
    EXPECT_TRUE(a->overlaps(b, true));
    EXPECT_EQ(NxPoint::_pool.length(), before); // the scratch point went back

    // The point test applies the scroll in full.
    EXPECT_TRUE(a->overlapsPoint(NxPoint::weak(100, 5), true));
    // 110 less the scroll of 100 is 10 on screen, exactly the right edge of the object, which is
    // outside.
    EXPECT_FALSE(a->overlapsPoint(NxPoint::weak(110, 5), true));

    EXPECT_TRUE(a->isOnScreen());
    a->set_x(-100); // screen x -200
    EXPECT_FALSE(a->isOnScreen());
    a->set_x(1380); // screen x 1280: just off the right edge
    EXPECT_FALSE(a->isOnScreen());
}

TEST(NxObject, ScreenCenter) {
    struct Case {
        NxAxes axes;
        Float x, y;
    };
    // With a 1280x720 game and a 100x50 object, x becomes (1280 - 100) / 2 = 590 and y (720 - 50)
    // / 2 = 335. An axis that is not asked for keeps its 1.
    const Case cases[] = {{NxAxes::X, 590, 1}, {NxAxes::Y, 1, 335}, {NxAxes::XY, 590, 335}};
    for (const auto& c : cases) {
        auto o = make<NxObject>(1, 1, 100, 50);
        // The call returns the object itself, so calls can be chained.
        EXPECT_EQ(o->screenCenter(c.axes), o.get());
        EXPECT_EQ(o->x, c.x);
        EXPECT_EQ(o->y, c.y);
    }
}

TEST(NxObject, WritesGoThroughTheSetters) {
    auto o = make<SetterSpy>();
    EXPECT_EQ(o->calls, (std::vector<std::string>{"x", "y"})); // construction
    o->calls.clear();
    o->setPosition(1, 2);
    o->velocity->set(10, 10);
    o->update(1);
    o->screenCenter();
    rt::Reflect::setProperty(Ref<rt::Object>(o), "x", rt::Dynamic(5.0));
    // One x and y pair each from setPosition, update and screenCenter, then a single x from the
    // write by name: setProperty goes through the setter.
    EXPECT_EQ(o->calls, (std::vector<std::string>{"x", "y", "x", "y", "x", "y", "x"}));
    EXPECT_EQ(o->x, 5);
    rt::Reflect::setField(Ref<rt::Object>(o), "y", rt::Dynamic(8.0));
    EXPECT_EQ(o->calls.size(), 7u); // a raw write stores the field alone
    EXPECT_EQ(o->y, 8);
}

TEST(NxObject, SizeIsReadThroughTheGetters) {
    auto o = make<MeasuredObject>();
    o->setPosition(10, 10); // stored size 0 x 0
    NxPoint* mid = o->getMidpoint();
    // 10 + 40 / 2 = 30 and 10 + 20 / 2 = 20; with the stored size of 0 the midpoint would stay at
    // (10, 10).
    EXPECT_EQ(mid->x, 30);
    EXPECT_EQ(mid->y, 20);
    mid->put();
    // The measured box reaches to (50, 30), so this object and the point below lie just inside its
    // far corner.
    EXPECT_TRUE(o->overlaps(make<NxObject>(45, 25, 1, 1)));
    EXPECT_TRUE(o->overlapsPoint(NxPoint::weak(49, 29)));
    o->screenCenter();
    EXPECT_EQ(o->x, 620);
    EXPECT_EQ(o->y, 350);
}

TEST(NxObject, ScreenCenterByNameCentresBothAxesByDefault) {
    auto o = make<NxObject>(1, 1, 100, 50);
    // A call by name has no compiler to fill in the missing argument, so the default axes must
    // come from the reflected method.
    rt::Reflect::callMethod(Ref<rt::Object>(o), "screenCenter");
    EXPECT_EQ(o->x, 590);
    EXPECT_EQ(o->y, 335);
    // Moves the object off centre again, so that the next call shows which axis it changes.
    o->setPosition(1, 1);
    rt::Reflect::callMethod(Ref<rt::Object>(o), "screenCenter", {rt::Dynamic(Int(NxAxes::Y))});
    EXPECT_EQ(o->x, 1);
    EXPECT_EQ(o->y, 335);
}

TEST(NxObject, SolidAndPixelPerfectRender) {
    MainCamera main;
    auto o = make<NxObject>();
    EXPECT_EQ(o->nexusType, NxType::OBJECT);
    o->set_solid(false);
    EXPECT_EQ(o->allowCollisions, 0);
    o->set_solid(true);
    EXPECT_EQ(o->allowCollisions, 0x1111);
    main.camera->pixelPerfectRender = true;
    // With no setting of its own the object follows the camera; once its own value is set to false
    // below, that value wins over the camera's true.
    EXPECT_TRUE(o->isPixelPerfectRender());
    o->pixelPerfectRender = false;
    EXPECT_FALSE(o->isPixelPerfectRender());
}

TEST(NxObject, DebugTextAndDestroy) {
    auto o = make<NxObject>(1.23456, 2, 3, 4);
    o->velocity->set(5, 6);
    // The text rounds to three decimals: 1.23456 prints as 1.235, and whole numbers print without
    // a fraction.
    EXPECT_EQ(o->toString(), "(x: 1.235 | y: 2 | w: 3 | h: 4 | visible: true | velocity: (x: 5 | y: 6))");
    // Kept because destroy clears the field. The point can still be read afterwards, since the
    // pool holds it.
    NxPoint* velocity = o->velocity;
    o->destroy();
    EXPECT_EQ(o->velocity, nullptr);
    EXPECT_EQ(o->_rect, nullptr);
    EXPECT_TRUE(velocity->_inPool);
    EXPECT_FALSE(o->exists);
    EXPECT_EQ(make<NxRect>(10, 20, 30, 40)->toString(), "(x: 10 | y: 20 | w: 30 | h: 40)");
}

TEST(NxObject, NullArgumentsAreRefusedOrGetANewPoint) {
    // Lets calls that answer with a Bool and calls that return a point share one table; each case
    // fills in one member and leaves the other at its default.
    struct Outcome {
        Bool answer = false;
        NxPoint* point = nullptr;
    };
    struct Case {
        const char* name;
        std::function<Outcome(NxObject&)> run;
        bool newPoint; // else the answer is false
        Float px = 0, py = 0;
    };
    // The object is at (4, 6) with size 10 x 20; the camera scrolls by (1, 2).
    const Case cases[] = {
        {"overlaps", [](NxObject& o) { return Outcome{o.overlaps(nullptr)}; }, false},
        {"overlaps in screen space", [](NxObject& o) { return Outcome{o.overlaps(nullptr, true)}; }, false},
        {"overlapsCallback",
         [](NxObject& o) { return Outcome{o.overlapsCallback(nullptr, 0, 0, false, nullptr)}; }, false},
        {"overlapsPoint", [](NxObject& o) { return Outcome{o.overlapsPoint(nullptr)}; }, false},
        {"overlapsPoint in screen space", [](NxObject& o) { return Outcome{o.overlapsPoint(nullptr, true)}; },
         false},
        {"getPosition",
         [](NxObject& o) {
             return Outcome{false, o.getPosition(nullptr)};
         },
         true, 4, 6},
        {"getMidpoint",
         [](NxObject& o) {
             return Outcome{false, o.getMidpoint(nullptr)};
         },
         true, 9, 16},
        {"getScreenPosition",
         [](NxObject& o) {
             return Outcome{false, o.getScreenPosition(nullptr)};
         },
         true, 3, 4},
    };
    MainCamera main;
    main.camera->scroll->set(1, 2);
    // The expected points follow from these numbers: the midpoint is (4 + 5, 6 + 10) = (9, 16),
    // and the screen position is (4 - 1, 6 - 2) = (3, 4).
    auto o = make<NxObject>(4, 6, 10, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out = c.run(*o);
        EXPECT_FALSE(out.answer);
        // The same object serves all the cases, so a call that moved it would also spoil those
        // after it.
        EXPECT_EQ(o->x, 4);
        EXPECT_EQ(o->y, 6);
        if (!c.newPoint) {
            EXPECT_EQ(out.point, nullptr);
            continue;
        }
        ASSERT_NE(out.point, nullptr);
        // The caller owns the new point, so it must be out of the pool until the put below;
        // otherwise another get could hand it out a second time.
        EXPECT_FALSE(out.point->_inPool);
        EXPECT_EQ(out.point->x, c.px);
        EXPECT_EQ(out.point->y, c.py);
        out.point->put();
    }
}

// A pooled field written by name with a point that only the written value holds: the pool
// keeps it, so the object's next frame reads a living point.
TEST(NxObject, PooledFieldsWrittenByNameStayAlive) {
    MainCamera main;
    const char* pointFields[] = {"velocity",    "scrollFactor", "acceleration", "drag",
                                 "maxVelocity", "last",         "_point"};
    for (const char* field : pointFields) {
        SCOPED_TRACE(field);
        auto object = make<NxObject>(1, 2, 10, 10);
        ASSERT_TRUE(
            rt::Reflect::setProperty(Ref<rt::Object>(object), field, rt::Dynamic(make<NxPoint>(3, 4))));
        // By now the temporary value that carried the point is gone. A field left dangling would
        // be read here, during motion and the screen test.
        object->update(0.1);
        object->isOnScreen();
        NxPoint* stored = rt::Reflect::getProperty(Ref<rt::Object>(object), field).as<NxPoint>().get();
        ASSERT_TRUE(stored);
        // A modest velocity or limit keeps x finite, whereas reused memory could hold anything;
        // the exact value differs by field because the update changes some of them.
        EXPECT_TRUE(std::isfinite(stored->x));
        object->destroy(); // gives it back to the pool like the points it was made with
    }

    auto object = make<NxObject>();
    // Uses the raw setField, unlike the loop above, so that this route too must keep the rectangle
    // alive.
    ASSERT_TRUE(
        rt::Reflect::setField(Ref<rt::Object>(object), "_rect", rt::Dynamic(make<NxRect>(1, 2, 3, 4))));
    EXPECT_EQ(object->_rect->width, 3);
    EXPECT_TRUE(
        rt::Reflect::setProperty(Ref<rt::Object>(main.camera), "scroll", rt::Dynamic(make<NxPoint>(5, 6))));
    NxPoint* screen = object->getScreenPosition();
    // The object sits at 0 and the new scroll is 5, which shows that the camera really uses the
    // point written by name.
    EXPECT_EQ(screen->x, -5);
    screen->put();

    // A point that lies in the pool leaves it when written into a field.
    NxPoint* spare = NxPoint::get();
    spare->put();
    rt::Reflect::setProperty(Ref<rt::Object>(object), "velocity", rt::toDynamic(spare));
    NxPoint* next = NxPoint::get();
    // If the spare point had stayed in the pool, this get could return it, and the object and the
    // caller would then write to the same point.
    EXPECT_NE(next, spare);
    next->put();

    // Anything but a point is refused.
    EXPECT_THROW(rt::Reflect::setProperty(Ref<rt::Object>(object), "velocity", "fast"), rt::Error);
    EXPECT_THROW(rt::Reflect::setProperty(Ref<rt::Object>(object), "velocity", rt::Dynamic(make<NxRect>())),
                 rt::Error);
    // A refused write must leave the field as it was, still holding the point from the last valid
    // write.
    EXPECT_EQ(object->velocity, spare);
    object->destroy();
}
