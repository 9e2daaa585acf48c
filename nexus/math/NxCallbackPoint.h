#pragma once
// A point that reports every change of its coordinates; never pooled.

#include <functional>

#include "nexus/math/NxPoint.h"

class NxCallbackPoint : public NxPoint {
    RT_CLASS(NxCallbackPoint)

    using Callback = std::function<void(NxPoint*)>;

    Callback _setXCallback;
    Callback _setYCallback;
    Callback _setXYCallback;

    // One callback given alone serves all three.
    void construct(Callback setXCallback = nullptr, Callback setYCallback = nullptr,
                   Callback setXYCallback = nullptr);

    void put() override;
    NxPoint* set(Float x = 0, Float y = 0) override;
    void destroy() override;
    Float set_x(Float value) override;
    Float set_y(Float value) override;
};
