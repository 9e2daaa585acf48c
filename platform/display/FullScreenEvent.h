/*
 * An event carrying two flags, which construct fills in after passing its other arguments to the
 * base.
 */
#pragma once
// "fullScreen": the stage's window entered or left full screen.

#include "platform/display/Event.h"

namespace display {

class FullScreenEvent : public Event {
public:
    static constexpr const char* FULL_SCREEN = "fullScreen";

    bool fullScreen = false;
    bool interactive = false;

    void construct(std::string type, bool bubbles = false, bool cancelable = false, bool fullScreen = false,
                   bool interactive = false) {
        Event::construct(std::move(type), bubbles, cancelable);
        // The parameters hide the fields; without this-> each would only be assigned to itself.
        this->fullScreen = fullScreen;
        this->interactive = interactive;
    }
};

} // namespace display
