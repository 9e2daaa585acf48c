/*
 * Binds keys and gamepad inputs to an on/off action. The two helpers wrap their numbers in a new
 * input object and hand it to add, which returns the action itself so that bindings can be
 * chained.
 */
#include "nexus/input/actions/NxActionDigital.h"

#include "nexus/input/actions/NxActionInputDigitalGamepad.h"
#include "nexus/input/actions/NxActionInputDigitalKeyboard.h"

void NxActionDigital::construct(std::string actionName, std::function<void(const Ref<NxActionDigital>&)> cb) {
    NxAction::construct(NxInputType::DIGITAL, std::move(actionName));
    callback = std::move(cb);
}

void NxActionDigital::destroy() {
    callback = nullptr;
    NxAction::destroy();
}

Ref<NxActionDigital> NxActionDigital::add(const Ref<NxActionInputDigital>& input) {
    append(input);
    return selfAs<NxActionDigital>();
}

Ref<NxActionDigital> NxActionDigital::addKey(Int keyCode, Int trigger) {
    // Binding the same key twice yields two inputs, since duplicates are recognised by object and
    // not by key code.
    return add(make<NxActionInputDigitalKeyboard>(keyCode, trigger));
}

Ref<NxActionDigital> NxActionDigital::addGamepad(Int inputID, Int trigger, Int gamepadID) {
    return add(make<NxActionInputDigitalGamepad>(inputID, trigger, gamepadID));
}

RT_REFLECT(NxActionDigital, "nexus.input.actions.NxActionDigital", NxAction) {}
