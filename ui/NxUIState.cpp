/*
 * Hands the state's lifecycle calls on to the transitionable state and answers the focus question
 * from the text inputs' shared focus, which is given up when the state is destroyed.
 */
#include "ui/NxUIState.h"

#include <utility>

#include "ui/NxUIInputText.h"

void NxUIState::construct(Ref<TransitionData> transIn_, Ref<TransitionData> transOut_) {
    NxTransitionableState::construct(std::move(transIn_), std::move(transOut_));
}

void NxUIState::create() {
    NxTransitionableState::create();
}

void NxUIState::update(Float elapsed) {
    NxTransitionableState::update(elapsed);
}

void NxUIState::destroy() {
    // Comes before the base destroy, so focus ends ahead of the teardown.
    NxUIInputText::endFocus(false);
    NxTransitionableState::destroy();
}

Bool NxUIState::hasTextFocus() {
    return NxUIInputText::anyHasFocus();
}

void NxUIState::getEvent(const std::string&, const rt::Dynamic&, const rt::Dynamic&, const rt::Dynamic&) {}

RT_REFLECT(NxUIState, "nexus.ui.NxUIState", NxTransitionableState) {}
