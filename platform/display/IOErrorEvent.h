#pragma once

#include "platform/display/Event.h"

namespace display {

// A load that failed, with the reason in text.
class IOErrorEvent : public Event {
public:
    static constexpr const char* IO_ERROR = "ioError";

    std::string text;

    void construct(std::string type, bool bubbles = false, bool cancelable = false,
                   std::string message = "") {
        Event::construct(std::move(type), bubbles, cancelable);
        text = std::move(message);
    }
};

} // namespace display
