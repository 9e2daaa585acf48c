#pragma once
// The framework's global entry points: the root container of the application's display
// list and the millisecond timer.

#include "runtime/Numbers.h"
#include "runtime/Object.h"

namespace display {

class Sprite;

class Lib {
public:
    // The root container. Attaching a stage to the application makes it the stage's first
    // child, so the application's stage is current()->get_stage().
    static Ref<Sprite> current();

    // Whole milliseconds on the application's clock (so a headless run reads its injected
    // time); without an application, since the first call.
    static Int getTimer();
};

} // namespace display
