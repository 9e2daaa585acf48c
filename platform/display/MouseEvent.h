#pragma once
// Mouse button, move, wheel and leave events; stageX/Y in stage pixels, localX/Y in the target's space.

#include "platform/display/Event.h"
#include "runtime/Numbers.h"

namespace display {

class MouseEvent : public Event {
public:
    static constexpr const char* CLICK = "click";
    static constexpr const char* MOUSE_DOWN = "mouseDown";
    static constexpr const char* MOUSE_UP = "mouseUp";
    static constexpr const char* MIDDLE_MOUSE_DOWN = "middleMouseDown";
    static constexpr const char* MIDDLE_MOUSE_UP = "middleMouseUp";
    static constexpr const char* RIGHT_MOUSE_DOWN = "rightMouseDown";
    static constexpr const char* RIGHT_MOUSE_UP = "rightMouseUp";
    static constexpr const char* MOUSE_MOVE = "mouseMove";
    // The pointer entered or left an object (they bubble, so a container hears its children's).
    static constexpr const char* MOUSE_OVER = "mouseOver";
    static constexpr const char* MOUSE_OUT = "mouseOut";
    static constexpr const char* MOUSE_WHEEL = "mouseWheel";
    static constexpr const char* MOUSE_LEAVE = "mouseLeave";

    Float stageX = 0, stageY = 0;
    Float localX = 0, localY = 0;
    int delta = 0;
    bool buttonDown = false;
    bool shiftKey = false, ctrlKey = false, altKey = false;

    void construct(std::string type, bool bubbles = true, bool cancelable = false, Float localX = 0,
                   Float localY = 0) {
        Event::construct(std::move(type), bubbles, cancelable);
        this->localX = localX;
        this->localY = localY;
    }
};

} // namespace display
