/*
 * Checks rectangle intersection and pooling, and the matrix type built on the display one. An
 * intersection writes into the result it is given or, without one, into a pooled rectangle that
 * the caller must put back. A weak argument is returned to the pool by the call itself, as with
 * points.
 */
#include <gtest/gtest.h>

#include "nexus/math/NxMatrix.h"
#include "nexus/math/NxRect.h"

TEST(NxRect, Intersection) {
    struct Case {
        const char* name;
        Float x, y, w, h;
        bool overlaps;
        Float rx, ry, rw, rh;
    };
    // Against (0, 0, 10, 10).
    const Case cases[] = {
        {"partial", 5, 5, 10, 10, true, 5, 5, 5, 5},
        {"inside", 2, 3, 4, 5, true, 2, 3, 4, 5},
        {"covers", -5, -5, 20, 20, true, 0, 0, 10, 10},
        {"touches right edge", 10, 0, 5, 5, false, 0, 0, 0, 0},
        {"touches bottom edge", 0, 10, 5, 5, false, 0, 0, 0, 0},
        {"disjoint", 20, 20, 5, 5, false, 0, 0, 0, 0},
    };
    auto base = make<NxRect>(0, 0, 10, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NxRect* other = NxRect::weak(c.x, c.y, c.w, c.h);
        NxRect* result = base->intersection(other);
        EXPECT_TRUE(other->_inPool);
        EXPECT_EQ(result->x, c.rx);
        EXPECT_EQ(result->y, c.ry);
        EXPECT_EQ(result->width, c.rw);
        EXPECT_EQ(result->height, c.rh);
        result->put();
    }
}

TEST(NxRect, NoOverlapLeavesAGivenResultAlone) {
    auto base = make<NxRect>(0, 0, 10, 10);
    auto other = make<NxRect>(30, 0, 10, 10);
    auto result = make<NxRect>(1, 2, 3, 4);
    // Without an overlap the given result keeps its old values instead of being zeroed, so a
    // caller that reuses one has to set it beforehand.
    EXPECT_EQ(base->intersection(other.get(), result.get()), result.get());
    EXPECT_EQ(result->x, 1);
    EXPECT_EQ(result->height, 4);
    EXPECT_FALSE(other->_inPool); // not weak: untouched
}

TEST(NxRect, SecondPutIsIgnored) {
    NxRect* r = NxRect::get(1, 2, 3, 4);
    int before = NxRect::_pool.length();
    r->put();
    r->put();
    EXPECT_EQ(NxRect::_pool.length(), before + 1);
}

TEST(NxMatrix, OmittedValuesGiveTheIdentity) {
    // Only a and b are given; d falls back to 1 and the others to 0.
    auto m = make<NxMatrix>(2.0, 0.5);
    EXPECT_EQ(m->a, 2);
    EXPECT_EQ(m->b, 0.5);
    EXPECT_EQ(m->c, 0);
    EXPECT_EQ(m->d, 1);
    EXPECT_EQ(m->tx, 0);
}

TEST(NxMatrix, IsTheDisplayMatrixAndReachableByName) {
    // Held through the base type, so the scale below is the base's: it doubles tx from 3 to 6.
    Ref<display::Matrix> m = make<NxMatrix>(1, 0, 0, 1, 3, 4);
    m->scale(2, 2); // the base's arithmetic
    EXPECT_EQ(m->tx, 6);

    // Created without arguments it starts as the identity, so after the translate tx is 5 + 1 = 6
    // and ty is 0 + 2 = 2.
    Ref<rt::Object> byName = rt::Reflect::create("nexus.math.NxMatrix");
    ASSERT_TRUE(std::dynamic_pointer_cast<display::Matrix>(byName));
    EXPECT_TRUE(rt::Reflect::setProperty(byName, "tx", rt::Dynamic(5.0)));
    rt::Reflect::callMethod(byName, "translate", {rt::Dynamic(1.0), rt::Dynamic(2.0)});
    EXPECT_EQ(rt::Reflect::getProperty(byName, "tx").toFloat(), 6);
    EXPECT_EQ(rt::Reflect::getProperty(byName, "ty").toFloat(), 2);
    EXPECT_EQ(rt::Reflect::getProperty(byName, "a").toFloat(), 1);
}

TEST(NxRect, NullArgumentsOfIntersection) {
    struct Case {
        const char* name;
        bool withRect;   // else null
        bool withResult; // else null: a new pooled rectangle
        Float rx, ry, rw, rh;
    };
    // Against (0, 0, 10, 10); the rectangle, when given, is (5, 5, 10, 10); a given result
    // starts as (1, 2, 3, 4).
    const Case cases[] = {
        {"null rect, given result", false, true, 1, 2, 3, 4},
        {"null rect, null result", false, false, 0, 0, 0, 0},
        {"null result", true, false, 5, 5, 5, 5},
    };
    auto base = make<NxRect>(0, 0, 10, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rect = make<NxRect>(5, 5, 10, 10);
        auto given = make<NxRect>(1, 2, 3, 4);
        NxRect* result =
            base->intersection(c.withRect ? rect.get() : nullptr, c.withResult ? given.get() : nullptr);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result == given.get(), c.withResult);
        EXPECT_FALSE(result->_inPool);
        EXPECT_EQ(result->x, c.rx);
        EXPECT_EQ(result->y, c.ry);
        EXPECT_EQ(result->width, c.rw);
        EXPECT_EQ(result->height, c.rh);
        EXPECT_EQ(base->x, 0);
        EXPECT_EQ(base->width, 10);
        // Only a result from the pool is put back; the given one is owned by its reference.
        if (!c.withResult) result->put();
    }
}
