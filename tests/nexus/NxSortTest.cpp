/*
 * Checks NxSort::byY on its own and as a sort comparator, through raw and shared pointers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "nexus/util/NxSort.h"

namespace {
struct Positioned {
    Float y;
};
} // namespace

TEST(NxSort, ByY) {
    struct Case {
        Int order;
        Float y1, y2;
        Int expected;
    };
    // Order -1 puts the smaller y first, so 1 against 2 gives -1, and order 1 flips the sign. NaN
    // is neither smaller nor larger than a number, so it gives 0 like equal values.
    const Case cases[] = {
        {-1, 1, 2, -1}, {-1, 2, 1, 1}, {1, 1, 2, 1},   {1, 2, 1, -1},
        {1, 3, 3, 0},   {-1, 3, 3, 0}, {1, NAN, 1, 0}, {-1, 1, NAN, 0},
    };
    for (const auto& c : cases) {
        Positioned a{c.y1}, b{c.y2};
        EXPECT_EQ(NxSort::byY(c.order, &a, &b), c.expected) << c.order << " " << c.y1 << " " << c.y2;
    }
}

TEST(NxSort, OrderPicksTheDirection) {
    auto sorted = [](Int order) {
        std::vector<std::shared_ptr<Positioned>> items;
        for (Float y : {3.0, -1.0, 2.0})
            items.push_back(std::make_shared<Positioned>(Positioned{y}));
        // Testing for below 0 makes equal items compare false both ways, which std::stable_sort
        // requires.
        std::stable_sort(items.begin(), items.end(),
                         [order](const auto& a, const auto& b) { return NxSort::byY(order, a, b) < 0; });
        std::vector<Float> ys;
        for (const auto& p : items)
            ys.push_back(p->y);
        return ys;
    };
    EXPECT_EQ(sorted(-1), (std::vector<Float>{-1, 2, 3}));
    EXPECT_EQ(sorted(1), (std::vector<Float>{3, 2, -1}));
}
