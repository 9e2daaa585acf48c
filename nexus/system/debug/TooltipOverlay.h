#pragma once
// One debugger tooltip: a small text box that shows next to the pointer while the pointer is
// over its owner, kept inside the stage. It listens to the owner's "mouseOver" and
// "mouseOut" through a weak reference and holds the owner weakly, so neither keeps the other.

#include "platform/display/Bitmap.h"
#include "platform/display/Point.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"

class TooltipOverlay : public display::Sprite {
    RT_CLASS(TooltipOverlay)

    Int _width = 0;
    Int _height = 0;
    Ref<display::Bitmap> _background;
    Ref<display::Bitmap> _shadow;
    Ref<display::TextField> textField;
    WeakRef<display::Sprite> owner;
    // A coordinate of 0 or less makes the box fit the text on that axis.
    Ref<display::Point> maxSize;

    void construct(const Ref<display::Sprite>& owner = nullptr, const std::string& text = "", Float width = 0,
                   Float height = 0);

    void updateSize();
    void setVisible(bool value);
    // Moves the box back inside the root's stage; its right and bottom edges win.
    void ensureOnScreen();
    void handleMouseEvents(display::Event& event);
};
