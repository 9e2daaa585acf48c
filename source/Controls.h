#pragma once
// One player's input actions: four held directions, four presses, four releases, accept,
// back, pause, reset and cheat, bound to the saved key and gamepad-button names (KeyBinds)
// plus fixed keys and buttons. Screens ask them through the queries get_UP ... get_CHEAT.
//
// The bindings are rebuilt in place by loadKeyBinds: at construction, by every
// VeskEngineData::initSave and when the key-binding menu saves. A saved name that neither
// the key nor the gamepad-input table knows binds nothing for its slot (with a trace): bound
// as "no key", it would report a state exactly when no key is in it, so an idle keyboard
// would hold that direction.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nexus/input/actions/NxActionSet.h"
#include "source/Control.h"
#include "source/KeyboardScheme.h"

class Controls : public NxActionSet {
    RT_CLASS(Controls)

    // Buttons per control, walked in Control order.
    using ButtonMap = std::map<Control, std::vector<Int>>;

    Ref<NxActionDigital> _up, _left, _right, _down;
    Ref<NxActionDigital> _upP, _leftP, _rightP, _downP;
    Ref<NxActionDigital> _upR, _leftR, _rightR, _downR;
    Ref<NxActionDigital> _accept, _back, _pause, _reset, _cheat;
    // Every action under its name, in field order.
    std::vector<std::pair<std::string, Ref<NxActionDigital>>> byName;
    // Ids of the gamepads that have bindings; an id may appear more than once.
    std::vector<Int> gamepadsAdded;

    // The scheme is accepted and ignored.
    void construct(std::string name, KeyboardScheme scheme = KeyboardScheme::Solo());

    // The action of that name; null when there is none.
    Ref<NxActionDigital> getByName(const std::string& actionName) const;

    Bool get_UP() { return _up->check(); }
    Bool get_LEFT() { return _left->check(); }
    Bool get_RIGHT() { return _right->check(); }
    Bool get_DOWN() { return _down->check(); }
    Bool get_UP_P() { return _upP->check(); }
    Bool get_LEFT_P() { return _leftP->check(); }
    Bool get_RIGHT_P() { return _rightP->check(); }
    Bool get_DOWN_P() { return _downP->check(); }
    Bool get_UP_R() { return _upR->check(); }
    Bool get_LEFT_R() { return _leftR->check(); }
    Bool get_RIGHT_R() { return _rightR->check(); }
    Bool get_DOWN_R() { return _downR->check(); }
    Bool get_ACCEPT() { return _accept->check(); }
    Bool get_BACK() { return _back->check(); }
    Bool get_PAUSE() { return _pause->check(); }
    Bool get_RESET() { return _reset->check(); }
    Bool get_CHEAT() { return _cheat->check(); }

    // Drops the keyboard bindings (and the gamepad ones, when any gamepad has some), repairs
    // the saved names and binds everything afresh: saved names and fixed keys for the
    // keyboard, saved directions with A, B and START for gamepad 0.
    void loadKeyBinds();
    // Both arguments are ignored: the bindings are rebuilt as they are.
    void setKeyboardScheme(KeyboardScheme scheme, Bool reset = true);
    // Records the id (moving it to the end) and binds the map's buttons for that gamepad.
    void addGamepad(Int id, const ButtonMap& buttonMap);
    // Binds the default layout (face buttons, D-pad and left stick, START, Y for reset) for
    // that gamepad, in addition to what it already has.
    void addDefaultGamepad(Int id);
    // Removes the gamepad bindings of that id; -1 removes every gamepad binding.
    void removeGamepad(Int id = -1);
    void removeKeyboard();

private:
    // Adds each code to each action of the control in that action's state.
    void bindKeys(Control control, const std::vector<Int>& keys);
    void bindButtons(Control control, Int gamepadID, const std::vector<Int>& buttons);
    std::vector<std::pair<Ref<NxActionDigital>, Int>> actionsOf(Control control) const;
    // Removes and destroys the inputs for which the test holds, last to first.
    template <class Test> void removeInputs(Test test);
};
