/*
 * Implements pooled points and the arithmetic on them. get takes a point out of the shared pool
 * and put returns it, with _inPool turning a repeated put into a no-op. Operations store results
 * through the virtual set_x and set_y, so a subclass can react to them, and they put a weak
 * argument back once it has been read.
 */
#include "nexus/math/NxPoint.h"

#include <cmath>
#include <numbers>

#include "nexus/util/LabelValuePair.h"
#include "nexus/util/NxStringUtil.h"

NxPool<NxPoint> NxPoint::_pool;

namespace {

// The engine's fast sine; its error against the true sine is about 0.001.
Float fastSin(Float t) {
    // n counts half turns. Taking off an even number of them leaves the sine unchanged and brings
    // n within -1 to 1: 2.5 has ceiling 3, rounded down to 2, leaving 0.5.
    Float n = t * 0.3183098862;
    if (n > 1)
        n -= rt::floatToInt(std::ceil(n)) & ~1;
    else if (n < -1)
        n += rt::floatToInt(std::ceil(-n)) & ~1;
    // At a quarter turn n is 0.5 and this gives 0.5 * (3.1 - 1.1) = 1; the line below mirrors the
    // curve for negative n.
    if (n > 0) return n * (3.1 + n * (0.5 + n * (-7.2 + n * 3.6)));
    return n * (3.1 - n * (0.5 + n * (7.2 + n * 3.6)));
}

} // namespace

NxPoint* NxPoint::get(Float x, Float y) {
    NxPoint* point = _pool.get();
    point->set(x, y);
    point->_inPool = false;
    return point;
}

NxPoint* NxPoint::weak(Float x, Float y) {
    NxPoint* point = get(x, y);
    point->_weak = true;
    return point;
}

NxPoint* NxPoint::adopt(const Ref<NxPoint>& point) {
    return _pool.adopt(point.get());
}

void NxPoint::construct(Float x, Float y) {
    set(x, y);
}

void NxPoint::put() {
    if (_inPool) return;
    _weak = false;
    _inPool = true;
    _pool.putUnsafe(this);
}

NxPoint* NxPoint::set(Float x, Float y) {
    set_x(x);
    set_y(y);
    return this;
}

void NxPoint::destroy() {}

Float NxPoint::set_x(Float value) {
    return x = value;
}
Float NxPoint::set_y(Float value) {
    return y = value;
}

// A null argument is ignored: the point stays as it is and queries give their neutral answer.

NxPoint* NxPoint::addPoint(NxPoint* point) {
    if (!point) return this;
    set_x(x + point->x);
    set_y(y + point->y);
    // The argument goes back only after its last read, since a pooled point may be handed out
    // again and overwritten.
    putWeak(point);
    return this;
}

NxPoint* NxPoint::subtractPoint(NxPoint* point) {
    if (!point) return this;
    set_x(x - point->x);
    set_y(y - point->y);
    putWeak(point);
    return this;
}

NxPoint* NxPoint::copyTo(NxPoint* point) {
    // Without a target the copy comes from the pool, and the caller has to put it back.
    if (!point) point = get();
    point->set_x(x);
    point->set_y(y);
    return point;
}

Float NxPoint::distanceTo(NxPoint* point) {
    if (!point) return 0;
    Float dx = x - point->x;
    Float dy = y - point->y;
    putWeak(point);
    return std::sqrt(dx * dx + dy * dy);
}

NxPoint* NxPoint::rotate(NxPoint* pivot, Float angle) {
    if (!pivot) return this;
    Float r = (std::numbers::pi / 180) * angle;
    Float sin = fastSin(r);
    Float cos = fastSin(r + 1.570796327);
    // Both offsets are taken before set_x, because the new y still needs the old x.
    Float dx = x - pivot->x;
    Float dy = y - pivot->y;
    set_x(cos * dx - sin * dy + pivot->x);
    set_y(cos * dy + sin * dx + pivot->y);
    putWeak(pivot);
    return this;
}

Float NxPoint::angleBetween(NxPoint* point) {
    if (!point) return 0;
    Float dx = point->x - x;
    Float dy = point->y - y;
    // Put back ahead of the early return, so a weak point at the same position is returned as
    // well. That return avoids dividing 0 by 0 below.
    putWeak(point);
    if (dx == 0 && dy == 0) return 0;
    // A rational approximation of the arctangent, kept for its exact results.
    const Float c1 = std::numbers::pi * 0.25;
    const Float c2 = 3 * c1;
    const Float ay = std::abs(dy);
    Float a = dx >= 0 ? c1 - c1 * ((dx - ay) / (dx + ay)) : c2 - c1 * ((dx + ay) / (ay - dx));
    if (dy < 0) a = -a;
    Float d = (180 / std::numbers::pi) * a;
    // Shifts the zero from rightward to upward and wraps: a point to the right has d = 0 and gives
    // 90, one to the left has d = 180 and gives -90.
    return d > 90 ? d - 270 : d + 90;
}

std::string NxPoint::toString() const {
    return NxStringUtil::getDebugString({LabelValuePair::weak("x", x), LabelValuePair::weak("y", y)});
}

RT_REFLECT(NxPoint, "nexus.math.NxPoint", rt::Object) {
    // Writes by name go through the setters, so subclasses see them too.
    r.property("x", &NxPoint::x, &NxPoint::set_x);
    r.property("y", &NxPoint::y, &NxPoint::set_y);
    r.field("_weak", &NxPoint::_weak);
    r.field("_inPool", &NxPoint::_inPool);
    r.method("put", &NxPoint::put);
    r.method("set", &NxPoint::set, rt::defaults(0, 0));
    r.method("destroy", &NxPoint::destroy);
    r.method("set_x", &NxPoint::set_x);
    r.method("set_y", &NxPoint::set_y);
    r.method("addPoint", &NxPoint::addPoint);
    r.method("subtractPoint", &NxPoint::subtractPoint);
    r.method("copyTo", &NxPoint::copyTo, rt::defaults(nullptr));
    r.method("distanceTo", &NxPoint::distanceTo);
    r.method("rotate", &NxPoint::rotate);
    r.method("angleBetween", &NxPoint::angleBetween);
    r.pooledResult<NxPoint>("copyTo");
    r.factory();
}
