#pragma once
// Turns the stage's "keyDown" and "keyUp" events into the states of one input per tracked
// key code, and answers the keyboard questions: is a key in a state, is any key or no key,
// which keys are down. Written for any integer key codes; a subclass creates the inputs
// and its key lists (the query objects per state).

#include <unordered_map>

#include "nexus/input/INxInputManager.h"
#include "nexus/input/NxInput.h"
#include "nexus/input/NxStageListeners.h"
#include "runtime/Array.h"

namespace display {
class KeyboardEvent;
}

class NxKeyManager : public rt::Object, public INxInputManager {
    RT_CLASS(NxKeyManager)

    // Key events change the inputs only while set.
    Bool enabled = true;
    // Keys whose events are stopped from travelling further; null turns prevention off.
    ArrayRef<Int> preventDefaultKeys;
    // Every key input, in creation order, and the same inputs by code. Null once destroyed.
    ArrayRef<Ref<NxInput>> _keyListArray;
    std::shared_ptr<std::unordered_map<Int, Ref<NxInput>>> _keyListMap;

    // Registers the two key listeners on the application's stage.
    void construct();

    virtual void onKeyUp(display::KeyboardEvent& event);
    virtual void onKeyDown(display::KeyboardEvent& event);
    virtual Int resolveKeyCode(display::KeyboardEvent& event);
    void handlePreventDefaultKeys(Int keyCode, display::KeyboardEvent& event);

    // ANY and NONE ask every input; a state other than the four is never true.
    Bool checkStatus(Int keyCode, NxInputState status) const;
    // True when at least one code of the list is in the state; false for null or empty.
    Bool checkKeyArrayState(const ArrayRef<Int>& keys, NxInputState status) const;
    // A new list of the inputs that are down, in creation order.
    ArrayRef<Ref<NxInput>> getIsDown() const;
    // Whether at least one input is in the state (a key list's ANY).
    Bool anyKeyHas(NxInputState status) const;

    void update() override;
    // Releases every key (a held key reads just released for one step) rather than clearing; a
    // key held through it is no new press until it goes up and down again.
    void reset() override;
    // The keys the platform finds down as the focus comes back wait for their up, so that a hold
    // that goes on is no press; every other key presses at once, its up having gone elsewhere.
    void onFocus() override;
    // Lets go of every key, as reset, after the presses and releases no update has shown yet:
    // those the player made while the window had the focus. A key down or let go since the
    // last update is no press until the focus comes back and finds it up.
    void onFocusLost() override;
    // Drops the inputs and takes the listeners off the stage.
    void destroy() override;
    bool edgesToShow() const override;

    // The input of a code, or null.
    NxInput* inputOf(Int keyCode) const;

protected:
    // Creates and lists the input of a code.
    void addKey(Int keyCode);

private:
    void onKey(display::KeyboardEvent& event, Bool down);
    NxStageListeners _listeners;
};
