#pragma once
// An event travelling through the display list: capture from the stage down to the target's
// parent, the target itself, then (when it bubbles) back up to the stage.

#include <string>

#include "runtime/Object.h"

namespace display {

class EventDispatcher;

enum class EventPhase { CAPTURING_PHASE = 1, AT_TARGET = 2, BUBBLING_PHASE = 3 };

class Event : public rt::Object {
public:
    static constexpr const char* ACTIVATE = "activate";
    static constexpr const char* ADDED = "added";
    static constexpr const char* ADDED_TO_STAGE = "addedToStage";
    static constexpr const char* CHANGE = "change";
    static constexpr const char* COMPLETE = "complete";
    static constexpr const char* DEACTIVATE = "deactivate";
    static constexpr const char* ENTER_FRAME = "enterFrame";
    static constexpr const char* EXIT_FRAME = "exitFrame";
    static constexpr const char* REMOVED = "removed";
    static constexpr const char* REMOVED_FROM_STAGE = "removedFromStage";
    static constexpr const char* RESIZE = "resize";
    static constexpr const char* UNLOAD = "unload";

    std::string type;
    bool bubbles = false;
    bool cancelable = false;
    // Set by dispatch; raw because they are only valid while the event travels.
    EventDispatcher* target = nullptr;
    EventDispatcher* currentTarget = nullptr;
    EventPhase eventPhase = EventPhase::AT_TARGET;

    void construct(std::string type, bool bubbles = false, bool cancelable = false) {
        this->type = std::move(type);
        this->bubbles = bubbles;
        this->cancelable = cancelable;
    }

    // No further object receives the event; the current object's remaining listeners still do.
    void stopPropagation() { stopped_ = true; }
    // Not even the current object's remaining listeners receive it.
    void stopImmediatePropagation() {
        stopped_ = true;
        stoppedNow_ = true;
    }
    void preventDefault() {
        if (cancelable) prevented_ = true;
    }
    bool isDefaultPrevented() const { return prevented_; }

    bool propagationStopped() const { return stopped_; }
    bool immediatePropagationStopped() const { return stoppedNow_; }
    // Clears the stop flags so that the same event object can be dispatched again.
    void resetPropagation() { stopped_ = stoppedNow_ = false; }

private:
    bool stopped_ = false, stoppedNow_ = false, prevented_ = false;
};

} // namespace display
