#pragma once
// What the widget kit handles its sprites through: the basic flags and the position, each with
// its setter, and the scroll factor. The engine's own sprites do not declare it; a widget
// sprite derives from NxSpriteInterface, whose setters override the sprite's and the
// interface's at once, so a call through either reaches the same (the most derived) setter.

#include "nexus/INxBasic.h"

class NxPoint;

class INxSprite : public INxBasic {
public:
    virtual Float get_x() const = 0;
    virtual Float set_x(Float value) = 0;
    virtual Float get_y() const = 0;
    virtual Float set_y(Float value) = 0;
    virtual NxPoint* get_scrollFactor() const = 0;
};
