/*
 * Checks points that are recycled through one static pool, and the variant that reports its
 * changes to a callback. The pool tests compare its length before and after an operation, so
 * nothing else may take or return a point in between. A weak point goes back by itself once an
 * operation has used it, whereas one from get stays with its holder until put. The null-argument
 * cases are one table, run against both a plain and a callback point.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nexus/math/NxCallbackPoint.h"
#include "nexus/math/NxPoint.h"

TEST(NxPoint, WeakArgumentGoesBackToThePoolAfterTheOperation) {
    struct Case {
        const char* name;
        std::function<void(NxPoint*, NxPoint*)> consume;
    };
    const Case cases[] = {
        {"addPoint", [](NxPoint* p, NxPoint* a) { p->addPoint(a); }},
        {"subtractPoint", [](NxPoint* p, NxPoint* a) { p->subtractPoint(a); }},
        {"distanceTo", [](NxPoint* p, NxPoint* a) { p->distanceTo(a); }},
        {"angleBetween", [](NxPoint* p, NxPoint* a) { p->angleBetween(a); }},
        {"rotate", [](NxPoint* p, NxPoint* a) { p->rotate(a, 30); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NxPoint* self = NxPoint::get(1, 2);
        NxPoint* weak = NxPoint::weak(3, 4);
        // Measured after both points are taken, so only the operation itself can change the
        // length.
        int before = NxPoint::_pool.length();
        c.consume(self, weak);
        EXPECT_TRUE(weak->_inPool);
        // The weak mark has to go when the point is returned, or its next holder would lose it at
        // the first operation.
        EXPECT_FALSE(weak->_weak);
        EXPECT_EQ(NxPoint::_pool.length(), before + 1);
        EXPECT_EQ(NxPoint::get(), weak); // the next get hands it out again

        // The counterpart: a point from get is not consumed, so the length stays the same and the
        // test has to put it back.
        NxPoint* kept = NxPoint::get(3, 4);
        before = NxPoint::_pool.length();
        c.consume(self, kept);
        EXPECT_FALSE(kept->_inPool);
        EXPECT_EQ(NxPoint::_pool.length(), before);
        kept->put();
        // This is a real return, because the get above took the same point out of the pool again.
        weak->put();
        self->put();
    }
}

TEST(NxPoint, ArithmeticResults) {
    NxPoint* p = NxPoint::get(1, 2);
    p->addPoint(NxPoint::weak(3, 4));
    EXPECT_EQ(p->x, 4);
    EXPECT_EQ(p->y, 6);
    p->subtractPoint(NxPoint::weak(1, 1));
    EXPECT_EQ(p->x, 3);
    EXPECT_EQ(p->y, 5);
    EXPECT_DOUBLE_EQ(NxPoint::get(0, 0)->distanceTo(NxPoint::weak(3, 4)), 5);
    p->put();
}

TEST(NxPoint, AngleBetweenIsClockwiseFromStraightUp) {
    struct Case {
        Float x, y, degrees;
    };
    // y grows downwards, so (0, -1) is straight up and gives 0, (1, 0) gives 90 and (0, 1) gives
    // 180. The left side is negative, and two equal points give 0.
    const Case cases[] = {{0, 0, 0}, {0, -1, 0}, {1, 0, 90}, {0, 1, 180}, {-1, 0, -90}, {1, -1, 45}};
    auto origin = make<NxPoint>();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        NxPoint* target = NxPoint::weak(c.x, c.y);
        EXPECT_NEAR(origin->angleBetween(target), c.degrees, 1e-9);
        EXPECT_TRUE(target->_inPool);
    }
}

TEST(NxPoint, RotateUsesTheFastSine) {
    auto p = make<NxPoint>(1, 0);
    p->rotate(NxPoint::weak(0, 0), 90);
    EXPECT_NEAR(p->x, 0, 1e-9);
    EXPECT_NE(p->x, 0); // cos of the fast sine at pi is not exactly 0
    EXPECT_NEAR(p->y, 1, 1e-9);
    auto q = make<NxPoint>(5, -3);
    // Turning by 0 around (2, 2) takes the offset (3, -5) from the pivot and adds it back, so the
    // point must end where it began.
    q->rotate(NxPoint::weak(2, 2), 0);
    EXPECT_NEAR(q->x, 5, 1e-9);
    EXPECT_NEAR(q->y, -3, 1e-9);
}

TEST(NxPoint, SecondPutIsIgnored) {
    NxPoint* p = NxPoint::get(7, 8);
    int before = NxPoint::_pool.length();
    p->put();
    // Were the point stored twice, two later calls of get would hand the same object to two
    // holders; the last two checks rule that out.
    p->put();
    EXPECT_EQ(NxPoint::_pool.length(), before + 1);
    EXPECT_EQ(NxPoint::get(), p);
    EXPECT_NE(NxPoint::get(), p);
}

TEST(NxPoint, CopyToWithAndWithoutTarget) {
    auto p = make<NxPoint>(2, 3);
    NxPoint* fresh = p->copyTo();
    EXPECT_FALSE(fresh->_inPool);
    EXPECT_EQ(fresh->x, 2);
    EXPECT_EQ(fresh->y, 3);
    fresh->put();

    int calls = 0;
    auto target = make<NxCallbackPoint>([&calls](NxPoint*) { ++calls; });
    p->copyTo(target.get());
    // One report for x and one for y.
    EXPECT_EQ(calls, 2); // through the target's own setters
    EXPECT_EQ(target->x, 2);
}

TEST(NxCallbackPoint, ReportsEveryChangeAndIsNeverPooled) {
    int calls = 0;
    auto p = make<NxCallbackPoint>([&calls](NxPoint*) { ++calls; });
    EXPECT_EQ(calls, 0); // nothing during construction
    p->set_x(1);
    EXPECT_EQ(calls, 1);
    p->set_y(1);
    EXPECT_EQ(calls, 2);
    p->set(4, 5);
    // A single set reports three times, taking the count from 2 to 5, so a callback cannot assume
    // one call per change.
    EXPECT_EQ(calls, 5);
    // Setting by name has to go through the setter too; writing the field directly would leave the
    // count at 5.
    rt::Reflect::setProperty(Ref<rt::Object>(p), "x", rt::Dynamic(9.0));
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(p->x, 9);

    int before = NxPoint::_pool.length();
    p->put();
    EXPECT_EQ(NxPoint::_pool.length(), before);
    EXPECT_FALSE(p->_inPool);
}

namespace {

// What a point operation handed null gives back.
struct NullOutcome {
    NxPoint* point = nullptr; // the returned point, for operations that return one
    Float value = 0;          // the answer, for queries
};

// expect tells which part of the outcome is checked; value matters only for the Value rows.
struct NullCase {
    const char* name;
    std::function<NullOutcome(NxPoint*)> run;
    enum { Self, NewPoint, Value } expect;
    Float value = 0;
};

// Every point operation that takes a point, handed null: modifiers return the point unchanged,
// queries give 0, copyTo makes a new pooled point.
const std::vector<NullCase>& nullPointCases() {
    static const std::vector<NullCase> cases = {
        {"addPoint", [](NxPoint* p) { return NullOutcome{p->addPoint(nullptr)}; }, NullCase::Self},
        {"subtractPoint", [](NxPoint* p) { return NullOutcome{p->subtractPoint(nullptr)}; }, NullCase::Self},
        {"rotate", [](NxPoint* p) { return NullOutcome{p->rotate(nullptr, 90)}; }, NullCase::Self},
        {"distanceTo",
         [](NxPoint* p) {
             return NullOutcome{nullptr, p->distanceTo(nullptr)};
         },
         NullCase::Value, 0},
        {"angleBetween",
         [](NxPoint* p) {
             return NullOutcome{nullptr, p->angleBetween(nullptr)};
         },
         NullCase::Value, 0},
        {"copyTo", [](NxPoint* p) { return NullOutcome{p->copyTo(nullptr)}; }, NullCase::NewPoint},
    };
    return cases;
}

// reports, when given, counts the changes self reports; none may happen.
void runNullPointCases(NxPoint* self, int* reports = nullptr) {
    for (const auto& c : nullPointCases()) {
        SCOPED_TRACE(c.name);
        self->set(3, 4);
        // The set just above reports on a callback point, so the count is cleared after it and
        // covers only the operation under test.
        if (reports) *reports = 0;
        NullOutcome out = c.run(self);
        if (reports) {
            EXPECT_EQ(*reports, 0);
        }
        EXPECT_EQ(self->x, 3);
        EXPECT_EQ(self->y, 4);
        switch (c.expect) {
        case NullCase::Self:
            EXPECT_EQ(out.point, self);
            break;
        case NullCase::Value:
            EXPECT_EQ(out.value, c.value);
            break;
        case NullCase::NewPoint:
            // Stops this helper before the null pointer would be read.
            ASSERT_NE(out.point, nullptr);
            EXPECT_NE(out.point, self);
            EXPECT_FALSE(out.point->_inPool);
            EXPECT_EQ(out.point->x, 3);
            EXPECT_EQ(out.point->y, 4);
            // The copy belongs to the caller, so it goes back to the pool here.
            out.point->put();
            break;
        }
    }
}

} // namespace

TEST(NxPoint, NullArgumentsAreIgnored) {
    NxPoint* self = NxPoint::get();
    runNullPointCases(self);
    self->put();
}

TEST(NxCallbackPoint, NullArgumentsChangeAndReportNothing) {
    int calls = 0;
    auto self = make<NxCallbackPoint>([&calls](NxPoint*) { ++calls; });
    runNullPointCases(self.get(), &calls);
}
