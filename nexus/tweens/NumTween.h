#pragma once
// Tweens a number and hands it to a function after every update, also during the delay
// (the start value then) and in the update that ends a run (the exact end value).

#include "nexus/tweens/NxTween.h"

class NumTween : public NxTween {
    RT_CLASS(NumTween)

    Float value = 0;
    std::function<void(Float)> _tweenFunction;
    Float _start = 0;
    Float _range = 0;

    NumTween* tween(Float fromValue, Float toValue, Float duration,
                    std::function<void(Float)> tweenFunction = nullptr);

    void update(Float elapsed) override;
    void destroy() override;
};
