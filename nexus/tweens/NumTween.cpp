/*
 * Turns the progress of NxTween into a number and reports it to an optional function.
 */
#include "nexus/tweens/NumTween.h"

NumTween* NumTween::tween(Float fromValue, Float toValue, Float duration,
                          std::function<void(Float)> tweenFunction) {
    value = fromValue;
    _start = fromValue;
    _tweenFunction = std::move(tweenFunction);
    _range = toValue - fromValue;
    this->duration = duration;
    start();
    return this;
}

void NumTween::update(Float elapsed) {
    NxTween::update(elapsed);
    // With a range from 10 to 30 and a scale of 0.25 the value is 15.
    value = _start + _range * scale;
    // callSlot lets the function destroy this tween while it runs.
    if (_tweenFunction) callSlot(_tweenFunction, value);
}

void NumTween::destroy() {
    NxTween::destroy();
    _tweenFunction = nullptr;
}

RT_REFLECT(NumTween, "nexus.tweens.NumTween", NxTween) {
    r.field("value", &NumTween::value);
    r.field("_start", &NumTween::_start);
    r.field("_range", &NumTween::_range);
}
