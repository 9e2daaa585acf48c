#pragma once
// The listeners an input manager has on the stage, kept so that its destroy can take every
// one of them off again. The stage is held weakly (it may go first), and each listener
// holds its owner weakly, so a listener that outlives its manager does nothing.

#include <string>
#include <utility>
#include <vector>

#include "platform/display/EventDispatcher.h"

class NxStageListeners {
public:
    // The application's stage; null while there is none (then nothing is registered).
    static display::EventDispatcher* applicationStage();

    // Registers on the stage, with the framework's default options, a listener that calls
    // method on owner with the event when it is of type E and owner still exists. key
    // names the listener for its removal (the same handler of the same object).
    template <class E, class O, class C>
    void add(display::EventDispatcher* stage, const char* type, const display::ListenerKey& key,
             WeakRef<O> owner, void (C::*method)(E&)) {
        add(stage, type, key, [owner = std::move(owner), method](display::Event& event) {
            auto* typed = dynamic_cast<E*>(&event);
            if (!typed) return;
            if (auto self = owner.lock()) (static_cast<C*>(self.get())->*method)(*typed);
        });
    }
    void add(display::EventDispatcher* stage, const char* type, const display::ListenerKey& key,
             display::Listener listener);
    // Removes every listener added, from the stage they were added to.
    void removeAll();
    bool empty() const { return registered_.empty(); }

private:
    WeakRef<display::EventDispatcher> stage_;
    std::vector<std::pair<std::string, display::ListenerKey>> registered_;
};
