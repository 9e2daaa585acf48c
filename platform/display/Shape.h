#pragma once
// A display object that draws a Graphics command list; not a mouse target itself.

#include "platform/display/DisplayObject.h"
#include "platform/display/Graphics.h"

namespace display {

class Shape : public DisplayObject {
public:
    Ref<Graphics> graphics;

    void construct() {
        DisplayObject::construct();
        graphics = make<Graphics>();
    }
    Graphics* contentGraphics() const override { return graphics.get(); }
};

} // namespace display
