#include "nexus/input/keyboard/NxKeyManager.h"

#include <algorithm>
#include <unordered_set>

#include "nexus/input/keyboard/NxKey.h"
#include "platform/display/KeyboardEvent.h"
#include "platform/display/Lib.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"

void NxKeyManager::construct() {
    _keyListMap = std::make_shared<std::unordered_map<Int, Ref<NxInput>>>();
    _keyListArray = rt::newArray<Ref<NxInput>>();
    preventDefaultKeys = rt::newArray<Int>();
    enabled = true;
    display::EventDispatcher* stage = NxStageListeners::applicationStage();
    WeakRef<NxKeyManager> self = selfAs<NxKeyManager>();
    _listeners.add(stage, display::KeyboardEvent::KEY_DOWN,
                   display::ListenerKey::of(this, &NxKeyManager::onKeyDown), self, &NxKeyManager::onKeyDown);
    _listeners.add(stage, display::KeyboardEvent::KEY_UP,
                   display::ListenerKey::of(this, &NxKeyManager::onKeyUp), self, &NxKeyManager::onKeyUp);
}

void NxKeyManager::addKey(Int keyCode) {
    if (!_keyListArray || !_keyListMap) return;
    Ref<NxInput> input = make<NxInput>(keyCode);
    _keyListArray->push_back(input);
    (*_keyListMap)[keyCode] = input;
}

NxInput* NxKeyManager::inputOf(Int keyCode) const {
    if (!_keyListMap) return nullptr;
    auto it = _keyListMap->find(keyCode);
    return it == _keyListMap->end() ? nullptr : it->second.get();
}

void NxKeyManager::onKeyDown(display::KeyboardEvent& event) {
    onKey(event, true);
}

void NxKeyManager::onKeyUp(display::KeyboardEvent& event) {
    onKey(event, false);
}

void NxKeyManager::onKey(display::KeyboardEvent& event, Bool down) {
    const Int code = resolveKeyCode(event);
    handlePreventDefaultKeys(code, event); // also while disabled
    NxInput* input = inputOf(code);
    if (!enabled) {
        // The up still ends a hold carried over a switch, or the next press would be lost.
        if (input && !down && input->waitsForUp) input->releaseTap();
        return;
    }
    if (!input) return;
    if (down && input->waitsForUp) {
        // A repeat of a key held since before the switch: the stage's later listeners (the play
        // screen's own key handler) must not take it for a press either.
        event.stopImmediatePropagation();
        return;
    }
    down ? input->keyDown() : input->releaseTap();
}

Int NxKeyManager::resolveKeyCode(display::KeyboardEvent& event) {
    return event.keyCode;
}

void NxKeyManager::handlePreventDefaultKeys(Int keyCode, display::KeyboardEvent& event) {
    NxInput* input = inputOf(keyCode);
    if (!input || !preventDefaultKeys) return;
    if (std::find(preventDefaultKeys->begin(), preventDefaultKeys->end(), input->ID) ==
        preventDefaultKeys->end())
        return;
    event.stopImmediatePropagation();
    event.stopPropagation();
}

static bool isInputState(NxInputState status) {
    switch (status) {
    case NxInputState::JUST_RELEASED:
    case NxInputState::RELEASED:
    case NxInputState::PRESSED:
    case NxInputState::JUST_PRESSED:
        return true;
    }
    return false;
}

Bool NxKeyManager::anyKeyHas(NxInputState status) const {
    if (!_keyListArray) return false;
    for (const Ref<NxInput>& input : *_keyListArray)
        if (input->hasState(status)) return true;
    return false;
}

Bool NxKeyManager::checkStatus(Int keyCode, NxInputState status) const {
    if (keyCode == NxKey::ANY) return isInputState(status) && anyKeyHas(status);
    if (keyCode == NxKey::NONE) return isInputState(status) && !anyKeyHas(status);
    NxInput* input = inputOf(keyCode);
    return input && input->hasState(status);
}

Bool NxKeyManager::checkKeyArrayState(const ArrayRef<Int>& keys, NxInputState status) const {
    if (!keys) return false;
    for (Int code : *keys)
        if (checkStatus(code, status)) return true;
    return false;
}

ArrayRef<Ref<NxInput>> NxKeyManager::getIsDown() const {
    ArrayRef<Ref<NxInput>> down = rt::newArray<Ref<NxInput>>();
    if (!_keyListArray) return down;
    for (const Ref<NxInput>& input : *_keyListArray)
        if (input->get_pressed()) down->push_back(input);
    return down;
}

void NxKeyManager::update() {
    if (!_keyListArray) return;
    for (const Ref<NxInput>& input : *_keyListArray)
        input->update();
}

void NxKeyManager::reset() {
    if (!_keyListArray) return;
    for (const Ref<NxInput>& input : *_keyListArray)
        input->releaseHeld();
}

void NxKeyManager::onFocusLost() {
    if (!_keyListArray) return;
    for (const Ref<NxInput>& input : *_keyListArray) {
        // An up no update has shown yet came with the loss, which the platform may have sent for
        // a key still held (SDL lets go of every key as the focus goes): the key's downs before
        // the focus comes back are repeats of it, and the keys found down then decide.
        const Bool upWithTheLoss = input->edgesToShow() && !input->endsDown();
        input->letGo();
        if (upWithTheLoss) input->waitsForUp = true;
    }
}

void NxKeyManager::onFocus() {
    // An up that went to another window never comes: what waits is decided by what is down now.
    display::Stage* stage = display::Lib::current()->get_stage();
    if (!_keyListArray || !stage) return;
    std::unordered_set<Int> down;
    for (const app::KeyInfo& key : stage->keysDownAtFocus) {
        display::KeyboardEvent event;
        event.construct(display::KeyboardEvent::KEY_DOWN, true, false, key.charCode, key.keyCode,
                        key.location, key.ctrl, key.alt, key.shift);
        down.insert(resolveKeyCode(event));
    }
    for (const Ref<NxInput>& input : *_keyListArray) {
        if (!down.contains(input->ID))
            input->waitsForUp = false;
        else if (!input->endsDown())
            input->waitsForUp = true;
    }
}

bool NxKeyManager::edgesToShow() const {
    return _keyListArray && std::any_of(_keyListArray->begin(), _keyListArray->end(),
                                        [](const Ref<NxInput>& input) { return input->edgesToShow(); });
}

void NxKeyManager::destroy() {
    _keyListArray = nullptr;
    _keyListMap = nullptr;
    // A destroyed manager must not receive key events.
    _listeners.removeAll();
}

RT_REFLECT(NxKeyManager, "nexus.input.keyboard.NxKeyManager", rt::Object) {
    r.field("enabled", &NxKeyManager::enabled);
    r.field("preventDefaultKeys", &NxKeyManager::preventDefaultKeys);
    r.method("checkStatus", &NxKeyManager::checkStatus);
    r.method("checkKeyArrayState", &NxKeyManager::checkKeyArrayState);
    r.method("getIsDown", &NxKeyManager::getIsDown);
    r.method("update", &NxKeyManager::update);
    r.method("reset", &NxKeyManager::reset);
    r.method("destroy", &NxKeyManager::destroy);
}
