#pragma once
// A display object that can be the target of mouse, keyboard and focus events.

#include "platform/display/DisplayObject.h"

namespace display {

class InteractiveObject : public DisplayObject {
public:
    bool mouseEnabled = true;

    void construct() { DisplayObject::construct(); }
};

} // namespace display
