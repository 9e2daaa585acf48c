#pragma once
// Touch settings of the platform: how touches are reported and how many fingers it tracks.

namespace display {

enum class MultitouchInputMode { NONE, GESTURE, TOUCH_POINT };

class Multitouch {
public:
    // The stage sends "touchBegin", "touchMove" and "touchEnd" only in TOUCH_POINT mode.
    static MultitouchInputMode inputMode;
    // Simultaneous touch points the platform reports; 0 when it does not say.
    static int maxTouchPoints;
};

} // namespace display
