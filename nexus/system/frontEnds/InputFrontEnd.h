#pragma once
// The input managers (NxG.inputs), in the order they were added: keyboard, mouse, touch,
// gamepads. The game object updates them through update once every step and walks the list
// on focus changes. At most one manager of each class, told apart by unqualified class name.
// version counts every update and reset, so a reader that keeps an answer drawn from the
// managers (an action's cache) knows when it is stale: a frame event may run several steps,
// and a press is just pressed in only one of them.

#include <cstdint>
#include <vector>

#include "nexus/input/INxInputManager.h"
#include "runtime/Reflect.h"

class InputFrontEnd : public rt::Object {
    RT_CLASS(InputFrontEnd)

    std::vector<Ref<INxInputManager>> list;
    // Whether a state switch, and a sub-state opened over a parent that does not keep
    // updating, resets every manager.
    Bool resetOnStateSwitch = true;
    // Moves at every update and reset of the managers; never goes back within a run, so an
    // answer kept from another game's steps is not taken for a current one.
    std::uint64_t version = 0;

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
    // Updates every manager, once per engine step.
    void update();
    void reset();
    void onStateSwitch();
    // Whether some manager holds input an update has yet to show.
    Bool edgesToShow() const;

    void addManager(const Ref<INxInputManager>& manager, const std::string& name);
    Bool replaceManager(const Ref<INxInputManager>& oldManager, const Ref<INxInputManager>& newManager);
    // The unqualified class name of a manager (its reflected class when it is an engine object).
    static std::string className(const INxInputManager* manager);
};
