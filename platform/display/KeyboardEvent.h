#pragma once
// "keyDown" and "keyUp": sent to the focused object (or the stage) and bubbling up to the stage.

#include "platform/display/Event.h"

namespace display {

class KeyboardEvent : public Event {
public:
    static constexpr const char* KEY_DOWN = "keyDown";
    static constexpr const char* KEY_UP = "keyUp";

    int keyCode = 0;
    int charCode = 0;
    int keyLocation = 0;
    bool shiftKey = false, ctrlKey = false, altKey = false;

    void construct(std::string type, bool bubbles = true, bool cancelable = false, int charCode = 0,
                   int keyCode = 0, int keyLocation = 0, bool ctrlKey = false, bool altKey = false,
                   bool shiftKey = false) {
        Event::construct(std::move(type), bubbles, cancelable);
        this->charCode = charCode;
        this->keyCode = keyCode;
        this->keyLocation = keyLocation;
        this->ctrlKey = ctrlKey;
        this->altKey = altKey;
        this->shiftKey = shiftKey;
    }
};

} // namespace display
