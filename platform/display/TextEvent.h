#pragma once
// "textInput": typed text (UTF-8) for the focused object.

#include "platform/display/Event.h"

namespace display {

class TextEvent : public Event {
public:
    static constexpr const char* TEXT_INPUT = "textInput";

    std::string text;

    void construct(std::string type, bool bubbles = true, bool cancelable = true, std::string text = "") {
        Event::construct(std::move(type), bubbles, cancelable);
        this->text = std::move(text);
    }
};

} // namespace display
