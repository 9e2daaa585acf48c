/*
 * Calls back with the point itself after a coordinate is stored through a setter. Inherited
 * operations that write through the virtual setters report too, but a direct write to the x or y
 * field does not.
 */
#include "nexus/math/NxCallbackPoint.h"

void NxCallbackPoint::construct(Callback setXCallback, Callback setYCallback, Callback setXYCallback) {
    NxPoint::construct(); // the callbacks are still null, so nothing is reported
    _setXCallback = std::move(setXCallback);
    _setYCallback = std::move(setYCallback);
    _setXYCallback = std::move(setXYCallback);
    if (_setXCallback) {
        // Only the first callback fills in for the others; a second or third given alone stays
        // alone.
        if (!_setYCallback) _setYCallback = _setXCallback;
        if (!_setXYCallback) _setXYCallback = _setXCallback;
    }
}

void NxCallbackPoint::put() {}

NxPoint* NxCallbackPoint::set(Float x, Float y) {
    // The base set goes through both overridden setters, so a single shared callback runs three
    // times, first while y is still old.
    NxPoint::set(x, y);
    if (_setXYCallback) _setXYCallback(this);
    return this;
}

void NxCallbackPoint::destroy() {
    _setXCallback = nullptr;
    _setYCallback = nullptr;
    _setXYCallback = nullptr;
}

Float NxCallbackPoint::set_x(Float value) {
    x = value;
    if (_setXCallback) _setXCallback(this);
    return value;
}

Float NxCallbackPoint::set_y(Float value) {
    y = value;
    if (_setYCallback) _setYCallback(this);
    return value;
}

RT_REFLECT(NxCallbackPoint, "nexus.math.NxCallbackPoint", NxPoint) {
    r.method("put", &NxCallbackPoint::put);
    r.method("set", &NxCallbackPoint::set, rt::defaults(0, 0));
    r.method("destroy", &NxCallbackPoint::destroy);
    r.method("set_x", &NxCallbackPoint::set_x);
    r.method("set_y", &NxCallbackPoint::set_y);
}
