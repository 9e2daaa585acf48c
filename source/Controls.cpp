/*
 * Turns key and gamepad bindings from the save, along with some fixed ones, into inputs on a set
 * of named digital actions. Construction makes the actions, adds them to the set, indexes them by
 * name and then loads the bindings; later reloads strip the old inputs and bind again. Keys and
 * buttons alike are bound through actionsOf, which decides which actions a control feeds and on
 * which input state. Bindings are read through NxG::save, so the save must exist before a Controls
 * is constructed.
 */
#include "source/Controls.h"

#include <algorithm>

#include "nexus/NxG.h"
#include "nexus/input/NxInputState.h"
#include "nexus/input/gamepad/NxGamepadInputID.h"
#include "nexus/input/keyboard/NxKey.h"
#include "nexus/util/NxSave.h"
#include "runtime/Error.h"
#include "runtime/Text.h"
#include "source/KeyBinds.h"

namespace {
constexpr Int HELD = static_cast<Int>(NxInputState::PRESSED);
constexpr Int PRESS = static_cast<Int>(NxInputState::JUST_PRESSED);
constexpr Int RELEASE = static_cast<Int>(NxInputState::JUST_RELEASED);
// Matches every device in removeGamepad, where other ids select a single one.
constexpr Int ALL_GAMEPADS = -1;

// The code a saved binding names, as a list of none or one: a binding names one key, so a
// name the table does not know, or "ANY", binds nothing.
std::vector<Int> savedCode(const char* key, Int (*fromString)(const std::string&), Int any) {
    const rt::Dynamic value = NxG::save->data.get(key);
    // A value that is no string skips the lookup and counts as unknown. The empty list returned
    // for it makes the bind loops add nothing, so a bad name costs only that one binding.
    const Int code = value.isString() ? fromString(value.asString()) : NxKey::NONE;
    if (code == NxKey::NONE || code == any) {
        TRACE("Unknown binding ", rt::traceText(value), " in ", key, ": nothing bound to it");
        return {};
    }
    return {code};
}

// The list is taken by value, so the caller's stays as it was. With the fixed key added, a
// direction still works when its saved name is unknown: {} becomes {UP}.
std::vector<Int> withKey(std::vector<Int> keys, Int fixed) {
    keys.push_back(fixed);
    return keys;
}
} // namespace

void Controls::construct(std::string setName, KeyboardScheme) {
    gamepadsAdded.clear();
    byName.clear();
    auto action = [](const char* actionName) { return make<NxActionDigital>(actionName); };
    _up = action("up");
    _left = action("left");
    _right = action("right");
    _down = action("down");
    _upP = action("up-press");
    _leftP = action("left-press");
    _rightP = action("right-press");
    _downP = action("down-press");
    _upR = action("up-release");
    _leftR = action("left-release");
    _rightR = action("right-release");
    _downR = action("down-release");
    _accept = action("accept");
    _back = action("back");
    _pause = action("pause");
    _reset = action("reset");
    _cheat = action("cheat");
    NxActionSet::construct(std::move(setName));
    for (const auto& a : {_up, _left, _right, _down, _upP, _leftP, _rightP, _downP, _upR, _leftR, _rightR,
                          _downR, _accept, _back, _pause, _reset, _cheat})
        add(a);
    // Filled from the set after the adds, so a lookup by name gives the same objects the set
    // holds.
    for (const Ref<NxActionDigital>& a : *digitalActions)
        byName.emplace_back(a->name, a);
    // Must come last: it walks digitalActions and binds to the action members, which have to exist
    // by then.
    loadKeyBinds();
}

// Needs the exact action name, such as "up-press"; an unknown one gives null, which callers must
// check.
Ref<NxActionDigital> Controls::getByName(const std::string& actionName) const {
    for (const auto& [n, a] : byName)
        if (n == actionName) return a;
    return nullptr;
}

// Old inputs go first, since binding only adds: without the removal a replaced key would keep
// working beside the new one.
void Controls::loadKeyBinds() {
    removeKeyboard();
    if (!gamepadsAdded.empty()) removeGamepad();
    // Runs before the first savedCode call, so the names read below are those it leaves in the
    // save.
    KeyBinds::mendBindings();

    using ID = NxGamepadInputID;
    addGamepad(0, {
                      {Control::UP, savedCode("gpupBind", ID::fromString, ID::ANY)},
                      {Control::LEFT, savedCode("gpleftBind", ID::fromString, ID::ANY)},
                      {Control::DOWN, savedCode("gpdownBind", ID::fromString, ID::ANY)},
                      {Control::RIGHT, savedCode("gprightBind", ID::fromString, ID::ANY)},
                      {Control::ACCEPT, {ID::A}},
                      {Control::BACK, {ID::B}},
                      {Control::PAUSE, {ID::START}},
                  });

    const std::vector<Int> up = savedCode("upBind", NxKey::fromString, NxKey::ANY);
    const std::vector<Int> down = savedCode("downBind", NxKey::fromString, NxKey::ANY);
    const std::vector<Int> left = savedCode("leftBind", NxKey::fromString, NxKey::ANY);
    const std::vector<Int> right = savedCode("rightBind", NxKey::fromString, NxKey::ANY);
    bindKeys(Control::UP, withKey(up, NxKey::UP));
    bindKeys(Control::DOWN, withKey(down, NxKey::DOWN));
    bindKeys(Control::LEFT, withKey(left, NxKey::LEFT));
    bindKeys(Control::RIGHT, withKey(right, NxKey::RIGHT));
    // ENTER both accepts and pauses, and ESCAPE both goes back and pauses, so one press fires two
    // actions; the code that reads them has to pick the one that applies.
    bindKeys(Control::ACCEPT, {NxKey::Z, NxKey::SPACE, NxKey::ENTER});
    bindKeys(Control::BACK, {NxKey::BACKSPACE, NxKey::ESCAPE});
    bindKeys(Control::PAUSE, {NxKey::ENTER, NxKey::ESCAPE});
    // Reset has no fixed key beside the saved one, so an unknown name leaves it without a key.
    bindKeys(Control::RESET, savedCode("killBind", NxKey::fromString, NxKey::ANY));
}

// The scheme and the flag are ignored; any call simply reloads the saved bindings.
void Controls::setKeyboardScheme(KeyboardScheme, Bool) {
    loadKeyBinds();
}

// An id already listed moves to the end instead of appearing twice. Buttons bound earlier are not
// removed here, so a caller that rebinds must call removeGamepad first, as loadKeyBinds does.
void Controls::addGamepad(Int id, const ButtonMap& buttonMap) {
    if (auto it = std::find(gamepadsAdded.begin(), gamepadsAdded.end(), id); it != gamepadsAdded.end())
        gamepadsAdded.erase(it);
    gamepadsAdded.push_back(id);
    for (const auto& [control, buttons] : buttonMap)
        bindButtons(control, id, buttons);
}

// A fixed layout that reads nothing from the save; each direction answers to both the pad and the
// left stick.
void Controls::addDefaultGamepad(Int id) {
    using ID = NxGamepadInputID;
    const ButtonMap layout = {
        {Control::ACCEPT, {ID::A}},
        {Control::BACK, {ID::B}},
        {Control::UP, {ID::DPAD_UP, ID::LEFT_STICK_DIGITAL_UP}},
        {Control::DOWN, {ID::DPAD_DOWN, ID::LEFT_STICK_DIGITAL_DOWN}},
        {Control::LEFT, {ID::DPAD_LEFT, ID::LEFT_STICK_DIGITAL_LEFT}},
        {Control::RIGHT, {ID::DPAD_RIGHT, ID::LEFT_STICK_DIGITAL_RIGHT}},
        {Control::PAUSE, {ID::START}},
        {Control::RESET, {ID::Y}},
    };
    gamepadsAdded.push_back(id);
    for (const auto& [control, buttons] : layout)
        bindButtons(control, id, buttons);
}

template <class Test> void Controls::removeInputs(Test test) {
    if (!digitalActions) return; // destroyed
    for (const Ref<NxActionDigital>& action : *digitalActions) {
        if (!action->inputs) continue;
        const auto inputs = *action->inputs; // remove changes the list
        // Walks from the last input to the first. The index is tested before it is lowered, so the
        // unsigned value does not wrap inside the body, and an empty list is skipped.
        for (size_t i = inputs.size(); i-- > 0;)
            if (test(*inputs[i])) action->remove(inputs[i], true);
    }
}

void Controls::removeGamepad(Int id) {
    removeInputs([id](const NxActionInput& input) {
        return input.device == NxInputDevice::GAMEPAD && (id == ALL_GAMEPADS || input.deviceID == id);
    });
    if (auto it = std::find(gamepadsAdded.begin(), gamepadsAdded.end(), id); it != gamepadsAdded.end())
        gamepadsAdded.erase(it);
}

void Controls::removeKeyboard() {
    removeInputs([](const NxActionInput& input) { return input.device == NxInputDevice::KEYBOARD; });
}

// A direction feeds three actions, for held, just pressed and just released; the other controls
// feed one, on the press alone, so holding the key does not repeat them.
std::vector<std::pair<Ref<NxActionDigital>, Int>> Controls::actionsOf(Control control) const {
    switch (control) {
    case Control::UP:
        return {{_up, HELD}, {_upP, PRESS}, {_upR, RELEASE}};
    case Control::LEFT:
        return {{_left, HELD}, {_leftP, PRESS}, {_leftR, RELEASE}};
    case Control::RIGHT:
        return {{_right, HELD}, {_rightP, PRESS}, {_rightR, RELEASE}};
    case Control::DOWN:
        return {{_down, HELD}, {_downP, PRESS}, {_downR, RELEASE}};
    case Control::RESET:
        return {{_reset, PRESS}};
    case Control::ACCEPT:
        return {{_accept, PRESS}};
    case Control::BACK:
        return {{_back, PRESS}};
    case Control::PAUSE:
        return {{_pause, PRESS}};
    case Control::CHEAT:
        return {{_cheat, PRESS}};
    }
    // Reached only by a value outside the enum; the empty list then binds nothing.
    return {};
}

// Binds every key to every action of the control: UP with two keys makes six inputs, ACCEPT with
// three keys makes three.
void Controls::bindKeys(Control control, const std::vector<Int>& keys) {
    for (const auto& [action, state] : actionsOf(control))
        for (Int key : keys)
            action->addKey(key, state);
}

// Button, state and gamepad id are all Int, so swapping two of them would still compile; keep this
// order.
void Controls::bindButtons(Control control, Int gamepadID, const std::vector<Int>& buttons) {
    for (const auto& [action, state] : actionsOf(control))
        for (Int button : buttons)
            action->addGamepad(button, state, gamepadID);
}

RT_REFLECT(Controls, "Controls", NxActionSet) {}
