#pragma once
// Comparators for sorting positioned objects.

#include "runtime/Numbers.h"

class NxSort {
public:
    // order when obj1 is above obj2 (smaller y), -order when below, 0 when level or either y
    // is NaN. Takes anything pointer-like whose target has a `y`.
    template <class A, class B> static Int byY(Int order, const A& obj1, const B& obj2) {
        const Float y1 = obj1->y;
        const Float y2 = obj2->y;
        if (y1 < y2) return order;
        if (y1 > y2) return rt::wrapNeg(order);
        return 0;
    }
};
