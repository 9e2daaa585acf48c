/*
 * Implements pooled rectangles and their overlap. get overwrites all four values, so nothing from
 * a previous use shows through, and put clears _weak so that the next user does not get a
 * rectangle that vanishes after one operation. intersection hands a weak argument back on each
 * path once it has one.
 */
#include "nexus/math/NxRect.h"

#include <algorithm>

#include "nexus/util/LabelValuePair.h"
#include "nexus/util/NxStringUtil.h"

NxPool<NxRect> NxRect::_pool;

NxRect* NxRect::get(Float x, Float y, Float width, Float height) {
    NxRect* rect = _pool.get();
    rect->x = x;
    rect->y = y;
    rect->width = width;
    rect->height = height;
    // Marks the rectangle as in use again; while the flag is set, put does nothing.
    rect->_inPool = false;
    return rect;
}

NxRect* NxRect::weak(Float x, Float y, Float width, Float height) {
    NxRect* rect = get(x, y, width, height);
    rect->_weak = true;
    return rect;
}

NxRect* NxRect::adopt(const Ref<NxRect>& rect) {
    return _pool.adopt(rect.get());
}

void NxRect::construct(Float x, Float y, Float width, Float height) {
    this->x = x;
    this->y = y;
    this->width = width;
    this->height = height;
}

void NxRect::put() {
    if (_inPool) return;
    _weak = false;
    _inPool = true;
    _pool.putUnsafe(this);
}

void NxRect::destroy() {}

NxRect* NxRect::intersection(NxRect* rect, NxRect* result) {
    // A result taken from the pool starts as all zeros, so a caller who passes none gets an empty
    // rectangle when there is no overlap, and must put it back.
    if (!result) result = get();
    if (!rect) return result; // no rectangle overlaps nothing: result stays as it is
    auto release = [rect] {
        if (rect->_weak) rect->put();
    };
    Float x0 = std::max(rect->x, x);
    // The overlap runs from the larger left edge to the smaller right edge: spans 0 to 10 and 6 to
    // 16 give 6 to 10, a width of 4.
    Float x1 = std::min(rect->x + rect->width, x + width);
    if (x0 >= x1) {
        release();
        return result;
    }
    Float y0 = std::max(rect->y, y);
    Float y1 = std::min(rect->y + rect->height, y + height);
    if (y0 >= y1) {
        release();
        return result;
    }
    // The edges are already held in locals, so rect is no longer needed, and result may be this
    // rectangle itself.
    release();
    result->x = x0;
    result->y = y0;
    result->width = x1 - x0;
    result->height = y1 - y0;
    return result;
}

std::string NxRect::toString() const {
    return NxStringUtil::getDebugString({LabelValuePair::weak("x", x), LabelValuePair::weak("y", y),
                                         LabelValuePair::weak("w", width),
                                         LabelValuePair::weak("h", height)});
}

RT_REFLECT(NxRect, "nexus.math.NxRect", rt::Object) {
    r.field("x", &NxRect::x);
    r.field("y", &NxRect::y);
    r.field("width", &NxRect::width);
    r.field("height", &NxRect::height);
    r.field("_weak", &NxRect::_weak);
    r.field("_inPool", &NxRect::_inPool);
    r.method("put", &NxRect::put);
    r.method("destroy", &NxRect::destroy);
    r.method("intersection", &NxRect::intersection, rt::defaults(nullptr));
    r.pooledResult<NxRect>("intersection");
    r.factory();
}
