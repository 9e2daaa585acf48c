#pragma once
// An axis-aligned rectangle; pooled like points. Right edge x + width, bottom y + height.

#include "nexus/util/NxPool.h"
#include "runtime/Array.h"
#include "runtime/Reflect.h"

class NxRect : public rt::Object, public INxPooled {
    RT_CLASS(NxRect)

    static NxPool<NxRect> _pool;

    Float x = 0;
    Float y = 0;
    Float width = 0;
    Float height = 0;
    Bool _weak = false;
    Bool _inPool = false;

    // A rectangle from the pool, in use.
    static NxRect* get(Float x = 0, Float y = 0, Float width = 0, Float height = 0);
    // A pooled rectangle that the first operation consuming it puts back.
    static NxRect* weak(Float x = 0, Float y = 0, Float width = 0, Float height = 0);
    // Takes a rectangle written into a field by name into use, so its pool keeps it alive.
    static NxRect* adopt(const Ref<NxRect>& rect);

    void construct(Float x = 0, Float y = 0, Float width = 0, Float height = 0);

    void put() override;
    void destroy() override;
    // The overlap of the two rectangles written into result; result is left as it was when
    // they do not overlap (touching edges do not count).
    NxRect* intersection(NxRect* rect, NxRect* result = nullptr);
    std::string toString() const override;
};
