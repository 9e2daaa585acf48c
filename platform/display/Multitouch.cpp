#include "platform/display/Multitouch.h"

namespace display {

MultitouchInputMode Multitouch::inputMode = MultitouchInputMode::TOUCH_POINT;
// SDL tracks any number of fingers and names no limit.
int Multitouch::maxTouchPoints = 0;

} // namespace display
