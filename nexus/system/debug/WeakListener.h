#pragma once
// A display listener that reaches its owner's method through a weak reference: a debugger
// object dropped by its owner without destroy() is never called again, and the listener
// keeps nothing alive. The key is the (object, method) pair, so the same call removes it.

#include "platform/display/EventDispatcher.h"

template <class T> display::Listener weakListener(T* self, void (T::*method)(display::Event&)) {
    WeakRef<T> weak = self->template selfAs<T>();
    return [weak, method](display::Event& event) {
        if (Ref<T> owner = weak.lock()) (owner.get()->*method)(event);
    };
}

template <class T>
void addWeakListener(display::EventDispatcher& target, const char* type, T* self,
                     void (T::*method)(display::Event&)) {
    target.addEventListener(type, display::ListenerKey::of(self, method), weakListener(self, method));
}

template <class T>
void removeWeakListener(display::EventDispatcher& target, const char* type, T* self,
                        void (T::*method)(display::Event&)) {
    target.removeEventListener(type, display::ListenerKey::of(self, method));
}
