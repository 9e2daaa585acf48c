#pragma once
// "focusIn" and "focusOut" when the stage's focus moves between interactive objects.

#include "platform/display/Event.h"

namespace display {

class InteractiveObject;

class FocusEvent : public Event {
public:
    static constexpr const char* FOCUS_IN = "focusIn";
    static constexpr const char* FOCUS_OUT = "focusOut";

    // The other side of the change (the object losing or gaining the focus), may be null.
    InteractiveObject* relatedObject = nullptr;

    void construct(std::string type, bool bubbles = true, bool cancelable = false,
                   InteractiveObject* relatedObject = nullptr) {
        Event::construct(std::move(type), bubbles, cancelable);
        this->relatedObject = relatedObject;
    }
};

} // namespace display
