#pragma once
// A container with its own Graphics, drawn below its children.

#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Graphics.h"

namespace display {

class Sprite : public DisplayObjectContainer {
public:
    Ref<Graphics> graphics;
    bool buttonMode = false;

    void construct() {
        DisplayObjectContainer::construct();
        graphics = make<Graphics>();
    }
    Graphics* contentGraphics() const override { return graphics.get(); }
};

} // namespace display
