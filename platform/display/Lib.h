#pragma once
// The framework's millisecond timer.

#include "runtime/Numbers.h"

namespace display {

// Whole milliseconds on the application's clock (so a headless run reads its injected
// time); without an application, since the first call.
Int getTimer();

} // namespace display
