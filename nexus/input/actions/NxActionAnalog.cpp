/*
 * Sets up and tears down an analog action; destroy clears the callback first, so a later check has
 * nothing to call.
 */
#include "nexus/input/actions/NxActionAnalog.h"

void NxActionAnalog::construct(std::string actionName, std::function<void(const Ref<NxActionAnalog>&)> cb) {
    NxAction::construct(NxInputType::ANALOG, std::move(actionName));
    callback = std::move(cb);
}

void NxActionAnalog::destroy() {
    callback = nullptr;
    NxAction::destroy();
}

RT_REFLECT(NxActionAnalog, "nexus.input.actions.NxActionAnalog", NxAction) {}
