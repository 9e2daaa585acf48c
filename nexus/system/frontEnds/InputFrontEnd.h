#pragma once
// The input managers (NxG.inputs), in the order they were added: keyboard, mouse, touch,
// gamepads. The game object walks the list every step and on focus changes; the list
// itself only adds, replaces and resets. At most one manager of each class, told apart by
// unqualified class name.

#include <vector>

#include "nexus/input/INxInputManager.h"
#include "runtime/Reflect.h"

class InputFrontEnd : public rt::Object {
    RT_CLASS(InputFrontEnd)

    std::vector<Ref<INxInputManager>> list;
    // Whether a state switch, and a sub-state opened over a parent that does not keep
    // updating, resets every manager.
    Bool resetOnStateSwitch = true;

    void construct();

    // Refused (returned, not added) when a manager of the same unqualified class name is listed.
    template <class T> Ref<T> add(Ref<T> manager) {
        addManager(manager, className(manager.get()));
        return manager;
    }
    // The new manager in the old one's place; null (and nothing changed) when the old one is
    // not listed.
    template <class T> Ref<T> replace(const Ref<INxInputManager>& oldManager, Ref<T> newManager) {
        return replaceManager(oldManager, newManager) ? newManager : nullptr;
    }
    void reset();
    void onStateSwitch();

    void addManager(const Ref<INxInputManager>& manager, const std::string& name);
    Bool replaceManager(const Ref<INxInputManager>& oldManager, const Ref<INxInputManager>& newManager);
    // The unqualified class name of a manager (its reflected class when it is an engine object).
    static std::string className(const INxInputManager* manager);
};
