#pragma once
// An on/off action bound to keys and gamepad inputs; its callback runs after every check that
// answers true.

#include <functional>

#include "nexus/input/actions/NxAction.h"
#include "nexus/input/actions/NxActionInputDigital.h"

class NxActionDigital : public NxAction {
    RT_CLASS(NxActionDigital)

    std::function<void(const Ref<NxActionDigital>&)> callback;

    void construct(std::string name = "",
                   std::function<void(const Ref<NxActionDigital>&)> callback = nullptr);

    Bool check() override { return checkAndCall(*this); }
    void destroy() override;

    Ref<NxActionDigital> add(const Ref<NxActionInputDigital>& input);
    Ref<NxActionDigital> addKey(Int keyCode, Int trigger);
    // gamepadID: a slot, -1 for every gamepad, -2 for the first active one.
    Ref<NxActionDigital> addGamepad(Int inputID, Int trigger, Int gamepadID = -2);
};
