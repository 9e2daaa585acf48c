#pragma once
// Listener lists per event type. Listeners run by priority (higher first), then in
// registration order. A listener is identified by a key so that it can be removed again:
// ListenerKey::of(object, &Class::method) for "the same method of the same object", or the
// key that addEventListener returns.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/Event.h"

namespace display {

struct ListenerKey {
    const void* object = nullptr;
    std::string method;

    bool empty() const { return object == nullptr && method.empty(); }
    bool operator==(const ListenerKey&) const = default;

    template <class C, class M> static ListenerKey of(const C* object, M C::*method) {
        ListenerKey key;
        key.object = object;
        key.method.resize(sizeof(method));
        std::memcpy(key.method.data(), &method, sizeof(method));
        return key;
    }
};

using Listener = std::function<void(Event&)>;

class EventDispatcher : public rt::Object {
public:
    // Adds a listener; a key already registered for this type and phase is not added twice.
    // Returns the key (a fresh one when none is given).
    ListenerKey addEventListener(const std::string& type, Listener listener, bool useCapture = false,
                                 int priority = 0);
    ListenerKey addEventListener(const std::string& type, ListenerKey key, Listener listener,
                                 bool useCapture = false, int priority = 0);
    void removeEventListener(const std::string& type, const ListenerKey& key, bool useCapture = false);
    bool hasEventListener(const std::string& type) const;
    // The key is registered for this type and phase.
    bool hasListener(const std::string& type, const ListenerKey& key, bool useCapture = false) const;
    // This object or one of its parents listens for the type.
    bool willTrigger(const std::string& type) const;

    // Sends the event through its phases; returns false when its default was prevented.
    virtual bool dispatchEvent(Event& event);
    bool dispatchEvent(const Ref<Event>& event) { return dispatchEvent(*event); }

    // The next object up the propagation path (display objects: the parent).
    virtual EventDispatcher* eventParent() const { return nullptr; }

    // Runs this object's own listeners of one phase; used by dispatch.
    void invokeListeners(Event& event, bool capturePhase);

private:
    struct Entry {
        std::string type;
        ListenerKey key;
        Listener fn;
        bool useCapture;
        int priority;
    };
    std::vector<Entry> listeners_;
    static long nextKey_;
};

} // namespace display
