/*
 * Carries a load's byte counts to event listeners along with the usual event fields.
 */
#pragma once

#include "platform/display/Event.h"
#include "runtime/Numbers.h"

namespace display {

// How far a load has come, in bytes.
class ProgressEvent : public Event {
public:
    static constexpr const char* PROGRESS = "progress";

    Float bytesLoaded = 0;
    Float bytesTotal = 0;

    // The total defaults to 0, so a listener working out a fraction must check it before dividing.
    void construct(std::string type, bool bubbles = false, bool cancelable = false, Float loaded = 0,
                   Float total = 0) {
        Event::construct(std::move(type), bubbles, cancelable);
        bytesLoaded = loaded;
        bytesTotal = total;
    }
};

} // namespace display
