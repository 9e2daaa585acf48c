/*
 * Keeps an object's listeners in one flat list sorted by falling priority and carries events along
 * the parent chain. A listener is identified by type, phase and key together. dispatchEvent fixes
 * the route through eventParent before anything runs, then calls invokeListeners for the
 * ancestors, the target and, for a bubbling event, the ancestors again. Each call works on copies
 * of the matching listeners, so a listener may change the list it was called from.
 */
#include "platform/display/EventDispatcher.h"

#include <algorithm>

namespace display {

long EventDispatcher::nextKey_ = 0;

ListenerKey EventDispatcher::addEventListener(const std::string& type, Listener listener, bool useCapture,
                                              int priority) {
    ListenerKey key;
    // A number no method pointer's bytes can equal: the object part stays null.
    key.method = std::to_string(++nextKey_);
    key.method.push_back('#');
    return addEventListener(type, std::move(key), std::move(listener), useCapture, priority);
}

ListenerKey EventDispatcher::addEventListener(const std::string& type, ListenerKey key, Listener listener,
                                              bool useCapture, int priority) {
    // An empty std::function would throw when called, so it is not stored; the caller still gets
    // the key back.
    if (!listener) return key;
    // The first registration stands: a repeat with another function or priority changes nothing.
    for (const Entry& e : listeners_)
        if (e.type == type && e.useCapture == useCapture && e.key == key) return key;
    // Insert after every listener of equal or higher priority, so equal priorities keep their order.
    auto at = std::find_if(listeners_.begin(), listeners_.end(),
                           [&](const Entry& e) { return e.priority < priority; });
    // With priorities 5, 0, 0 listed, a new 3 lands before the first 0 and a new 0 at the end.
    listeners_.insert(at, Entry{type, key, std::move(listener), useCapture, priority});
    return key;
}

void EventDispatcher::removeEventListener(const std::string& type, const ListenerKey& key, bool useCapture) {
    // Adding refuses duplicates, so at most one entry matches; an unknown key changes nothing.
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Entry& e) {
        return e.type == type && e.useCapture == useCapture && e.key == key;
    });
    if (it != listeners_.end()) listeners_.erase(it);
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
    return std::any_of(listeners_.begin(), listeners_.end(), [&](const Entry& e) { return e.type == type; });
}

bool EventDispatcher::hasListener(const std::string& type, const ListenerKey& key, bool useCapture) const {
    return std::any_of(listeners_.begin(), listeners_.end(), [&](const Entry& e) {
        return e.type == type && e.useCapture == useCapture && e.key == key;
    });
}

bool EventDispatcher::willTrigger(const std::string& type) const {
    for (const EventDispatcher* d = this; d; d = d->eventParent())
        if (d->hasEventListener(type)) return true;
    return false;
}

void EventDispatcher::invokeListeners(Event& event, bool capturePhase) {
    // A snapshot: listeners added or removed while the event is here take effect next time.
    std::vector<Listener> calls;
    for (const Entry& e : listeners_)
        if (e.type == event.type && e.useCapture == capturePhase) calls.push_back(e.fn);
    if (calls.empty()) return;
    // Keep this object alive while its listeners run, even if one of them drops the last holder.
    Ref<rt::Object> keep;
    // An object that no shared_ptr owns, such as one on the stack, throws here and runs without
    // the extra hold.
    try {
        keep = shared_from_this();
    } catch (const std::bad_weak_ptr&) {
    }
    event.currentTarget = this;
    for (Listener& fn : calls) {
        fn(event);
        if (event.immediatePropagationStopped()) break;
    }
}

bool EventDispatcher::dispatchEvent(Event& event) {
    event.resetPropagation();
    event.target = this;
    // Nearest parent first: capture walks it backwards, bubbling forwards. Listeners that reparent
    // objects do not alter this event's route.
    std::vector<EventDispatcher*> path;
    for (EventDispatcher* p = eventParent(); p; p = p->eventParent())
        path.push_back(p);
    // path holds raw pointers; these references keep shared ancestors alive until the last phase
    // is over.
    std::vector<Ref<rt::Object>> keep;
    for (EventDispatcher* p : path) {
        try {
            keep.push_back(p->shared_from_this());
        } catch (const std::bad_weak_ptr&) {
        }
    }

    event.eventPhase = EventPhase::CAPTURING_PHASE;
    for (auto it = path.rbegin(); it != path.rend() && !event.propagationStopped(); ++it)
        (*it)->invokeListeners(event, true);
    if (!event.propagationStopped()) {
        event.eventPhase = EventPhase::AT_TARGET;
        invokeListeners(event, false);
    }
    if (event.bubbles) {
        event.eventPhase = EventPhase::BUBBLING_PHASE;
        for (auto it = path.begin(); it != path.end() && !event.propagationStopped(); ++it)
            (*it)->invokeListeners(event, false);
    }
    event.currentTarget = nullptr;
    return !event.isDefaultPrevented();
}

} // namespace display
