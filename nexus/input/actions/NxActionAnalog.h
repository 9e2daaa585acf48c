#pragma once
// An analog action: checked like a digital one. No analog input exists yet.

#include <functional>

#include "nexus/input/actions/NxAction.h"

class NxActionAnalog : public NxAction {
    RT_CLASS(NxActionAnalog)

    std::function<void(const Ref<NxActionAnalog>&)> callback;

    void construct(std::string name = "", std::function<void(const Ref<NxActionAnalog>&)> callback = nullptr);

    Bool check() override { return checkAndCall(*this); }
    void destroy() override;
};
