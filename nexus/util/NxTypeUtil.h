#pragma once
// Type tests for the per-frame shortcuts: a shortcut that skips a virtual call (a setter that
// only stores, a frame setter that runs no callback) holds for the class it was written for,
// not for a subclass that may override what it skips.

#include <typeinfo>

class NxTypeUtil {
public:
    NxTypeUtil() = delete;

    // True when object is a T and not a subclass of it. The type records are compared by
    // address, so a record duplicated across libraries only costs the shortcut.
    template <class T, class U> static bool isExactly(const U* object) {
        return object && &typeid(*object) == &typeid(T);
    }

    // point->set(x, y) of a point class P whose own setters only store: an exact P takes the
    // values directly, a subclass (one that reports its changes) through its setters.
    template <class P, class F> static void setPoint(P* point, F x, F y) {
        if (isExactly<P>(point)) {
            point->x = x;
            point->y = y;
        } else {
            point->set(x, y);
        }
    }
};
