#pragma once
// A 2-D point or vector. Points are pooled: take one with get (or weak, for a temporary
// that the consuming operation hands back) and return it with put.

#include "nexus/util/NxPool.h"
#include "runtime/Array.h"
#include "runtime/Reflect.h"

class NxPoint : public rt::Object, public INxPooled {
    RT_CLASS(NxPoint)

    static NxPool<NxPoint> _pool;

    Float x = 0;
    Float y = 0;
    Bool _weak = false;   // handed back to the pool by the operation that consumes it
    Bool _inPool = false; // guards against a second hand-back

    // A point from the pool, in use.
    static NxPoint* get(Float x = 0, Float y = 0);
    // A pooled point that the first operation consuming it puts back.
    static NxPoint* weak(Float x = 0, Float y = 0);
    // Takes a point written into a field by name into use, so its pool keeps it alive.
    static NxPoint* adopt(const Ref<NxPoint>& point);

    void construct(Float x = 0, Float y = 0);

    void put() override;
    virtual NxPoint* set(Float x = 0, Float y = 0);
    void destroy() override;
    virtual Float set_x(Float value);
    virtual Float set_y(Float value);

    NxPoint* addPoint(NxPoint* point);
    NxPoint* subtractPoint(NxPoint* point);
    NxPoint* copyTo(NxPoint* point = nullptr);
    Float distanceTo(NxPoint* point);
    // Turns this point about pivot by angle degrees.
    NxPoint* rotate(NxPoint* pivot, Float angle);
    // Degrees clockwise from straight up (negative y) towards point, in (-180, 180].
    Float angleBetween(NxPoint* point);

    std::string toString() const override;

    // Puts point back when it is weak.
    static void putWeak(NxPoint* point) {
        if (point && point->_weak) point->put();
    }
};
