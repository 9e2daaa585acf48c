#pragma once
// "touchBegin", "touchMove", "touchEnd": one finger, identified from its begin to its end.

#include "platform/display/Event.h"
#include "runtime/Numbers.h"

namespace display {

class TouchEvent : public Event {
public:
    static constexpr const char* TOUCH_BEGIN = "touchBegin";
    static constexpr const char* TOUCH_MOVE = "touchMove";
    static constexpr const char* TOUCH_END = "touchEnd";

    int touchPointID = 0;
    Float stageX = 0, stageY = 0;
    Float localX = 0, localY = 0;

    void construct(std::string type, bool bubbles = true, bool cancelable = false, int touchPointID = 0) {
        Event::construct(std::move(type), bubbles, cancelable);
        this->touchPointID = touchPointID;
    }
};

} // namespace display
